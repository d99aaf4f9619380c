#pragma once

// The lookup of a table of file kinds told by the extension of their names (realtime files,
// packages): each entry has an `extension`, lower case, with its dot.

#include "library/fileworks.h"

#include <optional>
#include <string_view>

namespace lib {

// The entry for the extension of the path (any letter case); nothing when no entry has it.
template <typename Table>
std::optional<typename Table::value_type> kind_by_extension(const Table& kinds, std::string_view path) {
    const auto extension = lower_extension(path);
    for (const auto& kind : kinds) {
        if (extension == kind.extension)
            return kind;
    }
    return std::nullopt;
}

} // namespace lib
