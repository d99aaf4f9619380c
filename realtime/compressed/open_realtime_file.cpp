/*
 * Works out which of three forms a realtime file is in, from its name, the files beside it and its
 * first bytes, then reads it with the matching loader into a new FileStorage. open_realtime_file
 * runs form_of, sources_of and read_form in that order. An error becomes a warning when the
 * storage already holds something, and a FileStorageException naming the file when it holds
 * nothing. The reader's messages, the count of skipped damaged bytes and the stopping error are
 * gathered into the result's warnings.
 */
#include "realtime/compressed/open_realtime_file.h"

#include "library/fileworks.h"
#include "realtime/compressed/single_stream.h"
#include "realtime/compressed/split_files.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace {

enum class Form { sector, single_stream, split };

// Nothing when there is no such file; throws naming it when it is there but no regular file: a
// pipe or a device would block the reader or never end.
std::optional<struct stat> regular_file_status(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    if (!S_ISREG(status.st_mode))
        throw FileStorageException(path + ": не обычный файл (папка, канал или устройство), не открывается");
    return status;
}

bool starts_with_single_stream_header(const std::string& path) {
    // The header is compared together with its trailing zero byte, nine bytes in all; a file
    // shorter than that yields fewer bytes and is not taken for this form.
    static constexpr std::string_view header{"CREGFILE\0", 9};
    std::ifstream file(path, std::ios::binary);
    std::array<char, header.size()> start{};
    file.read(start.data(), start.size());
    return file.gcount() == static_cast<std::streamsize>(header.size()) &&
           std::string_view(start.data(), start.size()) == header;
}

bool is_split_piece(const std::string& path) {
    return std::any_of(k_split_suffixes.begin(), k_split_suffixes.end(), [&](std::string_view suffix) {
        // A name that is nothing but the suffix has no base before it and is not taken for a
        // piece.
        return path.size() > suffix.size() && path.ends_with(suffix);
    });
}

bool is_compressed_name(const std::string& path) {
    const auto extension = lib::lower_extension(path);
    return std::find(k_compressed_suffixes.begin(), k_compressed_suffixes.end(), extension) !=
           k_compressed_suffixes.end();
}

// The form of the file and the path its reader takes; throws for a name that is no regular file.
std::pair<Form, std::string> form_of(const std::string& path) {
    // A piece stands for its whole group, so the reader is given the base name that realtime_name
    // derives rather than the piece itself.
    if (is_split_piece(path))
        return {Form::split, realtime_name(path)};
    const bool exists = regular_file_status(path).has_value();
    // A base name with no file of its own but a ".params" piece beside it is a split group; an
    // existing file of that name is read as itself instead.
    if (!exists && regular_file_status(path + ".params"))
        return {Form::split, path};
    // Only an existing file is checked for the header; a missing path falls through to the sector
    // form, whose open then fails and reports it.
    if (exists && (is_compressed_name(path) || starts_with_single_stream_header(path)))
        return {Form::single_stream, path};
    return {Form::sector, path};
}

// The files the form is read from, each checked to be a regular file.
std::vector<std::string> sources_of(Form form, const std::string& path) {
    if (form != Form::split)
        return {path};
    std::vector<std::string> pieces;
    // Only the pieces that are present are listed, in the order of k_split_suffixes; a piece that
    // exists but is no regular file throws here.
    for (const auto suffix : k_split_suffixes) {
        if (regular_file_status(path + std::string(suffix)))
            pieces.push_back(path + std::string(suffix));
    }
    return pieces;
}

// False for a sector file of 0 bytes: a file without data.
bool read_form(FileStorage& storage, Form form, const std::string& path) {
    switch (form) {
    case Form::split:
        load_split_files(storage, path);
        return true;
    case Form::single_stream:
        load_compressed_file(storage, path);
        return true;
    case Form::sector:
        // A zero-byte file is marked as sector format and reported as holding nothing, so the
        // caller returns it as an empty file instead of letting storage.open fail on it.
        if (const auto status = regular_file_status(path); status && status->st_size == 0) {
            storage.sector_format = true;
            return false;
        }
        if (!storage.open(path))
            throw FileStorageException("файл старого формата станции не читается");
        return true;
    }
    return true;
}

bool holds_nothing(const FileStorage& storage) {
    return storage.param_count() == 0 && storage.record_count() == 0 && storage.text_values.count() == 0;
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
    return record.time;
}

IndexKind index_kind_of(const std::string& path) {
    const auto kind = realtime_kind_of_any_form(path);
    return kind ? kind->index : IndexKind::time;
}

OpenedFile open_realtime_file(const std::string& path) {
    // The index kind comes from the name alone, so it is known before any byte is read.
    OpenedFile opened{std::make_unique<FileStorage>(), index_kind_of(path), {}, {}};
    FileStorage& storage = *opened.storage;
    storage.use_large_pages();
    std::string stopped;
    try {
        const auto [form, reader_path] = form_of(path);
        opened.sources = sources_of(form, reader_path);
        if (!read_form(storage, form, reader_path))
            return opened;
    } catch (const std::exception& error) {
        stopped = error.what();
        // The path is put in front of the message unless the message already starts with it, as
        // the messages of regular_file_status do.
        if (holds_nothing(storage))
            throw FileStorageException(stopped.starts_with(path) ? stopped : path + ": " + stopped);
    }
    opened.warnings = storage.messages();
    // An empty storage with reader warnings counts as unreadable; an empty storage with no
    // warnings is returned as a file without data.
    if (holds_nothing(storage) && !opened.warnings.empty())
        throw FileStorageException(path + ": ничего не прочитано. " + opened.warnings.front());
    // How much of a damaged sector file was recovered: what the damage left readable, and what not.
    if (const auto& read = storage.last_read(); read.bytes_passed_over > 0)
        opened.warnings.push_back("Прочитано записей: " + std::to_string(read.records) +
                                  ", пропущено повреждённых байт: " + std::to_string(read.bytes_passed_over));
    // Set only when the catch above kept what was read before the error.
    if (!stopped.empty())
        opened.warnings.push_back("Чтение прервано (" + stopped +
                                  "); показано то, что прочитано до этого места");
    return opened;
}
