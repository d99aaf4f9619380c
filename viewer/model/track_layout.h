#pragma once

// Which parameters the plot shows on which track, and on what scale. By default the first eight
// parameters, one to a track, each scaled by its low and high.

#include "viewer/model/realtime_document.h"

#include <cstdint>
#include <vector>

struct Scale {
    double low = 0.0;
    double high = 100.0;
};

class TrackLayout {
public:
    static constexpr std::int32_t k_default_tracks = 8;
    static constexpr std::int32_t k_hidden = -1;

    explicit TrackLayout(const RealtimeDocument& document);

    std::int32_t track_count() const { return static_cast<std::int32_t>(tracks.size()); }
    // The parameters of a track, in the order they were put there.
    const std::vector<std::int32_t>& params_of(std::int32_t track) const {
        return tracks[static_cast<std::size_t>(track)];
    }
    // The track of a parameter, or k_hidden.
    std::int32_t track_of(std::int32_t param) const;
    // Every shown parameter, track by track.
    std::vector<std::int32_t> shown() const;

    // Moves a parameter to a track (0 .. track_count(), the latter making a new one) or hides it
    // (k_hidden). Tracks left empty are removed.
    void assign(std::int32_t param, std::int32_t track);

    const Scale& scale(std::int32_t param) const { return scales[static_cast<std::size_t>(param)]; }
    // A scale whose low is not below its high is refused (returns false).
    bool set_scale(std::int32_t param, Scale scale);

private:
    std::vector<std::vector<std::int32_t>> tracks;
    std::vector<Scale> scales;
};
