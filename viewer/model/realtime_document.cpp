#include "viewer/model/realtime_document.h"

#include "library/encoding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

RealtimeDocument::RealtimeDocument(const std::string& path)
    : RealtimeDocument(path, open_realtime_file(path)) {}

RealtimeDocument::RealtimeDocument(std::string path, OpenedFile opened)
    : file_path(std::move(path)), file(std::move(opened)) {
    const FileStorage& records = storage();
    const auto count = static_cast<std::size_t>(records.record_count());
    keys.resize(count);
    bool sorted = true;
    for (std::size_t r = 0; r < count; ++r) {
        const double key = index_value(*records.record(static_cast<std::int32_t>(r)), file.index);
        keys[r] = std::isfinite(key) ? key : 0.0; // a damaged depth must not break the order
        sorted = sorted && (r == 0 || keys[r] >= keys[r - 1]);
    }
    if (!sorted) {
        // Depths go back up on a trip, and a merged file may hold a stretch twice: a log runs along
        // the index all the same.
        order.resize(count);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
        });
        std::vector<double> ordered(count);
        for (std::size_t i = 0; i < count; ++i)
            ordered[i] = keys[static_cast<std::size_t>(order[i])];
        keys = std::move(ordered);
    }

    const auto params = static_cast<std::size_t>(records.param_count());
    std::vector<float> low(params, std::numeric_limits<float>::infinity());
    std::vector<float> high(params, -std::numeric_limits<float>::infinity());
    std::vector<std::int32_t> finite(params, 0);
    for (std::size_t r = 0; r < count; ++r) {
        const auto& values = records.record(static_cast<std::int32_t>(r))->values;
        for (std::size_t p = 0; p < params; ++p) {
            // Without branches, so that the compiler runs the row through vector registers.
            const float value = values[p];
            const bool taken = std::isfinite(value);
            low[p] = taken && value < low[p] ? value : low[p];
            high[p] = taken && value > high[p] ? value : high[p];
            finite[p] += taken;
        }
    }
    param_stats.resize(params);
    for (std::size_t p = 0; p < params; ++p) {
        if (finite[p] > 0)
            param_stats[p] = {low[p], high[p], finite[p]};
    }
}

bool RealtimeDocument::append(const FileStorage& from, std::int32_t first) {
    FileStorage& records = *file.storage;
    std::vector<std::size_t> index_of(static_cast<std::size_t>(from.param_count()));
    for (std::int32_t p = 0; p < from.param_count(); ++p) {
        std::int32_t held = 0;
        while (held < records.param_count() &&
               !lib::cp1251_iequals(records.param(held).key, from.param(p).key))
            ++held;
        if (held == records.param_count())
            return false;
        index_of[static_cast<std::size_t>(p)] = static_cast<std::size_t>(held);
    }
    double last = keys.empty() ? -std::numeric_limits<double>::infinity() : keys.back();
    for (std::int32_t r = first; r < from.record_count(); ++r) {
        const double key = index_value(*from.record(r), file.index);
        if (!(key >= last) || !order.empty())
            return false;
        last = key;
    }
    for (std::int32_t r = first; r < from.record_count(); ++r) {
        const auto& added = *from.record(r);
        const auto at = records.add_record(added);
        auto values = records.values(at);
        for (std::size_t p = 0; p < index_of.size(); ++p) {
            const float value = added.values[p];
            values[index_of[p]] = value;
            auto& stats = param_stats[index_of[p]];
            if (std::isfinite(value)) {
                stats.minimum = stats.count ? std::min(stats.minimum, value) : value;
                stats.maximum = stats.count ? std::max(stats.maximum, value) : value;
                ++stats.count;
            }
        }
        keys.push_back(index_value(added, file.index));
    }
    records.text_values.set_text(from.text_values.text());
    return true;
}

std::int32_t RealtimeDocument::lower_position(double key) const {
    return static_cast<std::int32_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
}

std::int32_t RealtimeDocument::upper_position(double key) const {
    return static_cast<std::int32_t>(std::upper_bound(keys.begin(), keys.end(), key) - keys.begin());
}

std::int32_t RealtimeDocument::nearest_position(double key) const {
    if (keys.empty())
        return -1;
    const auto after = lower_position(key);
    if (after == size())
        return after - 1;
    if (after > 0 &&
        key - keys[static_cast<std::size_t>(after - 1)] <= keys[static_cast<std::size_t>(after)] - key)
        return after - 1;
    return after;
}
