#include "export/well_location.h"

#include <filesystem>

namespace {

// A trailing separator leaves no filename, so the parent is taken instead: "/d/" and "/d" then
// compare equal.
std::filesystem::path canonical_folder(const std::string& path, std::error_code& error) {
    auto folder = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return folder.has_filename() ? folder : folder.parent_path();
}

} // namespace

std::optional<WellLocation> well_location(const std::string& file, const std::string& data_folder) {
    if (data_folder.empty())
        return std::nullopt;
    std::error_code error;
    const auto well_folder = canonical_folder(file, error).parent_path();
    const auto area_folder = well_folder.parent_path();
    const auto data = canonical_folder(data_folder, error);
    // E.g. data "/d" and file "/d/A/W/f" give area A and well W; any path error gives nothing.
    if (error || area_folder.parent_path() != data || area_folder == data || well_folder == area_folder)
        return std::nullopt;
    return WellLocation{area_folder.filename().string(), well_folder.filename().string()};
}
