#pragma once

// File names as they arrive in packages, made fit for the file system: a name longer than a folder
// entry may hold is shortened, and control characters (a new line, an escape sequence) are replaced,
// so that a package never fails on a name nor puts such characters into the data folder.

#include <string>
#include <string_view>

namespace lib {

// The longest name, in bytes, a folder entry may hold.
inline constexpr std::size_t k_longest_file_name = 255;

// The UTF-8 name with every control character (below 0x20, and 0x7F) replaced by '_'.
std::string without_control_characters(std::string name);

// The UTF-8 name when it fits a folder entry; otherwise its start, cut between characters, then '~'
// and eight hexadecimal digits of a hash of the whole name, so that two long names that share their
// start stay apart, then its extension (the text from its last dot, when short) kept as it was.
std::string fitting_file_name(std::string_view name);

} // namespace lib
