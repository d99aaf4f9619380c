#include "viewer/model/realtime_document.h"

#include "library/encoding.h"
#include "realtime/file_kinds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// What is kept of the file's records read one at a time (the ends of the stretch on screen, the
// readout's record): blocks small enough that a merge's records are read again with few others.
constexpr std::int32_t k_cached_block_records = 64;
constexpr std::size_t k_cached_blocks = 32;

} // namespace

RealtimeDocument::RealtimeDocument(const std::string& path) : file_path(path) {
    if (is_sector_file_name(path)) {
        file = OpenedFile{std::make_unique<FileStorage>(), index_kind_of(path), {}, {path}};
        try {
            on_file = SectorRecords::open(path, *file.storage);
            if (on_file) {
                index_records();
                return;
            }
        } catch (const std::exception&) {
            // Not laid out as a well after all (damage, a remark between records): the whole read
            // takes what it can and says what is wrong.
        }
        on_file.reset();
    }
    file = open_realtime_file(path);
    index_records();
}

RealtimeDocument::RealtimeDocument(std::string path, OpenedFile opened)
    : file_path(std::move(path)), file(std::move(opened)) {
    index_records();
}

void RealtimeDocument::index_records() {
    const auto params = static_cast<std::size_t>(storage().param_count());
    std::vector<float> low(params, std::numeric_limits<float>::infinity());
    std::vector<float> high(params, -std::numeric_limits<float>::infinity());
    std::vector<std::int32_t> finite(params, 0);
    keys.clear();
    order.clear();
    positions.clear();
    keys.reserve(static_cast<std::size_t>(on_file ? on_file->count() : storage().record_count()));
    bool sorted = true;
    read_blocks(0, on_file ? on_file->count() : storage().record_count(),
                [&](const FileStorage& records, std::int32_t) {
                    for (std::int32_t r = 0; r < records.record_count(); ++r) {
                        const auto& record = *records.record(r);
                        const double key = index_value(record, file.index);
                        // A damaged depth must not break the order.
                        keys.push_back(std::isfinite(key) ? key : 0.0);
                        sorted = sorted && (keys.size() == 1 || keys.back() >= keys[keys.size() - 2]);
                        for (std::size_t p = 0; p < params; ++p) {
                            // Without branches, so that the compiler runs the row through vector registers.
                            const float value = record.values[p];
                            const bool taken = std::isfinite(value);
                            low[p] = taken && value < low[p] ? value : low[p];
                            high[p] = taken && value > high[p] ? value : high[p];
                            finite[p] += taken;
                        }
                    }
                });
    if (!sorted) {
        // Depths go back up on a trip, and a merged file may hold a stretch twice: a log runs along
        // the index all the same.
        const auto count = keys.size();
        order.resize(count);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
        });
        std::vector<double> ordered(count);
        positions.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            ordered[i] = keys[static_cast<std::size_t>(order[i])];
            positions[static_cast<std::size_t>(order[i])] = static_cast<std::int32_t>(i);
        }
        keys = std::move(ordered);
    }
    param_stats.assign(params, {});
    for (std::size_t p = 0; p < params; ++p) {
        if (finite[p] > 0)
            param_stats[p] = {low[p], high[p], finite[p]};
    }
}

void RealtimeDocument::read_blocks(std::int32_t from, std::int32_t to, const TakeBlock& take) const {
    if (!on_file) {
        take(storage(), 0);
        return;
    }
    const auto block = on_file->block_storage();
    to = std::min(to, on_file->count());
    for (std::int32_t first = from; first < to; first += k_block_records) {
        on_file->read(first, std::min(k_block_records, to - first), *block);
        take(*block, first);
    }
}

std::shared_ptr<const FileStorage> RealtimeDocument::block_of(std::int32_t record) const {
    const auto index = record / k_cached_block_records;
    const std::lock_guard guard(cache_guard);
    const auto cached =
        std::find_if(cache.begin(), cache.end(), [&](const auto& block) { return block.index == index; });
    if (cached != cache.end()) {
        std::rotate(cache.begin(), cached, cached + 1);
        return cache.front().records;
    }
    std::shared_ptr<FileStorage> block;
    try {
        block = on_file->block_storage();
        const auto first = index * k_cached_block_records;
        on_file->read(first, std::min(k_cached_block_records, on_file->count() - first), *block);
    } catch (const std::exception&) {
        // The file changed under the document: its follower has it read anew. Meanwhile the block
        // shows nothing, and is not read again on every value.
        block = std::make_shared<FileStorage>();
    }
    cache.insert(cache.begin(), {index, block});
    if (cache.size() > k_cached_blocks)
        cache.pop_back();
    return block;
}

float RealtimeDocument::value(std::int32_t param, std::int32_t position) const {
    const auto record = record_at(position);
    if (!on_file)
        return storage().record(record)->values[static_cast<std::size_t>(param)];
    const auto block = block_of(record);
    const auto* read = block->record(record % k_cached_block_records);
    return read ? read->values[static_cast<std::size_t>(param)] : std::numeric_limits<float>::quiet_NaN();
}

DocumentRecord RealtimeDocument::record(std::int32_t position) const {
    const auto at = record_at(position);
    const auto block = on_file ? block_of(at) : nullptr;
    const auto* read = on_file ? block->record(at % k_cached_block_records) : storage().record(at);
    DocumentRecord copy;
    if (read == nullptr) {
        copy.values.assign(static_cast<std::size_t>(storage().param_count()),
                           std::numeric_limits<float>::quiet_NaN());
        return copy;
    }
    copy.fields = *read;
    copy.fields.values = {};
    copy.values.assign(read->values.begin(), read->values.end());
    return copy;
}

bool RealtimeDocument::append(const FileStorage& from, std::int32_t first) {
    FileStorage& records = *file.storage;
    std::vector<std::size_t> index_of(static_cast<std::size_t>(from.param_count()));
    for (std::int32_t p = 0; p < from.param_count(); ++p) {
        std::int32_t held = 0;
        while (held < records.param_count() &&
               !lib::cp1251_iequals(records.param(held).key, from.param(p).key))
            ++held;
        // Records left in the file are read by its own table: it must be the one held.
        if (held == records.param_count() || (on_file && held != p))
            return false;
        index_of[static_cast<std::size_t>(p)] = static_cast<std::size_t>(held);
    }
    if (on_file && from.param_count() != records.param_count())
        return false;
    double last = keys.empty() ? -std::numeric_limits<double>::infinity() : keys.back();
    for (std::int32_t r = first; r < from.record_count(); ++r) {
        const double key = index_value(*from.record(r), file.index);
        if (!(key >= last) || !order.empty())
            return false;
        last = key;
    }
    for (std::int32_t r = first; r < from.record_count(); ++r) {
        const auto& added = *from.record(r);
        const auto values = on_file ? std::span<float>() : records.values(records.add_record(added));
        for (std::size_t p = 0; p < index_of.size(); ++p) {
            const float value = added.values[p];
            if (!on_file)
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
    if (on_file && from.record_count() > first) {
        const auto last_block = (on_file->count() - 1) / k_cached_block_records;
        on_file->add(from.record_count() - first);
        // The block of the last record held ended there: the new records go on in it.
        const std::lock_guard guard(cache_guard);
        std::erase_if(cache, [&](const CachedBlock& block) { return block.index == last_block; });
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
