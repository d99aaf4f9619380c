/*
 * Loads a realtime file into a new FileStorage, whether it is stored as split column files, a
 * single compressed stream or sectors, and derives the index kind from its name. form_of picks the
 * form and the path the reader needs, and read_form calls the matching loader. A failed read
 * becomes an exception only when nothing was loaded; otherwise what was read is kept and warnings
 * are added.
 */
#include "export/open_realtime_file.h"

#include "library/fileworks.h"
#include "realtime/compressed/single_stream.h"
#include "realtime/compressed/split_files.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

// A path ending in any of these suffixes is taken as one split piece, and the rest of the path as
// the group's base.
constexpr std::array<std::string_view, 8> k_split_suffixes = {
    ".params", ".values", ".text", ".time", ".depth_z", ".depth_cur", ".lag_depth", ".operation"};

enum class Form { sector, single_stream, split };

// The size check comes first so that the subtraction cannot wrap around when the suffix is longer
// than the text.
bool ends_with(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool starts_with_single_stream_header(const std::string& path) {
    // The explicit length of 9 makes the trailing NUL part of the header; built from the plain
    // literal, the view would stop before it.
    static constexpr std::string_view header{"CREGFILE\0", 9};
    std::ifstream file(path, std::ios::binary);
    std::array<char, header.size()> start{};
    file.read(start.data(), start.size());
    // A missing or shorter file yields fewer bytes, so the gcount check fails and the result is
    // false.
    return file.gcount() == static_cast<std::streamsize>(header.size()) &&
           std::string_view(start.data(), start.size()) == header;
}

// The base name of a group of split files when path names one of its pieces.
std::string split_base(const std::string& path) {
    for (const auto suffix : k_split_suffixes) {
        if (ends_with(path, suffix))
            return path.substr(0, path.size() - suffix.size());
    }
    return {};
}

bool exists(const std::string& path) {
    std::error_code error;
    // The error_code overload does not throw; a missing path or a folder gives false.
    return std::filesystem::is_regular_file(path, error);
}

// The form of the file and the path its reader takes.
std::pair<Form, std::string> form_of(const std::string& path) {
    // Order matters: a named piece wins, e.g. "X.realdep.values" gives base "X.realdep"; then a
    // missing path with a ".params" sibling is itself the base; then the .compr1 extension or the
    // header; anything else is read as sectors.
    if (const auto base = split_base(path); !base.empty())
        return {Form::split, base};
    if (!exists(path) && exists(path + ".params"))
        return {Form::split, path};
    if (lib::lower_extension(path) == ".compr1" || starts_with_single_stream_header(path))
        return {Form::single_stream, path};
    return {Form::sector, path};
}

// The name a compressed file or a split piece stands for: "X.realdep" for "X.realdep.compr1".
std::string realtime_name(const std::string& path) {
    if (const auto base = split_base(path); !base.empty())
        return base;
    if (lib::lower_extension(path) == ".compr1")
        return path.substr(0, path.size() - 7);
    return path;
}

void read_form(FileStorage& storage, Form form, const std::string& path) {
    switch (form) {
    case Form::split:
        load_split_files(storage, path);
        return;
    case Form::single_stream:
        load_compressed_file(storage, path);
        return;
    case Form::sector:
        std::error_code error;
        // Opening is skipped only when the size is read without error and is zero; if the size
        // cannot be read, open is still tried and reports the failure.
        if (std::filesystem::file_size(path, error) == 0 && !error) {
            storage.sector_format = true; // no sectors: a file without data
            return;
        }
        if (!storage.open(path))
            throw FileStorageException("файл старого формата станции не читается");
        return;
    }
}

} // namespace

double index_value(const FileStorageItem& record, IndexKind index) {
    switch (index) {
    case IndexKind::depth:
        return record.depth_z;
    case IndexKind::lag_depth:
        return record.lag_depth;
    case IndexKind::time:
        break;
    }
    // The time case breaks out of the switch to reach this return, which also serves any value the
    // switch does not list.
    return record.time;
}

IndexKind index_kind_of(const std::string& path) {
    const auto extension = lib::lower_extension(realtime_name(path));
    if (extension == ".realdep")
        return IndexKind::depth;
    if (extension == ".reallag")
        return IndexKind::lag_depth;
    return IndexKind::time;
}

OpenedFile open_realtime_file(const std::string& path) {
    // The index kind comes from the name alone, before any content is read.
    OpenedFile opened{std::make_unique<FileStorage>(), index_kind_of(path), {}};
    FileStorage& storage = *opened.storage;
    const auto [form, reader_path] = form_of(path);
    try {
        read_form(storage, form, reader_path);
    } catch (const std::exception& error) {
        // If nothing at all was read, the failure becomes an error naming the path; a partial read
        // is kept with a warning instead.
        if (storage.param_count() == 0 && storage.record_count() == 0)
            throw FileStorageException(path + ": " + error.what());
        opened.warnings.push_back("Чтение прервано (" + std::string(error.what()) +
                                  "); показано то, что прочитано до этого места");
    }
    std::vector<std::string> read_warnings(storage.messages().begin(), storage.messages().end());
    // How much of a damaged sector file was recovered: what the damage left readable, and what not.
    if (const auto& read = storage.last_read(); form == Form::sector && read.bytes_passed_over > 0)
        read_warnings.push_back("Прочитано записей: " + std::to_string(read.records) +
                                ", пропущено повреждённых байт: " + std::to_string(read.bytes_passed_over));
    // The storage's messages and the recovery count go in front of any interruption warning added
    // above.
    opened.warnings.insert(opened.warnings.begin(), read_warnings.begin(), read_warnings.end());
    return opened;
}
