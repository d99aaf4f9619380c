/*
 * Keeps, for each parameter, the scale it is plotted on and which track (a list of parameter
 * indices) shows it. The constructor derives every scale and puts the first k_default_tracks
 * parameters one to a track; assign and set_scale then change them after checking bounds, and
 * track_of and shown read the tracks back.
 */
#include "viewer/model/track_layout.h"

#include <algorithm>

TrackLayout::TrackLayout(const RealtimeDocument& document) {
    const auto& storage = document.storage();
    for (std::int32_t p = 0; p < storage.param_count(); ++p) {
        Scale scale{storage.param(p).low, storage.param(p).high};
        // The negated test also catches NaN bounds. A flat range such as 5..5 is widened to 4..6.
        if (!(scale.low < scale.high)) {
            // A scale the station left unset: the parameter's own range, widened when flat.
            const auto& stats = document.stats()[static_cast<std::size_t>(p)];
            scale = {stats.minimum, stats.maximum};
            if (!(scale.low < scale.high))
                scale = {scale.low - 1.0, scale.low + 1.0};
        }
        scales.push_back(scale);
        if (p < k_default_tracks)
            tracks.push_back({p});
    }
}

std::int32_t TrackLayout::track_of(std::int32_t param) const {
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (std::find(tracks[t].begin(), tracks[t].end(), param) != tracks[t].end())
            return static_cast<std::int32_t>(t);
    }
    return k_hidden;
}

std::vector<std::int32_t> TrackLayout::shown() const {
    std::vector<std::int32_t> params;
    for (const auto& track : tracks)
        params.insert(params.end(), track.begin(), track.end());
    return params;
}

void TrackLayout::assign(std::int32_t param, std::int32_t track) {
    if (param < 0 || param >= static_cast<std::int32_t>(scales.size()) || track < k_hidden ||
        track > track_count())
        return;
    // Taking the parameter off every track first keeps it on at most one track.
    for (auto& held : tracks)
        held.erase(std::remove(held.begin(), held.end(), param), held.end());
    if (track == track_count())
        tracks.emplace_back();
    if (track != k_hidden)
        tracks[static_cast<std::size_t>(track)].push_back(param);
    // Dropping emptied tracks renumbers the later ones: tracks [[0],[1]] with assign(0, 1) become
    // [[1,0]].
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(), [](const auto& t) { return t.empty(); }),
                 tracks.end());
}

bool TrackLayout::set_scale(std::int32_t param, Scale scale) {
    if (param < 0 || param >= static_cast<std::int32_t>(scales.size()) || !(scale.low < scale.high))
        return false;
    scales[static_cast<std::size_t>(param)] = scale;
    return true;
}
