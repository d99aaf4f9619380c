// The watcher's status file: what it writes is what --status reads back and prints.

#include "cli/watch_status.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Fills every field with values that are hard to carry through a text file: tabs and new lines
// inside paths, a 0xff byte that is not UTF-8, Cyrillic reasons, a reason holding a quote and a
// backslash, and one retried package beside one final package.
WatchStatus sample_status() {
    WatchStatus status;
    status.pid = 4242;
    status.input_folder = "/srv/gti/in\tcoming/";
    status.registry_file = "/home/gti/.local/state/talvex2/Temporary\nFileData.bin";
    status.started = 1'765'000'000;
    status.written = 1'765'003'600;
    // last_run is 100 s before written; next_try below is 240 s after last_run, so the JSON test
    // expects it to read four minutes later than last_run.
    status.last_run = 1'765'003'500;
    status.last_run_packages = 3;
    status.last_run_failures = 2;
    status.runs = 7;
    status.packages_taken = 40;
    status.poll_interval_s = 2.5;
    status.polled = {{"/srv/gti/in\tcoming/", "файловая система CIFS/SMB не сообщает"}};
    status.failing = {{"/srv/gti/in\tcoming/station\xff/", "не отвечает дольше 30 с"}};
    // The first package is still retried (final false, 3 failures, next_try set); the second is
    // final with next_try 0, which the JSON must give as null.
    status.failed = {{"/srv/gti/in\tcoming/a\nb.zreg", "Диск \"полон\"\\", false, 3, 1'765'003'740},
                     {"/srv/gti/in\tcoming/bad.zreg", "повреждён", true, 1, 0}};
    status.damaged = {{"/srv/gti/data/A/W/x.realtim", "/srv/gti/data/A/W/x.realtim.damaged-20251206-064500",
                       1'765'003'500}};
    return status;
}

// Paths and reasons may hold tabs, new lines, quotes and backslashes.
TEST(WatchStatus, WhatIsWrittenIsReadBack) {
    TempFolder state;
    const auto status = sample_status();
    // Written and read through the same path, so only the round trip decides the result; no field
    // is compared to a fixed file text.
    write_watch_status(state / "work.status", status);
    const auto read = read_watch_status(state / "work.status");
    EXPECT_EQ(read.pid, status.pid);
    EXPECT_EQ(read.input_folder, status.input_folder);
    EXPECT_EQ(read.registry_file, status.registry_file);
    EXPECT_EQ(read.started, status.started);
    EXPECT_EQ(read.written, status.written);
    EXPECT_EQ(read.last_run, status.last_run);
    EXPECT_EQ(read.last_run_packages, 3);
    EXPECT_EQ(read.last_run_failures, 2);
    EXPECT_EQ(read.runs, 7);
    EXPECT_EQ(read.packages_taken, 40);
    // Exact comparison of a double holds because 2.5 is exactly representable and must come back
    // unrounded.
    EXPECT_EQ(read.poll_interval_s, 2.5);
    ASSERT_EQ(read.polled.size(), 1u);
    EXPECT_EQ(read.polled[0].folder, status.polled[0].folder);
    EXPECT_EQ(read.polled[0].reason, status.polled[0].reason);
    ASSERT_EQ(read.failing.size(), 1u);
    EXPECT_EQ(read.failing[0].folder, status.failing[0].folder);
    EXPECT_EQ(read.failing[0].reason, status.failing[0].reason);
    ASSERT_EQ(read.failed.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.failed[i].package, status.failed[i].package);
        EXPECT_EQ(read.failed[i].reason, status.failed[i].reason);
        EXPECT_EQ(read.failed[i].final, status.failed[i].final);
        EXPECT_EQ(read.failed[i].failures, status.failed[i].failures);
        EXPECT_EQ(read.failed[i].next_try, status.failed[i].next_try);
    }
    ASSERT_EQ(read.damaged.size(), 1u);
    EXPECT_EQ(read.damaged[0].well_file, status.damaged[0].well_file);
    EXPECT_EQ(read.damaged[0].kept_original, status.damaged[0].kept_original);
    EXPECT_EQ(read.damaged[0].merged, status.damaged[0].merged);
}

// A file that does not exist, one with no status header, and one with the header but a non-numeric
// count must all throw std::runtime_error whose message contains the file's path.
TEST(WatchStatus, MissingForeignOrDamagedFileIsRefusedNamingIt) {
    TempFolder state;
    write_file(state / "foreign.status", "[options]\nto_path=/x\n");
    // The first line looks like the status header, so this case gets past the header and fails on
    // the value "many".
    write_file(state / "damaged.status", "talvex2-unpack status 1\nruns\tmany\n");
    for (const auto* name : {"missing.status", "foreign.status", "damaged.status"}) {
        SCOPED_TRACE(name);
        try {
            read_watch_status(state / name);
            // Reached only when reading did not throw.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(state / name), std::string::npos) << error.what();
        }
    }
}

TEST(WatchStatus, JsonEscapesWhatTheTextsHoldAndGivesTimesInUtc) {
    const auto json = status_json(sample_status(), true);
    for (const auto* part :
         {"\"watcher_running\": true", "\"pid\": 4242", "\"input_folder\": \"/srv/gti/in\\u0009coming/\"",
          "\"last_run\": \"2025-12-06T06:45:00Z\"", "\"poll_interval_s\": 2.5",
          "\"package\": \"/srv/gti/in\\u0009coming/a\\u000ab.zreg\"",
          "\"reason\": \"Диск \\\"полон\\\"\\\\\"",
          "\"final\": false, \"failures\": 3, \"next_try\": \"2025-12-06T06:49:00Z\"",
          "\"final\": true, \"failures\": 1, \"next_try\": null",
          "\"failing_folders\": [{\"folder\": \"/srv/gti/in\\u0009coming/station\\uf7ff/\", \"reason\": ",
          "\"damaged_well_files\": [{\"well_file\": \"/srv/gti/data/A/W/x.realtim\", \"kept_original\": "
          "\"/srv/gti/data/A/W/x.realtim.damaged-20251206-064500\", \"merged\": \"2025-12-06T06:45:00Z\"}]"})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    EXPECT_EQ(json.back(), '\n');
    // The first new line is the last character, so the whole object is a single line.
    EXPECT_EQ(json.find('\n'), json.size() - 1); // one line
    // A default status has never run, so last_run must be null rather than a time.
    WatchStatus fresh;
    EXPECT_NE(status_json(fresh, false).find("\"last_run\": null"), std::string::npos);
}

TEST(WatchStatus, TextSaysWhetherTheWatcherRunsAndWhatWaits) {
    const auto status = sample_status();
    // With true, the header shows the process number; with false, further down, it says the
    // watcher is not running.
    const auto running = status_text(status, true);
    EXPECT_NE(running.find(": идёт (процесс 4242"), std::string::npos) << running;
    EXPECT_NE(running.find("Пакеты с ошибками: 2"), std::string::npos) << running;
    EXPECT_NE(running.find("неудачных попыток: 3, следующая: "), std::string::npos) << running;
    // A final package gets this sentence in place of a failure count and a next try.
    EXPECT_NE(running.find("пакет повреждён; он будет распакован снова, когда изменится"), std::string::npos);
    EXPECT_NE(running.find("каждые 2.5 с"), std::string::npos) << running;
    EXPECT_NE(running.find("Повреждённые файлы скважин: 1"), std::string::npos) << running;
    EXPECT_NE(running.find("  /srv/gti/data/A/W/x.realtim ("), std::string::npos) << running;
    EXPECT_NE(
        running.find("исходные байты сохранены в /srv/gti/data/A/W/x.realtim.damaged-20251206-064500\n"),
        std::string::npos)
        << running;
    // Unlike the JSON, the text escapes the tab and the 0xff byte as \x09 and \xff.
    EXPECT_NE(
        running.find(
            "Папки, которые не удаётся просмотреть:\n  /srv/gti/in\\x09coming/station\\xff/: не отвечает"),
        std::string::npos)
        << running;
    EXPECT_NE(status_text(status, false).find(": НЕ ИДЁТ"), std::string::npos);
}

// Folders may be named in any bytes: the text shows every name and reason as the lines of --wells do,
// so that none acts on the terminal or breaks a line of its own.
TEST(WatchStatus, TextShowsNamesEscaped) {
    // An escape sequence that would clear the screen, a new line and a non-UTF-8 byte, placed into
    // every path and reason.
    const std::string bad = "\x1b[2J\n\xff";
    const std::string shown = "\\x1b[2J\\x0a\\xff";
    WatchStatus status;
    status.input_folder = "/in" + bad + "/";
    status.polled = {{"/in" + bad + "/share/", "NFS"}};
    status.failing = {{"/in" + bad + "/dead/", "не читается"}};
    // The reason repeats the path, so escaping must apply inside reasons too, not only to names.
    status.failed = {{"/in" + bad + "/p.zreg", "пакет /in" + bad + "/p.zreg не читается", false, 1, 0}};
    status.damaged = {{"/data/A" + bad + "/x.realtim", "/data/A" + bad + "/x.realtim.damaged-1", 0}};
    const auto text = status_text(status, true);
    for (const auto& part :
         {"Слежение за папкой /in" + shown + "/: идёт", "  /in" + shown + "/share/ (NFS)\n",
          "  /in" + shown + "/dead/: не читается\n",
          "  /in" + shown + "/p.zreg\n    ошибка: пакет /in" + shown + "/p.zreg не читается\n",
          "  /data/A" + shown + "/x.realtim (",
          "исходные байты сохранены в /data/A" + shown + "/x.realtim.damaged-1\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Every byte must be a new line or at least 0x20, and neither 0x7f nor 0xff; Cyrillic UTF-8
    // bytes pass because UTF-8 never uses 0xff.
    for (const unsigned char c : text)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f && c != 0xff)) << static_cast<int>(c) << "\n"
                                                                        << text;
}

// A damaged well is named until its kept original has been removed or moved away.
TEST(WatchStatus, DamagedWellIsDroppedOnceItsKeptOriginalIsGone) {
    TempFolder data;
    WatchStatus status;
    // data.write creates a's kept original, while b's kept original is never created, so b is
    // dropped and only a stays.
    status.damaged = {{data / "a.realtim", data.write("a.realtim.damaged-1"), 1},
                      {data / "b.realtim", data / "b.realtim.damaged-1", 1}};
    drop_removed_originals(status);
    ASSERT_EQ(status.damaged.size(), 1u);
    EXPECT_EQ(status.damaged[0].well_file, data / "a.realtim");
}

// The test program's own pid belongs to a live process that is not talvex2-unpack, so it does not
// count; pid 0 does not count either.
TEST(WatchStatus, WatcherCountsAsRunningOnlyWhileItsProcessIsTalvex2Unpack) {
    WatchStatus status;
    status.pid = getpid(); // the test program: another program under that process number
    EXPECT_FALSE(watcher_running(status));
    status.pid = 0;
    EXPECT_FALSE(watcher_running(status));
}

} // namespace
