#pragma once

// What the job makes of the entries of an rzip package ("*.zreg"): the files as the container's
// folder writer writes them, and each ".newcompr1" entry decoded and written as the realtime sector
// file named without the suffix ("a.realtim.newcompr1" becomes "a.realtim"; nothing is written
// under the ".newcompr1" name).

#include "codecs/rzip/decompression.h"

#include <cstdint>
#include <functional>
#include <string>

// Unpacks every entry of the package into the work folder (path ending with '/'; created when
// missing). Throws what the reader throws, and FileStorageException for a ".newcompr1" entry that
// is not that form or a realtime file that cannot be written; the entries unpacked before stay.
// check (when given) is told, before a ".newcompr1" entry's records are made, the bytes of their
// record sectors and the file they are written to; what it throws ends the unpacking.
using WrittenBytesCheck = std::function<void(std::uint64_t bytes, const std::string& file)>;
void unpack_zreg(rzip::Decompression& package, const std::string& work_folder,
                 const WrittenBytesCheck& check = {});
