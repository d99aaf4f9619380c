/*
 * Finds a realtime file's kind through the shared extension table and maps compressed or
 * split-piece names back to the realtime name they stand for. realtime_kind_of_any_form chains the
 * two lookups. readable_realtime_patterns builds a file-chooser pattern list from the same tables.
 */
#include "realtime/file_kinds.h"

#include "library/fileworks.h"
#include "library/kind_by_extension.h"

std::optional<RealtimeFileKind> realtime_file_kind(std::string_view path) {
    return lib::kind_by_extension(k_realtime_file_kinds, path);
}

bool is_sector_file_name(std::string_view path) {
    const auto kind = realtime_file_kind(path);
    return kind && kind->sector_file;
}

std::string realtime_name(std::string_view path) {
    const auto extension = lib::lower_extension(path);
    for (const auto suffix : k_compressed_suffixes) {
        // Compressed suffixes are compared against the lower-cased extension, so
        // "X.realdep.NEWCOMPR1" also gives "X.realdep".
        if (extension == suffix)
            return std::string(path.substr(0, path.size() - suffix.size()));
    }
    // The split reader opens its pieces by these very names, so they are matched as written.
    for (const auto suffix : k_split_suffixes) {
        // The strict size test keeps a name that is nothing but ".params" unchanged.
        if (path.size() > suffix.size() && path.ends_with(suffix))
            return std::string(path.substr(0, path.size() - suffix.size()));
    }
    return std::string(path);
}

std::optional<RealtimeFileKind> realtime_kind_of_any_form(std::string_view path) {
    return realtime_file_kind(realtime_name(path));
}

std::string readable_realtime_patterns() {
    std::string patterns;
    const auto add = [&](std::string_view suffix) {
        // Only the first pattern goes without a leading space.
        patterns += (patterns.empty() ? "*" : " *") + std::string(suffix);
    };
    for (const auto& kind : k_realtime_file_kinds) {
        // Older record kinds are left out because the reader never parses them.
        if (kind.sector_file)
            add(kind.extension);
    }
    for (const auto suffix : k_compressed_suffixes)
        add(suffix);
    add(k_split_suffixes.front()); // a group of split files is opened by its parameter piece
    return patterns;
}
