/*
 * Answers whether a file system lacks events for remote writes by looking its statfs type number
 * up in one table. A mount-table name is first turned into such a number by a second table and
 * then looked up the same way, so both routes give the same display name. Every number in the
 * second table also appears in the first, and two numbers (the AFS ones) share one name.
 */
#include "library/unreported_file_systems.h"

#include <array>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <utility>

namespace lib {

namespace {

// statfs's f_type of the file systems whose events miss what other computers write; the kernel's
// header names all but three, whose numbers their own modules define.
constexpr unsigned long k_gfs2_magic = 0x01161970;
constexpr unsigned long k_lustre_magic = 0x0BD00BD0;
constexpr unsigned long k_vboxsf_magic = 0x786F4256;
constexpr std::array<std::pair<unsigned long, std::string_view>, 15> k_unreported{{
    {CIFS_SUPER_MAGIC, "CIFS/SMB"},
    {SMB2_SUPER_MAGIC, "SMB2"},
    {SMB_SUPER_MAGIC, "SMB"},
    {NFS_SUPER_MAGIC, "NFS"},
    {FUSE_SUPER_MAGIC, "FUSE"},
    {CEPH_SUPER_MAGIC, "Ceph"},
    {V9FS_MAGIC, "9P"},
    {AFS_SUPER_MAGIC, "AFS"},
    {AFS_FS_MAGIC, "AFS"},
    {CODA_SUPER_MAGIC, "Coda"},
    {NCP_SUPER_MAGIC, "NCP"},
    {k_gfs2_magic, "GFS2"},
    {OCFS2_SUPER_MAGIC, "OCFS2"},
    {k_lustre_magic, "Lustre"},
    {k_vboxsf_magic, "VirtualBox shared folder"},
}};

// The mount table's names of those file systems; a FUSE file system is named "fuse.<its program>".
constexpr std::array<std::pair<std::string_view, unsigned long>, 17> k_mount_types{{
    {"cifs", CIFS_SUPER_MAGIC},
    {"smb3", SMB2_SUPER_MAGIC},
    {"smbfs", SMB_SUPER_MAGIC},
    {"nfs", NFS_SUPER_MAGIC},
    {"nfs4", NFS_SUPER_MAGIC},
    {"fuse", FUSE_SUPER_MAGIC},
    {"fuseblk", FUSE_SUPER_MAGIC},
    {"virtiofs", FUSE_SUPER_MAGIC},
    {"ceph", CEPH_SUPER_MAGIC},
    {"9p", V9FS_MAGIC},
    {"afs", AFS_FS_MAGIC},
    {"coda", CODA_SUPER_MAGIC},
    {"ncpfs", NCP_SUPER_MAGIC},
    {"gfs2", k_gfs2_magic},
    {"ocfs2", OCFS2_SUPER_MAGIC},
    {"lustre", k_lustre_magic},
    {"vboxsf", k_vboxsf_magic},
}};

} // namespace

std::optional<std::string_view> unreported_mount_type(std::string_view type) {
    // Every FUSE program's type, such as "fuse.sshfs", counts as plain FUSE.
    if (type.starts_with("fuse."))
        type = "fuse";
    for (const auto& [name, magic] : k_mount_types)
        if (type == name)
            return unreported_file_system(static_cast<long>(magic));
    return std::nullopt;
}

std::optional<std::string_view> unreported_file_system(long type) {
    for (const auto& [magic, name] : k_unreported)
        if (static_cast<unsigned long>(type) == magic)
            return name;
    return std::nullopt;
}

std::optional<std::string_view> unreported_file_system_of(const std::string& folder) {
    struct statfs info {};
    // An empty folder means the current one; a statfs failure, such as a folder that does not
    // exist, gives nothing.
    if (statfs(folder.empty() ? "." : folder.c_str(), &info) != 0)
        return std::nullopt;
    return unreported_file_system(static_cast<long>(info.f_type));
}

} // namespace lib
