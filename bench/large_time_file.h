/*
 * Writes one shared time file on demand. The first call to large_time_file makes a fresh temporary
 * folder, fills the file through write_large_time_file, records its size and registers its removal
 * at exit. Every later call returns that same object.
 */
#pragma once

// The large time file of the viewer's and the exporter's benchmarks: 1,000,000 records of 64
// parameters (about 277 MB), one every 5 seconds, written once per run in a temporary folder.

#include "realtime/file_storage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

struct LargeTimeFile {
    static constexpr std::int32_t k_records = 1'000'000;
    static constexpr std::int32_t k_params = 64;

    // Size in millions of bytes. It is read back after the write, so it covers everything
    // FileStorage wrote.
    std::string folder; // with its trailing '/'
    std::string path;
    double megabytes = 0.0;
};

inline void write_large_time_file(const std::string& path) {
    FileStorage storage;
    for (std::int32_t p = 0; p < LargeTimeFile::k_params; ++p)
        storage.add_param(
            {{"parameter " + std::to_string(p), "unit", ""}, "key" + std::to_string(p), 0.0f, 1000.0f});
    storage.reset_records(LargeTimeFile::k_records);
    for (std::int32_t r = 0; r < LargeTimeFile::k_records; ++r) {
        auto* item = storage.record(r);
        // Five seconds apart. Depth grows by 0.01 per record, so record 999,999 sits near
        // 10,999.99.
        item->time = 1796198400 + 5 * static_cast<std::uint32_t>(r);
        item->depth_z = 1000.0f + 0.01f * static_cast<float>(r);
        item->depth_cur = item->depth_z - 0.5f;
        item->lag_depth = item->depth_z - 3.0f;
        item->operation = static_cast<std::uint8_t>(r % 12);
        auto values = storage.values(r);
        for (std::int32_t p = 0; p < LargeTimeFile::k_params; ++p)
            values[p] =
                static_cast<float>((r * 31 + p * 17) % 1000) * 0.125f + 0.001f * static_cast<float>(p);
    }
    storage.text_values.set("well", "1");
    storage.write_file(path);
}

// Made on first use, removed at exit.
inline const LargeTimeFile& large_time_file() {
    static const LargeTimeFile made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "talvex-bench-XXXXXX").string();
        // mkdtemp fills in the X's of pattern in place. Without the folder no benchmark can run,
        // so the process ends.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        LargeTimeFile file{pattern + "/", pattern + "/well.realtim", 0.0};
        write_large_time_file(file.path);
        file.megabytes = static_cast<double>(std::filesystem::file_size(file.path)) / 1e6;
        // The handler calls large_time_file() again, which only returns the finished static.
        // Removal errors are ignored.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(large_time_file().folder, ignored);
        });
        return file;
    }();
    return made;
}
