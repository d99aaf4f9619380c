#pragma once

// Copying regular files: the one copy the pipeline (package files into a well's folder, a damaged
// package kept aside) and the desktop's file commands share. A copy keeps the source's permissions
// and last-write time and replaces its target through a DurableFile, so neither a failure, a cancel
// nor a crash leaves a half-written file under the target's name. A symbolic link is never followed,
// and a named pipe is refused at once rather than waited on.

#include "library/durable_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lib {

// Called after each piece of a copy is written (a piece is 1 MiB or the rest of the file), with the
// bytes copied so far; false stops the copy.
using GoOnCopying = std::function<bool(std::uintmax_t copied)>;

// Copies the regular file source to target; the kernel moves the bytes where the file systems allow
// (copy_file_range, or copy_range in its place), else they are read and written. Returns false when
// go_on stopped it; the target is then as it was. Throws std::runtime_error naming the file when the
// copy cannot be made.
bool copy_regular_file(const std::string& source, const std::string& target, const GoOnCopying& go_on = {},
                       const CopyRange& copy_range = {});

// copy_regular_file without a stop and without throwing: false when nothing was copied; then
// *reason, when given, says why, naming the file.
bool copy_file(const std::string& source, const std::string& target, std::string* reason = nullptr);

enum class ExistingFiles { replace, keep };

// Copies every regular file of source_folder matching the mask into target_folder (both ending with
// '/'), replacing files of the same name or, with ExistingFiles::keep, leaving them and copying only
// the files target_folder lacks; anything else (a folder, a link, a pipe) is passed over. Returns why
// each file that could not be copied was not, naming it.
[[nodiscard]] std::vector<std::string> copy_files_by_mask(std::string_view source_folder,
                                                          std::string_view target_folder,
                                                          std::string_view mask,
                                                          ExistingFiles existing = ExistingFiles::replace);

} // namespace lib
