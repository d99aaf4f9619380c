/*
 * Keeps the watcher's status in a small text file and shows it to a person or to monitoring.
 * write_watch_status writes a heading line and then one tab-separated line per value or list
 * entry, each field escaped so that tabs and new lines in paths cannot split it, and replaces the
 * file through lib::DurableFile; read_watch_status checks the heading and decodes the lines back
 * with fields_of. watcher_running probes the writer's pid, drop_removed_originals prunes damaged
 * wells with no_longer_there, and status_text and status_json render a read status. Times are
 * seconds since 1970, with 0 meaning none.
 */
#include "cli/watch_status.h"

#include "cli/json_text.h"
#include "library/durable_file.h"
#include "library/time_works.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Written as the first line and compared whole on reading; a file whose first line differs is
// refused as no status file.
constexpr std::string_view k_heading = "talvex2-unpack status 1";

// One field of a line: tabs, new lines and backslashes escaped, so that any path fits.
std::string escaped(const std::string& text) {
    // Backslashes are doubled so that decoding stays unambiguous: a literal backslash followed by
    // t is written as two backslashes and t, while a real tab is written as one backslash and t.
    std::string field;
    for (char c : text) {
        if (c == '\\')
            field += "\\\\";
        else if (c == '\t')
            field += "\\t";
        else if (c == '\n')
            field += "\\n";
        else
            field += c;
    }
    return field;
}

// Splits a line at unescaped tabs and undoes escaped: backslash t and backslash n give a tab and a
// new line, and a backslash before any other character keeps that character, so two backslashes
// give one. It starts with one empty field, so an empty line yields a single empty key, and a
// backslash at the very end of the line is kept as it is.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            fields.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

// Joins the escaped fields with tabs and ends the line with a new line, one record per line.
std::string line(std::initializer_list<std::string> fields) {
    std::string text;
    for (const auto& field : fields)
        text += (text.empty() ? "" : "\t") + escaped(field);
    return text + "\n";
}

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// Uses the stream's default formatting, so 30 prints as 30 and 2.5 as 2.5, and read_watch_status
// parses it back with std::stod.
std::string seconds_text(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

// A zero time, such as last_run before any run, becomes JSON null instead of a 1970 date.
std::string json_time(std::int64_t seconds) {
    return seconds == 0 ? "null" : "\"" + lib::utc_clock_text(seconds) + "\"";
}

} // namespace

void write_watch_status(const std::string& path, const WatchStatus& status) {
    std::string text = std::string(k_heading) + "\n";
    text += line({"pid", number(status.pid)});
    text += line({"input_folder", status.input_folder});
    text += line({"registry", status.registry_file});
    text += line({"started", number(status.started)});
    text += line({"written", number(status.written)});
    text += line({"last_run", number(status.last_run)});
    text += line({"last_run_packages", number(status.last_run_packages)});
    text += line({"last_run_failures", number(status.last_run_failures)});
    text += line({"runs", number(status.runs)});
    text += line({"packages_taken", number(status.packages_taken)});
    text += line({"poll_interval_s", seconds_text(status.poll_interval_s)});
    for (const auto& polled : status.polled)
        text += line({"polled", polled.folder, polled.reason});
    for (const auto& failing : status.failing)
        text += line({"failing", failing.folder, failing.reason});
    // The field order is package, final or passing, failures, next try, reason; read_watch_status
    // relies on that order and on there being six fields.
    for (const auto& failed : status.failed)
        text += line({"failed", failed.package, failed.final ? "final" : "passing", number(failed.failures),
                      number(failed.next_try), failed.reason});
    for (const auto& damaged : status.damaged)
        text += line({"damaged", damaged.well_file, damaged.kept_original, number(damaged.merged)});
    lib::DurableFile file(path, 0644);
    file.write(text.data(), text.size());
    file.commit();
}

WatchStatus read_watch_status(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string heading;
    // A missing or empty file is taken to mean that a watcher has never run with this work folder.
    if (!file || !std::getline(file, heading))
        throw std::runtime_error("нет файла состояния " + path +
                                 ": программа talvex2-unpack --watch с этой "
                                 "рабочей папкой ещё не запускалась");
    if (heading != k_heading)
        throw std::runtime_error("файл " + path + " не является файлом состояния talvex2-unpack");
    WatchStatus status;
    // The int64 values are decoded through this table of key and target pointer before the chain
    // below handles the rest; each key matches at most one entry.
    const std::pair<std::string_view, std::int64_t*> numbers[] = {
        {"pid", &status.pid},         {"started", &status.started},
        {"written", &status.written}, {"last_run", &status.last_run},
        {"runs", &status.runs},       {"packages_taken", &status.packages_taken}};
    // Lines with an unknown key or the wrong number of fields are skipped without error, so extra
    // lines do not make the read fail.
    for (std::string text; std::getline(file, text);) {
        const auto fields = fields_of(text);
        const auto& key = fields[0];
        try {
            for (const auto& [name, field] : numbers)
                if (key == name && fields.size() == 2)
                    *field = std::stoll(fields[1]);
            if (key == "input_folder" && fields.size() == 2)
                status.input_folder = fields[1];
            else if (key == "registry" && fields.size() == 2)
                status.registry_file = fields[1];
            else if (key == "last_run_packages" && fields.size() == 2)
                status.last_run_packages = std::stoi(fields[1]);
            else if (key == "last_run_failures" && fields.size() == 2)
                status.last_run_failures = std::stoi(fields[1]);
            else if (key == "poll_interval_s" && fields.size() == 2)
                status.poll_interval_s = std::stod(fields[1]);
            else if (key == "polled" && fields.size() == 3)
                status.polled.push_back({fields[1], fields[2]});
            else if (key == "failing" && fields.size() == 3)
                status.failing.push_back({fields[1], fields[2]});
            else if (key == "failed" && fields.size() == 6)
                status.failed.push_back({fields[1], fields[5], fields[2] == "final", std::stoi(fields[3]),
                                         std::stoll(fields[4])});
            else if (key == "damaged" && fields.size() == 4)
                status.damaged.push_back({fields[1], fields[2], std::stoll(fields[3])});
        } catch (const std::logic_error&) {
            // std::stoi, std::stoll and std::stod throw invalid_argument or out_of_range, both
            // std::logic_error, so any field that is not a number in range lands here, with the
            // whole line quoted in the message.
            throw std::runtime_error("файл состояния " + path + " повреждён: строка \"" + text + "\"");
        }
    }
    return status;
}

bool no_longer_there(const std::string& path) {
    struct stat info {};
    // lstat does not follow a final link, so a dangling link still counts as there; only ENOENT or
    // ENOTDIR, where part of the path is missing or is a file, count as gone, while EACCES and
    // other errors do not.
    return lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

void drop_removed_originals(WatchStatus& status) {
    std::erase_if(status.damaged, [](const WatchStatus::DamagedWell& damaged) {
        return no_longer_there(damaged.kept_original);
    });
}

bool watcher_running(const WatchStatus& status) {
    // kill with signal 0 only checks the pid: EPERM means the process exists under another user,
    // so it still counts as alive.
    if (status.pid <= 0 || (kill(static_cast<pid_t>(status.pid), 0) != 0 && errno != EPERM))
        return false;
    // The pid may belong to another program by now, so the command name in /proc is compared; if
    // it cannot be read, command stays empty and the answer is false.
    std::ifstream name("/proc/" + std::to_string(status.pid) + "/comm");
    std::string command;
    std::getline(name, command);
    return command == "talvex2-unpack";
}

std::string status_text(const WatchStatus& status, bool running) {
    std::ostringstream text;
    text << "Слежение за папкой " << printable_text(status.input_folder) << ": "
         << (running ? "идёт" : "НЕ ИДЁТ") << " (процесс " << status.pid << ", запущен "
         << lib::local_clock_text(status.started) << ")\n";
    if (status.last_run == 0)
        text << "Распаковок ещё не было\n";
    else
        text << "Последняя распаковка: " << lib::local_clock_text(status.last_run)
             << ", пакетов: " << status.last_run_packages << ", с ошибками: " << status.last_run_failures
             << "\n";
    text << "Всего распаковок: " << status.runs << ", пакетов: " << status.packages_taken << "\n";
    if (!status.polled.empty()) {
        text << "Папки, просматриваемые каждые " << seconds_text(status.poll_interval_s) << " с:\n";
        for (const auto& polled : status.polled)
            text << "  " << printable_text(polled.folder) << " (" << printable_text(polled.reason) << ")\n";
    }
    if (!status.failing.empty()) {
        text << "Папки, которые не удаётся просмотреть:\n";
        for (const auto& failing : status.failing)
            text << "  " << printable_text(failing.folder) << ": " << printable_text(failing.reason) << "\n";
    }
    if (status.failed.empty())
        text << "Пакетов с ошибками нет\n";
    else
        text << "Пакеты с ошибками: " << status.failed.size() << "\n";
    for (const auto& failed : status.failed) {
        text << "  " << printable_text(failed.package) << "\n    ошибка: " << printable_text(failed.reason)
             << "\n    ";
        // A damaged package has no next try time, so only a passing failure shows its count and
        // its next try.
        if (failed.final)
            text << "пакет повреждён; он будет распакован снова, когда изменится\n";
        else
            text << "неудачных попыток: " << failed.failures
                 << ", следующая: " << lib::local_clock_text(failed.next_try) << "\n";
    }
    if (!status.damaged.empty())
        text << "Повреждённые файлы скважин: " << status.damaged.size()
             << " (в каждом то, что удалось прочитать, и новые записи; файл назван здесь, пока его "
                "сохранённые исходные байты не удалены или не перенесены)\n";
    for (const auto& damaged : status.damaged)
        text << "  " << printable_text(damaged.well_file) << " (" << lib::local_clock_text(damaged.merged)
             << ")\n    исходные байты сохранены в " << printable_text(damaged.kept_original) << "\n";
    return text.str();
}

// Builds one JSON object by hand, texts through json_string and times through json_time; each
// array puts a comma before every entry but the first.
std::string status_json(const WatchStatus& status, bool running) {
    std::ostringstream json;
    json << "{\"watcher_running\": " << (running ? "true" : "false") << ", \"pid\": " << status.pid
         << ", \"input_folder\": " << json_string(status.input_folder)
         << ", \"started\": " << json_time(status.started)
         << ", \"status_written\": " << json_time(status.written)
         << ", \"last_run\": " << json_time(status.last_run)
         << ", \"last_run_packages\": " << status.last_run_packages
         << ", \"last_run_failures\": " << status.last_run_failures << ", \"runs\": " << status.runs
         << ", \"packages_taken\": " << status.packages_taken
         << ", \"poll_interval_s\": " << seconds_text(status.poll_interval_s) << ", \"polled_folders\": [";
    for (std::size_t i = 0; i < status.polled.size(); ++i)
        json << (i ? ", " : "") << "{\"folder\": " << json_string(status.polled[i].folder)
             << ", \"reason\": " << json_string(status.polled[i].reason) << "}";
    json << "], \"failing_folders\": [";
    for (std::size_t i = 0; i < status.failing.size(); ++i)
        json << (i ? ", " : "") << "{\"folder\": " << json_string(status.failing[i].folder)
             << ", \"reason\": " << json_string(status.failing[i].reason) << "}";
    json << "], \"failed_packages\": [";
    for (std::size_t i = 0; i < status.failed.size(); ++i) {
        const auto& failed = status.failed[i];
        // next_try goes out as null for a final package whatever value is stored, matching the
        // text view, which shows no next try for it.
        json << (i ? ", " : "") << "{\"package\": " << json_string(failed.package)
             << ", \"reason\": " << json_string(failed.reason)
             << ", \"final\": " << (failed.final ? "true" : "false") << ", \"failures\": " << failed.failures
             << ", \"next_try\": " << (failed.final ? "null" : json_time(failed.next_try)) << "}";
    }
    json << "], \"damaged_well_files\": [";
    for (std::size_t i = 0; i < status.damaged.size(); ++i) {
        const auto& damaged = status.damaged[i];
        json << (i ? ", " : "") << "{\"well_file\": " << json_string(damaged.well_file)
             << ", \"kept_original\": " << json_string(damaged.kept_original)
             << ", \"merged\": " << json_time(damaged.merged) << "}";
    }
    json << "]}\n";
    return json.str();
}
