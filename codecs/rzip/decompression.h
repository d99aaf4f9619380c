#pragma once

// Reader of an rzip package ("*.zreg"): a 2-byte header (the divisor of old-format samples) and
// then entries, each a file compressed on its own with zlib, inflated one after another and handed
// to the caller's entry sink (FolderWriter writes them into a folder). Entries named "*.newcompr1"
// carry a realtime file in its compressed single-stream form; entries of kind 1 are old-format
// files. docs/formats/rzip.md describes the layout.
//
// Entry names are Windows-1251 and become UTF-8 file names. A name that would leave a folder
// (empty, ".", "..", or holding '/', '\' or NUL, also once its ".newcompr1" suffix is removed) is
// never handed on: the entry is skipped and a warning text naming it is added to warnings(), for
// the extraction job's report.

#include "codecs/rzip/entry.h"
#include "codecs/rzip/package_stream.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rzip {

inline constexpr std::int32_t k_max_unpacked_length = 100000000;

class Decompression {
public:
    // Opens the package and reads its header. Never throws: a package that cannot be opened holds
    // no entries.
    explicit Decompression(std::string package_path);
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;

    // Unpacks every entry and hands each to the sink, in package order. Throws rzip::Exception
    // for a damaged package, lib::dll::Exception when zlib cannot be bound, and what the sink
    // throws. Entries handed on before the failure stay where the sink put them.
    void extract_all_files(EntrySink& sink);

    // Unpacks the next entry and hands it to the sink; false at the end of the package (also when
    // the entry's kind, name length or name is cut off).
    bool extract_next_file(EntrySink& sink);

    // Reads packed_length bytes of zlib data and inflates them (unpacked_length bytes at most,
    // checked by the caller to be 0..k_max_unpacked_length) into entry.bytes, which then hold only
    // the bytes really inflated.
    void extract_simple_file(Entry& entry, std::int32_t packed_length, std::int32_t unpacked_length);

    std::int32_t scale_divisor() const { return divisor; }
    const std::string& path() const { return package; }

    // Called before each entry is unpacked, with the length it claims to unpack to; whatever it throws
    // stops the extraction (the job bounds what one package may unpack to this way).
    void set_entry_check(std::function<void(std::uint64_t unpacked_length)> check) {
        entry_check = std::move(check);
    }

    // One text per skipped entry, in package order.
    const std::vector<std::string>& warnings() const { return skipped; }

private:
    // Throws unless the length fits in what is left of the package and under the cap.
    void check_packed_length(std::int32_t packed_length) const;

    std::string package;
    PackageStream stream;
    std::int32_t divisor = 0;
    std::vector<char> packed;   // reused from entry to entry
    std::vector<char> unpacked; // reused from entry to entry
    std::vector<std::string> skipped;
    std::function<void(std::uint64_t)> entry_check;
};

} // namespace rzip
