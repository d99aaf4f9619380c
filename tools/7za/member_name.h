#pragma once

#include <optional>
#include <string>
#include <string_view>

// The file name a member is extracted under: its stored folders are dropped, whether written with
// '/' or, as Windows archivers do, with '\'. Names that would not be a plain file of the output
// folder (empty, ".", "..") give nothing, and so do names holding a NUL byte, which the file system
// would cut short there (two members "report.txt\0.exe" and "report.txt\0.bak" would both become
// "report.txt"). Control characters are replaced and a name too long for a folder entry is
// shortened, as lib::fitting_file_name does.
std::optional<std::string> member_file_name(std::string_view stored_name);
