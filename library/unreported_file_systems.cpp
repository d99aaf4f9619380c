#include "library/unreported_file_systems.h"

#include <array>
#include <sys/statfs.h>
#include <utility>

namespace lib {

namespace {

// statfs's f_type of the file systems whose events miss what other computers write.
constexpr std::array<std::pair<unsigned long, std::string_view>, 15> k_unreported{{
    {0xFF534D42, "CIFS/SMB"},
    {0xFE534D42, "SMB2"},
    {0x517B, "SMB"},
    {0x6969, "NFS"},
    {0x65735546, "FUSE"},
    {0x00C36400, "Ceph"},
    {0x01021997, "9P"},
    {0x5346414F, "AFS"},
    {0x6B414653, "AFS"},
    {0x73757245, "Coda"},
    {0x564C, "NCP"},
    {0x01161970, "GFS2"},
    {0x7461636F, "OCFS2"},
    {0x0BD00BD0, "Lustre"},
    {0x786F4256, "VirtualBox shared folder"},
}};

} // namespace

std::optional<std::string_view> unreported_file_system(long type) {
    for (const auto& [magic, name] : k_unreported)
        if (static_cast<unsigned long>(type) == magic)
            return name;
    return std::nullopt;
}

std::optional<std::string_view> unreported_file_system_of(const std::string& folder) {
    struct statfs info {};
    if (statfs(folder.empty() ? "." : folder.c_str(), &info) != 0)
        return std::nullopt;
    return unreported_file_system(static_cast<long>(info.f_type));
}

} // namespace lib
