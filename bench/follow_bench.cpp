// The viewer following a well file of 1 GB (sparse: its parameter table, a hole, and its last records)
// while real merges append 300 records to it at a time, on the offscreen platform: the time from the
// end of the merge to the records drawn, and the bytes the viewer read for them against the bytes
// the merge appended.

#include "pipeline/well_file_index.h"
#include "pipeline/well_file_merge.h"
#include "realtime/sector_format.h"
#include "tests/support/temp_folder.h"
#include "viewer/file_view.h"
#include "viewer/model/sector_follower.h"
#include "viewer/track_plot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

namespace {

constexpr std::int32_t k_params = 64;
constexpr std::int32_t k_appended = 300;
constexpr std::uint32_t k_start = 1796198400;

void fill(FileStorage& storage, std::int32_t count, std::uint32_t first_time) {
    for (std::int32_t r = 0; r < count; ++r) {
        FileStorageItem fields;
        fields.time = first_time + 5 * static_cast<std::uint32_t>(r);
        const auto at = storage.add_record(fields);
        for (std::int32_t p = 0; p < k_params; ++p)
            storage.values(at)[p] = static_cast<float>((at * 31 + p * 17) % 1000);
    }
}

FileStorage& with_params(FileStorage& storage) {
    for (std::int32_t p = 0; p < k_params; ++p)
        storage.add_param({{"", "", ""}, "key" + std::to_string(p), 0.0f, 1000.0f});
    return storage;
}

void BM_FollowMerges(benchmark::State& state) {
    TempFolder folder;
    const auto path = folder / "well.realtim";
    WellFileIndex index(folder / "work.wells");
    {
        // A file the merge wrote, made 1 GB long by a hole of whole records after its table.
        FileStorage model;
        fill(with_params(model), 2000, k_start);
        model.text_values.set("well", "1");
        model.write_file(folder / "model.realtim");
        const auto bytes = read_file(folder / "model.realtim");
        const std::size_t table =
            3 + static_cast<unsigned char>(bytes[1]) + 256 * static_cast<unsigned char>(bytes[2]);
        const std::size_t record = sector::k_header_size + sector::k_record_head_size + 4 * k_params;
        const std::size_t hole = (1'000'000'000 / record) * record;
        write_sparse_file(path, bytes.substr(0, table), table + hole, bytes.substr(table));
        index.record(path, {k_start + 5 * 1999, static_cast<std::int64_t>(table + hole + 2000 * record)});
    }
    FileView view(std::make_shared<const RealtimeDocument>(path));
    view.resize(1500, 900);
    // The view holds the only other share of its document, as in the viewer's window.
    view.follow(std::const_pointer_cast<RealtimeDocument>(view.shared_document()),
                std::make_shared<SectorFollower>(path));
    std::uint32_t next_time = k_start + 5 * 2000;
    double appended = 0, read = 0;
    for (auto _ : state) {
        FileStorage arrived;
        fill(with_params(arrived), k_appended, next_time);
        next_time += 5 * k_appended;
        arrived.write_file(folder / "arrived.realtim");
        const auto size_before = std::filesystem::file_size(path);
        const auto read_before = view.file_follower()->bytes_read();
        const auto records_before = view.document().size();

        WellFileMerge merge(path, index, {});
        FileStorage storage;
        merge.read(storage);
        const auto first = storage.record_count();
        storage.open(folder / "arrived.realtim");
        merge.save(storage, merge.records_lacking(storage, first));
        QElapsedTimer clock;
        clock.start();
        while (view.document().size() < records_before + k_appended && clock.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (view.document().size() != records_before + k_appended) {
            state.SkipWithError("the merged records were not drawn");
            break;
        }
        appended += static_cast<double>(std::filesystem::file_size(path) - size_before);
        read += static_cast<double>(view.file_follower()->bytes_read() - read_before);
    }
    state.counters["appended_KB"] = appended / static_cast<double>(state.iterations()) / 1e3;
    state.counters["read_KB"] = read / static_cast<double>(state.iterations()) / 1e3;
    state.counters["read_per_appended"] = read / appended;
}

BENCHMARK(BM_FollowMerges)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
