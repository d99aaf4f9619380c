// Reading a damaged well file: the large time file (1,000,000 records of 64 parameters, about
// 277 MB) with 4 KiB of random bytes every 10 MB, at 20 seeds, against reading it undamaged. For
// each seed the counters give the records the damage left untouched, how many of them were read
// (kept_pct, the goal is at least 99.9; lost, those not read), the parameters read from the damage (the goal
// is 0), and the records read that the file never held. The damage is written into one copy of the file and
// its bytes put back after each seed.

#include "bench/large_time_file.h"
#include "realtime/sector_file_append.h"
#include "realtime/sector_format.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t k_block = 4096;
constexpr std::int64_t k_every = 10'000'000;
constexpr std::uint32_t k_first_time = 1796198400;
constexpr std::int64_t k_record_size =
    sector::k_header_size + sector::k_record_head_size + 4 * LargeTimeFile::k_params;

struct Damage {
    std::vector<std::int64_t> blocks; // where each block of random bytes starts
    std::vector<std::string> old_bytes;
};

const std::string& damaged_copy() {
    static const std::string path = [] {
        const auto& file = large_time_file();
        const auto copy = file.folder + "damaged.realtim";
        std::filesystem::copy_file(file.path, copy);
        return copy;
    }();
    return path;
}

// One block in every 10 MB, at a place in it that the seed chooses.
Damage damage(const std::string& path, std::uint32_t seed) {
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    std::mt19937_64 random(seed);
    Damage done;
    const int fd = ::open(path.c_str(), O_RDWR);
    for (std::int64_t stretch = 0; stretch + k_every <= size; stretch += k_every) {
        const auto at = stretch + static_cast<std::int64_t>(random() % (k_every - k_block));
        std::string old(k_block, '\0');
        std::string noise(k_block, '\0');
        for (auto& byte : noise)
            byte = static_cast<char>(random());
        if (::pread(fd, old.data(), k_block, at) != k_block ||
            ::pwrite(fd, noise.data(), k_block, at) != k_block)
            std::abort();
        done.blocks.push_back(at);
        done.old_bytes.push_back(std::move(old));
    }
    ::close(fd);
    return done;
}

void repair(const std::string& path, const Damage& done) {
    const int fd = ::open(path.c_str(), O_RDWR);
    for (std::size_t i = 0; i < done.blocks.size(); ++i)
        if (::pwrite(fd, done.old_bytes[i].data(), k_block, done.blocks[i]) != k_block)
            std::abort();
    ::close(fd);
}

// Where the records start: after the one parameter table the writer puts first.
std::int64_t records_start(const std::string& path) {
    return records_end_after(path, 0).value();
}

void ReadUndamaged(benchmark::State& state) {
    const auto& file = large_time_file();
    for (auto _ : state) {
        FileStorage storage;
        storage.open(file.path);
        benchmark::DoNotOptimize(storage.record_count());
    }
    state.counters["MB"] = file.megabytes;
}

void ReadDamaged(benchmark::State& state) {
    const auto& path = damaged_copy();
    static const auto first_record = records_start(large_time_file().path);
    const auto done = damage(path, static_cast<std::uint32_t>(state.range(0)));
    std::vector<bool> touched(LargeTimeFile::k_records, false);
    for (const auto at : done.blocks) {
        const auto first = std::max<std::int64_t>(0, (at - first_record) / k_record_size);
        const auto last = std::min<std::int64_t>(LargeTimeFile::k_records - 1,
                                                 (at + k_block - 1 - first_record) / k_record_size);
        for (auto r = first; r <= last; ++r)
            touched[static_cast<std::size_t>(r)] = true;
    }
    std::int64_t kept = 0;
    std::int64_t foreign = 0;
    std::int32_t garbage_params = 0;
    for (auto _ : state) {
        FileStorage storage;
        storage.open(path);
        state.PauseTiming();
        kept = 0;
        foreign = 0;
        std::vector<bool> read(LargeTimeFile::k_records, false);
        for (std::int32_t i = 0; i < storage.record_count(); ++i) {
            const auto offset = storage.record(i)->time - k_first_time;
            if (offset % 5 != 0 || offset / 5 >= LargeTimeFile::k_records) {
                ++foreign;
                continue;
            }
            read[offset / 5] = true;
        }
        for (std::int32_t r = 0; r < LargeTimeFile::k_records; ++r)
            kept += !touched[static_cast<std::size_t>(r)] && read[static_cast<std::size_t>(r)];
        garbage_params = 0;
        for (std::int32_t p = 0; p < storage.param_count(); ++p)
            garbage_params += storage.param(p).key != "key" + std::to_string(p);
        state.ResumeTiming();
    }
    repair(path, done);
    const auto untouched = std::count(touched.begin(), touched.end(), false);
    state.counters["blocks"] = static_cast<double>(done.blocks.size());
    state.counters["untouched"] = static_cast<double>(untouched);
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["lost"] = static_cast<double>(untouched - kept);
    state.counters["kept_pct"] = 100.0 * static_cast<double>(kept) / static_cast<double>(untouched);
    state.counters["garbage_params"] = garbage_params;
    state.counters["foreign_records"] = static_cast<double>(foreign);
}

} // namespace

BENCHMARK(ReadUndamaged)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadDamaged)->DenseRange(1, 20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
