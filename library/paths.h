#pragma once

// Paths as text: the trailing '/' of a folder, added or taken off; and whether a path is a folder.
// Nothing here throws.
//
// Symbolic links: is_folder follows them, since a program that reads or watches a folder uses it
// through a link as well; is_folder_not_link does not, for the file commands, which copy, remove and
// ask about a link as the link itself and never touch what it points to.

#include <string>
#include <string_view>

namespace lib {

// The path without its trailing '/'s ("/" stays), so that its last name is the folder's own.
std::string without_trailing_slash(std::string path);

// The text without one trailing '/' when it has 3 or more characters; otherwise unchanged ("a/"
// stays, "abc//" gives "abc/").
std::string exclude_trailing_backslash(std::string_view text);

// A folder as the settings keep it: with a trailing '/' appended when it has at least 2 characters
// and lacks one ("" and "D" stay as they are).
std::string with_trailing_slash(std::string folder);

// The path with a '/' appended unless it ends with one already, whatever its length ("" gives "/").
std::string with_slash_appended(std::string path);

// Whether the path names a folder, or a symbolic link that leads to one.
bool is_folder(const std::string& path);

// Whether the path names a folder itself; a symbolic link, to a folder too, is not one.
bool is_folder_not_link(const std::string& path);

} // namespace lib
