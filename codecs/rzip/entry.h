#pragma once

// One entry of an rzip package as the reader hands it on, and the sink its caller supplies to
// decide what becomes of each. The reader knows the container; what an entry's content means (a
// file to write, a realtime file to decode) is the business of the sink.

#include <string>
#include <string_view>
#include <vector>

namespace rzip {

// The suffix of an entry that holds a realtime file in compressed single-stream form.
inline constexpr std::string_view k_newcompr1_suffix = ".newcompr1";

enum class EntryKind {
    plain,      // a file to write as it is
    old_format, // kind byte 1: an old station file in packed form, to expand into 145-byte records
    newcompr1,  // a name ending ".newcompr1" (whatever the kind byte): a realtime file in the
                // compressed single-stream form
};

struct Entry {
    // The UTF-8 file name, safe to use inside a folder; a newcompr1 entry's still carries its
    // suffix, and is safe without it too.
    std::string name;
    EntryKind kind = EntryKind::plain;
    // Exactly the inflated bytes. The sink may take them; the reader then starts a new buffer.
    std::vector<char> bytes;
};

class EntrySink {
public:
    virtual ~EntrySink() = default;
    // Takes one entry, in package order. What it throws ends the unpacking.
    virtual void take(Entry& entry) = 0;
};

} // namespace rzip
