#pragma once

// The one way a file of this system is replaced: the new content goes to a hidden temporary file in
// the target's folder, ".<name>.talvex2-tmp-<8 random letters>" (a name no other writer can be
// using, marked as this system's own so that no file a user made is ever taken for one), reaches the
// disk, and is renamed over the target; then the folder reaches the disk too. Neither a failure, nor
// a crash, nor a full disk, nor another writer of the same target at the same time leaves a
// half-written file under the target's name: readers see the old file or the whole new one.
// Discarded unless committed.

#include "library/io/file_descriptor.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lib {

// Moves up to size bytes from the current position of the file open at from to that of the file open
// at to inside the kernel, as copy_file_range does (the bytes moved, 0 at the end of from, or -1 with
// errno); empty for copy_file_range itself, a stand-in in tests.
using CopyRange = std::function<ssize_t(int from, int to, std::size_t size)>;

class DurableFile {
public:
    // Makes the temporary file. The result gets mode when given; otherwise the target's permissions
    // when the target exists, else those any newly created file gets. Throws std::runtime_error
    // naming the target when the temporary file cannot be made.
    explicit DurableFile(std::string target, std::optional<mode_t> mode = std::nullopt);
    // Removes the temporary file unless committed.
    ~DurableFile();
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // The temporary file, for writers that open it by name.
    const std::string& temporary() const { return temporary_path; }

    // Appends the bytes. Throws std::runtime_error naming the target when they cannot all be written.
    void write(const void* data, std::size_t size);

    // Appends up to size bytes from the current position of the file open at source, moved by the
    // kernel without passing through this process. Returns what copy_range returns.
    ssize_t copy_from(int source, std::size_t size, const CopyRange& copy_range = {});

    // Flushes the temporary file to the disk, renames it over the target and flushes the folder.
    // Throws std::runtime_error naming the target when any step before the rename fails; the target
    // is then as it was and the temporary file is gone.
    void commit();

private:
    void discard();
    // Starts sending what was written since the last start to the disk, once it is a good deal.
    void send_to_disk(std::size_t size);

    static constexpr std::size_t k_writeback_bytes = 8 << 20;

    std::string target;
    std::string temporary_path;
    io::FileDescriptor descriptor;
    std::size_t written_bytes = 0;
    std::size_t sent_to_disk = 0; // the bytes before this are on their way to the disk
};

// Replaces target with a symbolic link to points_to the same way: the link is made under a
// temporary name beside the target and renamed over it. Throws std::filesystem::filesystem_error
// naming the target, with the system's error, when it cannot be done; the target is then as it was.
void replace_with_link(const std::string& target, const std::string& points_to);

// Removes the temporary files that DurableFiles of the target left behind when their process was
// killed before commit. Call only while holding the lock under which the target is written, so that
// no writer of it is at work. Names without the mark are never touched.
void remove_stale_temporaries(const std::string& target);

// The same for every target of the folder for which of_target is true, given the target's name as
// the temporary name holds it (cut to what a folder entry may hold, with the mark and suffix).
void remove_stale_temporaries_in(const std::string& folder,
                                 const std::function<bool(std::string_view target_name)>& of_target);

} // namespace lib
