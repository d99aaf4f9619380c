/*
 * Turns a realtime file into records along their index: a sector file that opens as a well keeps
 * its records on disk and is read in blocks, and any other is read whole into storage.
 * index_records passes every record through Summary::add, which collects keys, each block's range
 * of each parameter and a fingerprint per run of 64 records. Unsorted keys get an order and its
 * inverse, and take_stats folds the block ranges into one range per parameter. Values are read
 * through a small cache of runs, or from newest for the last records. append, read_changed and
 * take_changed update the summary after a merge instead of reading the file anew.
 */
#include "viewer/model/realtime_document.h"

#include "library/encoding.h"
#include "realtime/file_kinds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Blocks of records read one at a time kept.
constexpr std::size_t k_cached_blocks = 32;

// Spreads every bit of h over all of the result.
std::uint64_t mixed(std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

} // namespace

// A sector file is first opened as a well so its records stay on disk. When open returns null or
// anything throws, the file is read whole instead, so index_records always ends with one of the
// two forms.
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
        // Also reached when index_records threw after a successful open: on_file must be null
        // before the whole read, or read_blocks would still go to the well.
        on_file.reset();
    }
    file = open_realtime_file(path);
    index_records();
}

// The storage already holds the records, so on_file stays null and every value is read from
// storage.
RealtimeDocument::RealtimeDocument(std::string path, OpenedFile opened)
    : file_path(std::move(path)), file(std::move(opened)) {
    index_records();
}

// Appends one record's key and folds its values into the range of its block of k_block_records and
// the fingerprint of its run of k_cached_block_records. at counts from first, so records must be
// added in file order.
void RealtimeDocument::Summary::add(const FileStorageItem& record, IndexKind index) {
    const auto at = static_cast<std::size_t>(keys.size());
    const double key = index_value(record, index);
    // A damaged depth must not break the order.
    keys.push_back(std::isfinite(key) ? key : 0.0);
    // Once a key falls below its predecessor, sorted stays false.
    sorted = sorted && (at == 0 || keys[at] >= keys[at - 1]);
    // block is where this block's params entries start in the flat arrays: with 10 parameters,
    // record 5000 lies in block 1, entries 10 to 19.
    const auto block = at / k_block_records * params;
    // A new block starts at neutral values (+inf low, -inf high, count 0), so its first finite
    // value replaces them.
    if (block_count.size() <= block) {
        block_low.resize(block + params, std::numeric_limits<float>::infinity());
        block_high.resize(block + params, -std::numeric_limits<float>::infinity());
        block_count.resize(block + params, 0);
    }
    float* low = block_low.data() + block;
    float* high = block_high.data() + block;
    std::int32_t* finite = block_count.data() + block;
    std::uint32_t sum = 0, flips = 0;
    for (std::size_t p = 0; p < params; ++p) {
        // Without branches, so that the compiler runs the row through vector registers.
        const float value = record.values[p];
        // NaN and infinities leave the range and count as they were, but still enter the
        // fingerprint through their bits.
        const bool taken = std::isfinite(value);
        low[p] = taken && value < low[p] ? value : low[p];
        high[p] = taken && value > high[p] ? value : high[p];
        finite[p] += taken;
        const auto bits = std::bit_cast<std::uint32_t>(value);
        sum += bits;
        flips ^= bits;
    }
    // Records arrive in order, so a run's fingerprint starts at zero on its first record.
    const auto run = at / k_cached_block_records;
    if (fingerprints.size() <= run)
        fingerprints.push_back(0);
    const std::uint64_t fields =
        std::uint64_t{record.time} << 32 | std::bit_cast<std::uint32_t>(record.depth_z);
    const std::uint64_t depths = std::uint64_t{std::bit_cast<std::uint32_t>(record.depth_cur)} << 32 |
                                 std::bit_cast<std::uint32_t>(record.lag_depth);
    const std::uint64_t values = std::uint64_t{sum} << 32 | flips;
    // Mixing the running value with each record in turn makes the fingerprint depend on the
    // records' order as well as their contents.
    fingerprints[run] = mixed(fingerprints[run] ^ mixed(fields ^ mixed(depths ^ record.operation) ^ values));
}

// kept is the number of this summary's records before tail's first. Since that is a multiple of
// k_block_records, and 64 divides 4096, every array is cut on a whole block and a whole run before
// tail's entries are appended.
void RealtimeDocument::Summary::replace_from(Summary&& tail) {
    const auto kept = static_cast<std::size_t>(tail.first - first);
    keys.resize(kept);
    keys.insert(keys.end(), tail.keys.begin(), tail.keys.end());
    // The joined keys stay sorted only if both halves were and the seam does not step down.
    sorted = sorted && tail.sorted && (kept == 0 || tail.keys.empty() || tail.keys.front() >= keys[kept - 1]);
    fingerprints.resize(kept / k_cached_block_records);
    fingerprints.insert(fingerprints.end(), tail.fingerprints.begin(), tail.fingerprints.end());
    const auto blocks = kept / k_block_records * params;
    block_low.resize(blocks);
    block_low.insert(block_low.end(), tail.block_low.begin(), tail.block_low.end());
    block_high.resize(blocks);
    block_high.insert(block_high.end(), tail.block_high.begin(), tail.block_high.end());
    block_count.resize(blocks);
    block_count.insert(block_count.end(), tail.block_count.begin(), tail.block_count.end());
}

// Rebuilds the summary, order, positions and newest from scratch. For a well, the last block is
// kept in memory from its last whole run of 64 on: 10,000 records give newest_first 9,984 and 16
// records kept.
void RealtimeDocument::index_records() {
    const auto count = on_file ? on_file->count() : storage().record_count();
    summary = Summary{};
    summary.params = static_cast<std::size_t>(storage().param_count());
    summary.keys.reserve(static_cast<std::size_t>(count));
    order.clear();
    positions.clear();
    newest.reset();
    newest_first = std::numeric_limits<std::int32_t>::max(); // every record from the file
    std::shared_ptr<FileStorage> last_records;
    // newest_first is still at its maximum here, so read_blocks takes every record from the file.
    read_blocks(0, count, [&](const FileStorage& records, std::int32_t first) {
        for (std::int32_t r = 0; r < records.record_count(); ++r)
            summary.add(*records.record(r), file.index);
        if (on_file && first + records.record_count() == count)
            last_records =
                copy_records(records, first, count / k_cached_block_records * k_cached_block_records);
    });
    if (on_file) {
        newest_first = count / k_cached_block_records * k_cached_block_records;
        // With no records, last_records stays null and newest is an empty storage.
        newest = last_records ? last_records : on_file->block_storage();
    }
    if (!summary.sorted) {
        // Depths go back up on a trip, and a merged file may hold a stretch twice: a log runs along
        // the index all the same.
        auto& keys = summary.keys;
        const auto records = keys.size();
        order.resize(records);
        std::iota(order.begin(), order.end(), 0);
        // stable_sort keeps records with equal keys in file order.
        std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
        });
        std::vector<double> ordered(records);
        positions.resize(records);
        // order maps positions to records and positions maps back: keys 5, 3, 4 give order 1, 2, 0
        // and positions 2, 0, 1.
        for (std::size_t i = 0; i < records; ++i) {
            ordered[i] = keys[static_cast<std::size_t>(order[i])];
            positions[static_cast<std::size_t>(order[i])] = static_cast<std::int32_t>(i);
        }
        keys = std::move(ordered);
    }
    take_stats();
}

// Folds every block's range into one per parameter. A parameter with no finite value keeps the
// default stats of zeros rather than infinities.
void RealtimeDocument::take_stats() {
    const auto params = summary.params;
    std::vector<float> low(params, std::numeric_limits<float>::infinity());
    std::vector<float> high(params, -std::numeric_limits<float>::infinity());
    std::vector<std::int32_t> finite(params, 0);
    for (std::size_t at = 0; at < summary.block_count.size(); at += params) {
        for (std::size_t p = 0; p < params; ++p) {
            low[p] = std::min(low[p], summary.block_low[at + p]);
            high[p] = std::max(high[p], summary.block_high[at + p]);
            finite[p] += summary.block_count[at + p];
        }
    }
    param_stats.assign(params, {});
    for (std::size_t p = 0; p < params; ++p) {
        if (finite[p] > 0)
            param_stats[p] = {low[p], high[p], finite[p]};
    }
}

// Record 0 of block is file record first; max(0, ...) keeps the whole block when keep_from lies
// before it. Each record's values are written into the span values returns for the record just
// added.
std::shared_ptr<FileStorage> RealtimeDocument::copy_records(const FileStorage& block, std::int32_t first,
                                                            std::int32_t keep_from) const {
    std::shared_ptr<FileStorage> kept = on_file->block_storage();
    for (std::int32_t r = std::max(0, keep_from - first); r < block.record_count(); ++r) {
        const auto& record = *block.record(r);
        const auto values = kept->values(kept->add_record(record));
        std::copy(record.values.begin(), record.values.end(), values.begin());
    }
    return kept;
}

// A document read whole hands over its one storage with first 0, whatever from and to are. A well
// reads up to newest_first in blocks of at most k_block_records into one reused storage, so take
// must not keep it. Records from newest_first on come from newest in one call.
void RealtimeDocument::read_blocks(std::int32_t from, std::int32_t to, const TakeBlock& take) const {
    if (!on_file) {
        take(storage(), 0);
        return;
    }
    to = std::min(to, on_file->count());
    const auto in_file = std::min(to, newest_first);
    if (from < in_file) {
        const auto block = on_file->block_storage();
        for (std::int32_t first = from; first < in_file; first += k_block_records) {
            on_file->read(first, std::min(k_block_records, in_file - first), *block);
            take(*block, first);
        }
    }
    // newest is handed over whole even when to stops inside it; take passes over the rest.
    if (to > newest_first)
        take(*newest, newest_first);
}

// A hit is rotated to the front; a miss is read and inserted at the front, and the back is dropped
// past k_cached_blocks, so the least recently used run goes first. The read happens under the
// lock, so two threads never read the same missing run at once.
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
        // Reading stops at newest_first, since later records live in newest.
        on_file->read(first, std::min(k_cached_block_records, newest_first - first), *block);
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

// The position is mapped to its record first. Records from newest_first on come from newest and
// earlier ones from their cached run. A null record, as in the empty run left by a failed read,
// gives NaN.
float RealtimeDocument::value(std::int32_t param, std::int32_t position) const {
    const auto record = record_at(position);
    if (!on_file)
        return storage().record(record)->values[static_cast<std::size_t>(param)];
    if (record >= newest_first)
        return newest->record(record - newest_first)->values[static_cast<std::size_t>(param)];
    const auto block = block_of(record);
    const auto* read = block->record(record % k_cached_block_records);
    return read ? read->values[static_cast<std::size_t>(param)] : std::numeric_limits<float>::quiet_NaN();
}

// Takes records from the same three sources as value; when none can be read, every value is NaN.
// fields is stored without its values, so they live only in copy.values.
DocumentRecord RealtimeDocument::record(std::int32_t position) const {
    const auto at = record_at(position);
    const bool in_file = on_file && at < newest_first;
    const auto block = in_file ? block_of(at) : nullptr;
    const auto* read = in_file   ? block->record(at % k_cached_block_records)
                       : on_file ? newest->record(at - newest_first)
                                 : storage().record(at);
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

// Maps each of from's parameters to the held one whose key matches, compared case-insensitively in
// cp1251. For a well, every parameter must sit at its own place and the counts must match. Every
// check comes before any change, so false leaves the document as it was.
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
    const auto& keys = summary.keys;
    double last = keys.empty() ? -std::numeric_limits<double>::infinity() : keys.back();
    // Each new key must be at least the one before it, and nothing is added once an order exists.
    // !(key >= last) also rejects a NaN key.
    for (std::int32_t r = first; r < from.record_count(); ++r) {
        const double key = index_value(*from.record(r), file.index);
        if (!(key >= last) || !order.empty())
            return false;
        last = key;
    }
    // The newest kept are those a plot zoomed in on the newest shows one by one; older ones came
    // with earlier merges, and are read from the file again when they are wanted.
    const auto kept_from = (size() - k_block_records) / k_cached_block_records * k_cached_block_records;
    // Records before kept_from leave newest and are read from the file again through block_of.
    if (on_file && kept_from > newest_first) {
        newest = copy_records(*newest, newest_first, kept_from);
        newest_first = kept_from;
    }
    for (std::int32_t r = first; r < from.record_count(); ++r) {
        const auto& added = *from.record(r);
        // A well adds to newest and a document read whole to its own storage. index_of places each
        // value in the held table's order.
        auto& into = on_file ? *newest : records;
        const auto at = into.add_record(added);
        const auto values = into.values(at);
        for (std::size_t p = 0; p < index_of.size(); ++p)
            values[index_of[p]] = added.values[p];
        summary.add(*into.record(at), file.index);
    }
    // read_blocks clamps to the well's count, so the count must grow with the records.
    if (on_file)
        on_file->set_count(size());
    take_stats();
    records.text_values.set_text(from.text_values.text());
    return true;
}

// Compares runs of 64 by fingerprint. same(run) rereads the run alone from the file, and because a
// fingerprint starts from zero at each run, it can equal the stored one. The binary search relies
// on every run before an insertion matching and every run after it differing.
std::shared_ptr<RealtimeDocument::ChangedRecords> RealtimeDocument::read_changed(std::int32_t count) const {
    if (!on_file || !order.empty())
        return nullptr;
    const auto held = size();
    const auto block = on_file->block_storage();
    // Whether run still reads as it did.
    const auto same = [&](std::size_t run) {
        const auto first = static_cast<std::int32_t>(run) * k_cached_block_records;
        Summary read;
        read.params = summary.params;
        try {
            // Reads only as many records as the run held before, so a partial last run is compared
            // over the same length.
            on_file->read(first, std::min(k_cached_block_records, held - first), *block);
        } catch (const std::exception&) {
            return false; // no records of the table there any more
        }
        for (std::int32_t r = 0; r < block->record_count(); ++r)
            read.add(*block->record(r), file.index);
        return read.fingerprints.front() == summary.fingerprints[run];
    };
    std::size_t low = 0, high = summary.fingerprints.size(); // the first run changed lies in [low, high]
    while (low < high) {
        const auto middle = low + (high - low) / 2;
        if (same(middle))
            low = middle + 1;
        else
            high = middle;
    }
    // The first run differs, or there are no records: nothing can be kept.
    if (low == 0)
        return nullptr;
    auto changed = std::make_shared<ChangedRecords>();
    auto& tail = changed->summary;
    tail.params = summary.params;
    // The change starts at the first differing run, rounded down to a block of k_block_records so
    // it joins the summary on a block boundary: run 70 gives record 4,480 and first 4,096. held
    // caps it when every run matched.
    tail.first = std::min(static_cast<std::int32_t>(low) * k_cached_block_records, held) / k_block_records *
                 k_block_records;
    // A file now shorter than that start cannot be taken as a tail.
    if (tail.first > count)
        return nullptr;
    changed->newest_first = count / k_cached_block_records * k_cached_block_records;
    changed->newest = on_file->block_storage();
    // Reads to count as index_records does, keeping the block that ends at count from its last
    // whole run on. When tail.first equals count, newest stays an empty storage.
    for (std::int32_t first = tail.first; first < count; first += k_block_records) {
        on_file->read(first, std::min(k_block_records, count - first), *block);
        for (std::int32_t r = 0; r < block->record_count(); ++r)
            tail.add(*block->record(r), file.index);
        if (first + block->record_count() == count)
            changed->newest = copy_records(*block, first, changed->newest_first);
    }
    return changed;
}

// Every check comes before any change: a well without an order, a start within the held records,
// sorted new keys, and a first new key not below the key kept before it. Then the summary's tail,
// the well's count and newest are replaced, and cached runs from first's run on are dropped, since
// they may hold moved records.
std::optional<std::int32_t> RealtimeDocument::take_changed(ChangedRecords&& changed,
                                                           const FileStorage& texts) {
    const auto& tail = changed.summary;
    const auto first = tail.first;
    if (!on_file || !order.empty() || first > size() || !tail.sorted ||
        (first > 0 && !tail.keys.empty() && tail.keys.front() < key(first - 1)))
        return std::nullopt;
    summary.replace_from(std::move(changed.summary));
    on_file->set_count(size());
    newest = std::move(changed.newest);
    newest_first = changed.newest_first;
    {
        const std::lock_guard guard(cache_guard);
        std::erase_if(
            cache, [&](const CachedBlock& block) { return block.index >= first / k_cached_block_records; });
    }
    take_stats();
    file.storage->text_values.set_text(texts.text_values.text());
    return first;
}

std::int32_t RealtimeDocument::lower_position(double key) const {
    const auto& keys = summary.keys;
    return static_cast<std::int32_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
}

std::int32_t RealtimeDocument::upper_position(double key) const {
    const auto& keys = summary.keys;
    return static_cast<std::int32_t>(std::upper_bound(keys.begin(), keys.end(), key) - keys.begin());
}

// Picks the key before the first one not below key when it is at least as near, so a tie goes to
// the earlier position: keys 10 and 20 with key 15 give the position of 10.
std::int32_t RealtimeDocument::nearest_position(double key) const {
    const auto& keys = summary.keys;
    if (keys.empty())
        return -1;
    const auto after = lower_position(key);
    // key lies past every key, so the last position is nearest.
    if (after == size())
        return after - 1;
    if (after > 0 &&
        key - keys[static_cast<std::size_t>(after - 1)] <= keys[static_cast<std::size_t>(after)] - key)
        return after - 1;
    return after;
}
