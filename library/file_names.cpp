/*
 * Makes package file names usable: control characters become '_', and an overlong name is cut to
 * fit. A cut name keeps its start and a short extension, with a hash of the whole name placed
 * between them. The cut never splits a UTF-8 character.
 */
#include "library/file_names.h"

#include <cstdint>
#include <cstdio>

namespace lib {

namespace {

// An extension longer than this is part of the name, cut like the rest.
constexpr std::size_t k_longest_extension = 32;

// FNV-1a, 32 bits.
std::uint32_t name_hash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

bool continues_a_character(char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string without_control_characters(std::string name) {
    for (char& c : name)
        if ((static_cast<unsigned char>(c) < 0x20) || c == 0x7F)
            c = '_';
    return name;
}

std::string fitting_file_name(std::string_view name) {
    if (name.size() <= k_longest_file_name)
        return std::string(name);
    const auto dot = name.find_last_of('.');
    // The extension counts only when its dot lies within 32 bytes of the end.
    const auto extension = dot != std::string_view::npos && name.size() - dot <= k_longest_extension
                               ? name.substr(dot)
                               : std::string_view();
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(name_hash(name)));
    // For a 300-byte name ending in ".las": 255 − 4 − 9 = 242 bytes of the start are kept.
    auto start_size = k_longest_file_name - extension.size() - std::string_view(mark).size();
    // name[start_size] is the first byte dropped; while it continues a character, the cut moves
    // back to that character's first byte.
    while (start_size > 0 && continues_a_character(name[start_size]))
        --start_size;
    return std::string(name.substr(0, start_size)) + mark + std::string(extension);
}

} // namespace lib
