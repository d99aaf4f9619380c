/*
 * Reduces a stored member path to the file name it is extracted under, and gives nothing for names
 * that are not a plain entry of the output folder.
 */
#include "tools/7za/member_name.h"

#include "library/file_names.h"

std::optional<std::string> member_file_name(std::string_view stored_name) {
    const auto last_separator = stored_name.find_last_of("/\\");
    const auto name =
        last_separator == std::string_view::npos ? stored_name : stored_name.substr(last_separator + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    return lib::fitting_file_name(lib::without_control_characters(std::string(name)));
}
