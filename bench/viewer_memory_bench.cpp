// The viewer at the size of a real well, on the offscreen platform. Wells of 277 MB and 1 GB (and
// 2.5 GB with --huge) are written by the program's own writer and grown by its own append, as
// merges grow a well; each is opened in a child process of its own (so that peaks do not mix) in
// the viewer's window as a user opens it, left to rest, and followed through one merge of 300
// records. Printed side by side, per size: peak and resting memory (VmHWM, VmRSS) over the file's
// size, the time the newest records took to show over the time the whole file took, the longest
// stretch the tab showed no drawn plot after the first one, the bytes of the well the viewer read
// for the merge (and all the process read meanwhile) over the bytes the merge appended, and the
// time from the end of the merge to its records taken in. Where the newest records' time goes: the
// tab holding them (read and laid out), their curves drawn, and the same from the start of the
// process (the child is the viewer's window as the program opens it).
//
//     viewer_memory_bench [--huge]               the table
//     viewer_memory_bench --child WELL STARTED   one line of figures for one well, the process
//                                                started at STARTED (ns of the system clock)

#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"
#include "realtime/sector_format.h"
#include "viewer/file_view.h"
#include "viewer/model/sector_follower.h"
#include "viewer/track_plot.h"
#include "viewer/viewer_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr std::int32_t k_params = 64;
constexpr std::uint32_t k_start = 1796198400;
constexpr std::int32_t k_chunk = 250'000; // records written at a time: the writer holds them meanwhile
constexpr std::int32_t k_merged = 300;

FileStorage& with_params(FileStorage& storage) {
    for (std::int32_t p = 0; p < k_params; ++p)
        storage.add_param(
            {{"parameter " + std::to_string(p), "unit", ""}, "key" + std::to_string(p), 0.0f, 1000.0f});
    return storage;
}

// Records first .. first + count, one every 5 s, with depths and values that change.
void fill(FileStorage& storage, std::int64_t first, std::int32_t count) {
    for (std::int64_t r = first; r < first + count; ++r) {
        FileStorageItem fields;
        fields.time = k_start + 5 * static_cast<std::uint32_t>(r);
        fields.depth_z = 1000.0f + 0.01f * static_cast<float>(r);
        fields.depth_cur = fields.depth_z - 0.5f;
        fields.lag_depth = fields.depth_z - 3.0f;
        fields.operation = static_cast<std::uint8_t>(r % 12);
        const auto at = storage.add_record(fields);
        for (std::int32_t p = 0; p < k_params; ++p)
            storage.values(at)[p] = static_cast<float>((r * 31 + p * 17) % 1000) * 0.125f;
    }
    storage.text_values.set("last", std::to_string(first + count));
}

// The well of about megabytes MB at path, written once and kept for later runs (a run before a
// change and one after read the same wells).
void make_well(const std::string& path, std::int64_t megabytes) {
    if (std::filesystem::exists(path))
        return;
    const auto records = megabytes * 1'000'000 / sector::record_sector_size(k_params);
    const auto part = path + ".part";
    {
        FileStorage storage;
        fill(with_params(storage), 0, static_cast<std::int32_t>(std::min<std::int64_t>(records, k_chunk)));
        storage.text_values.set("well", "1");
        storage.write_file(part);
    }
    for (std::int64_t first = k_chunk; first < records; first += k_chunk) {
        FileStorage storage;
        fill(with_params(storage), first,
             static_cast<std::int32_t>(std::min<std::int64_t>(records - first, k_chunk)));
        storage.text_values.set("well", "1");
        append_records(part, *records_end_after(part, static_cast<std::int32_t>(first)), storage, 0);
    }
    std::filesystem::rename(part, path);
}

long status_kilobytes(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kilobytes = 0;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kilobytes = std::atol(line + std::strlen(field));
    }
    if (status != nullptr)
        std::fclose(status);
    return kilobytes;
}

// Bytes the process has read through read calls, from the page cache or the disk.
long long bytes_read() {
    FILE* io = std::fopen("/proc/self/io", "r");
    char line[256];
    long long bytes = 0;
    while (io != nullptr && std::fgets(line, sizeof line, io) != nullptr) {
        if (std::strncmp(line, "rchar:", 6) == 0)
            bytes = std::atoll(line + 6);
    }
    if (io != nullptr)
        std::fclose(io);
    return bytes;
}

void wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

long long system_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Opens the well in the window, rests, follows one merge; prints "newest_ms whole_ms blank_ms
// rest_rss_kB well_read_B merge_read_B merge_appended_B merge_ms peak_kB rss_kB tab_ms
// from_start_ms".
int measure(const std::string& path, long long started_ns) {
    ViewerWindow window;
    window.resize(1280, 800);
    window.show();
    QElapsedTimer clock;
    double newest = -1, whole = -1, blank = 0, blank_since = -1, tab = -1, from_start = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const auto* view = window.current_view();
        const bool drawn = view != nullptr && view->plot().drawn();
        if (drawn && newest < 0) {
            newest = now;
            from_start = static_cast<double>(system_ns() - started_ns) / 1e6;
        }
        if (newest < 0)
            return;
        if (!drawn && blank_since < 0)
            blank_since = now;
        if (drawn && blank_since >= 0) {
            blank = std::max(blank, now - blank_since);
            blank_since = -1;
        }
    });
    QObject::connect(&window, &ViewerWindow::newest_shown,
                     [&] { tab = static_cast<double>(clock.nsecsElapsed()) / 1e6; });
    QEventLoop opened;
    QObject::connect(&window, &ViewerWindow::file_opened, [&] {
        whole = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        opened.quit();
    });
    clock.start();
    poll.start(1);
    window.open_file(QString::fromStdString(path));
    opened.exec();
    wait(1500);
    poll.stop();
    const long rest = status_kilobytes("VmRSS:");

    auto* view = window.current_view();
    const auto held = view->document().size();
    FileStorage merged;
    fill(with_params(merged), held, k_merged);
    merged.text_values.set("well", "1");
    const auto size_before = static_cast<long long>(std::filesystem::file_size(path));
    const auto read_before = bytes_read();
    const auto doc_before = view->document().bytes_read();
    const auto follower_before = view->file_follower()->bytes_read();
    QEventLoop grown;
    QObject::connect(view, &FileView::grown, &grown, &QEventLoop::quit);
    append_records(path, *records_end_after(path, held), merged, 0);
    clock.restart();
    QTimer::singleShot(20000, &grown, &QEventLoop::quit);
    grown.exec();
    const double merge_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    wait(1000); // the new records drawn
    const auto merge_read = bytes_read() - read_before;
    // Of the well's file: what the follower read to find the merge's records, and what the document
    // read of them for the plot. The process reads more than that (fonts for new labels, the
    // system's files), which bytes_read counts.
    const long long file_read = (view->document().bytes_read() - doc_before) +
                                (view->file_follower()->bytes_read() - follower_before);
    const auto appended = static_cast<long long>(std::filesystem::file_size(path)) - size_before;
    std::printf("%.1f %.1f %.1f %ld %lld %lld %lld %.1f %ld %ld %.1f %.1f\n", newest, whole, blank, rest,
                file_read, merge_read, appended, merge_ms, status_kilobytes("VmHWM:"),
                status_kilobytes("VmRSS:"), tab, from_start);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        QApplication application(argc, argv);
        return measure(argv[2], std::atoll(argv[3]));
    }
    const bool huge = argc == 2 && std::strcmp(argv[1], "--huge") == 0;
    const auto folder = std::filesystem::temp_directory_path() / "talvex-viewer-memory-bench";
    std::filesystem::create_directories(folder);
    std::printf("%8s %7s %9s %8s %9s %10s %9s %7s %9s %10s %10s %9s %7s %9s %9s\n", "file MB", "HWM MB",
                "HWM/file", "rest MB", "rest/file", "newest ms", "whole ms", "ratio", "blank ms", "well r/a",
                "proc r/a", "merge ms", "tab ms", "start ms", "start/wh");
    for (const std::int64_t megabytes : {277, 1000, 2500}) {
        if (megabytes == 2500 && !huge)
            continue;
        const auto path = (folder / ("well" + std::to_string(megabytes) + ".realtim")).string();
        make_well(path, megabytes);
        const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
        const auto command = "/proc/" + std::to_string(getpid()) + "/exe --child '" + path + "' " +
                             std::to_string(system_ns());
        FILE* child = popen(command.c_str(), "r");
        double newest = 0, whole = 0, blank = 0, merge_ms = 0, tab = 0, from_start = 0;
        long rest = 0, peak = 0, rss = 0;
        long long file_read = 0, merge_read = 0, appended = 0;
        const bool read =
            child != nullptr && std::fscanf(child, "%lf %lf %lf %ld %lld %lld %lld %lf %ld %ld %lf %lf",
                                            &newest, &whole, &blank, &rest, &file_read, &merge_read,
                                            &appended, &merge_ms, &peak, &rss, &tab, &from_start) == 12;
        if (child != nullptr)
            pclose(child);
        if (!read) {
            std::printf("%8.0f  the child run failed\n", file_mb);
            continue;
        }
        const double peak_mb = peak * 1024.0 / 1e6, rest_mb = std::max(rest, rss) * 1024.0 / 1e6;
        std::printf(
            "%8.0f %7.0f %9.2f %8.0f %9.2f %10.0f %9.0f %7.3f %9.1f %10.2f %10.2f %9.0f %7.0f %9.0f %9.3f\n",
            file_mb, peak_mb, peak_mb / file_mb, rest_mb, rest_mb / file_mb, newest, whole, newest / whole,
            blank, static_cast<double>(file_read) / static_cast<double>(appended),
            static_cast<double>(merge_read) / static_cast<double>(appended), merge_ms, tab, from_start,
            from_start / (whole + from_start - newest));
    }
    std::printf("goals: HWM and rest <= 0.25 x file + 150 MB; newest/whole <= 0.1; blank 0; bytes of the "
                "well read per merge / appended (well r/a) <= 2; merge ms <= 1000; start ms (process start "
                "to newest drawn) <= 500, and over whole ms (start/wh) <= 0.1; proc r/a: every byte the "
                "process read; tab ms: the newest records' tab shown\n");
    return 0;
}
