#pragma once

// The entry sink that writes a package's entries as files into one folder, each under its name,
// replacing a file of that name. An old-format entry is then expanded into 145-byte records (one of
// fewer than 256 bytes stays as it is). A ".newcompr1" entry is written as it came: decoding it
// takes the realtime model, which a sink of the layers above supplies.

#include "codecs/rzip/entry.h"

#include <cstdint>
#include <span>
#include <string>

namespace rzip {

class Decompression;

class FolderWriter final : public EntrySink {
public:
    // Creates the folder (path ending with '/'; one level): an existing folder is fine, a missing
    // one fails at the first write. The package gives the divisor of old-format samples and its
    // path for messages.
    FolderWriter(std::string folder, const Decompression& package);

    // Throws rzip::Exception naming the file when it cannot be written, and naming the package
    // when an old-format entry with records comes from a package whose scale_divisor is 0.
    void take(Entry& entry) override;

private:
    // Rewrites the old-format file at path, whose bytes are packed, as 145-byte records.
    void expand_old_format_file(const std::string& path, std::span<const char> packed) const;

    std::string folder;
    std::int32_t divisor;
    std::string package;
};

} // namespace rzip
