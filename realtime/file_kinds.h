#pragma once

// The kinds of realtime data files, told by the extension of their names, and what their records
// are ordered along. The one table every part of the system asks: the reader, the exporter, the
// viewer, the desktop's opener and the browser of unpacked data.
//
// A kind's file may also come in a compressed form ("X.realdep.compr1", "X.realdep.newcompr1") or
// as split column files ("X.realdep.params", "X.realdep.values", ...); such a name stands for the
// realtime file it holds.

#include <array>
#include <optional>
#include <string>
#include <string_view>

// What the records are ordered along on a log.
enum class IndexKind {
    time,      // record time
    depth,     // bottom-hole depth
    lag_depth, // lag-corrected depth
};

struct RealtimeFileKind {
    std::string_view extension; // lower case, with its dot
    IndexKind index;
    // True for the sector files; false for the older 145-byte record files, which are kept and
    // merged but never parsed.
    bool sector_file;
    // True for the kinds packages carry, which the extraction job merges into the well's files;
    // ".rtm" files never come in packages.
    bool in_packages;
};

inline constexpr std::array<RealtimeFileKind, 7> k_realtime_file_kinds = {{
    {".realtim", IndexKind::time, true, true},
    {".rtm", IndexKind::time, true, false},
    {".realdep", IndexKind::depth, true, true},
    {".reallag", IndexKind::lag_depth, true, true},
    {".tim", IndexKind::time, false, true},
    {".dep", IndexKind::depth, false, true},
    {".ldp", IndexKind::lag_depth, false, true},
}};

// The endings of the compressed single-stream form of a realtime file: as 7-Zip packages carry it
// and as rzip packages carry it.
inline constexpr std::string_view k_compr1_suffix = ".compr1";
inline constexpr std::array<std::string_view, 2> k_compressed_suffixes = {k_compr1_suffix, ".newcompr1"};

// The pieces of the split column files of a realtime file B: "B.params", "B.values", ...
inline constexpr std::array<std::string_view, 8> k_split_suffixes = {
    ".params", ".values", ".text", ".time", ".depth_z", ".depth_cur", ".lag_depth", ".operation"};

// The kind of the file by the extension of its name (any letter case); nothing for other files.
std::optional<RealtimeFileKind> realtime_file_kind(std::string_view path);

// Whether the name is a sector file's (".realtim", ".rtm", ".realdep", ".reallag"), in any letter case.
bool is_sector_file_name(std::string_view path);

// The name of the realtime file that a compressed form or a split piece stands for ("X.realdep" for
// "X.realdep.newcompr1" and for "X.realdep.values"); other names unchanged.
std::string realtime_name(std::string_view path);

// The name patterns of every realtime file the system reads, for a file chooser:
// "*.realtim *.rtm ... *.compr1 *.newcompr1 *.params".
std::string readable_realtime_patterns();

// The kind of the realtime file the name stands for, in any of its forms.
std::optional<RealtimeFileKind> realtime_kind_of_any_form(std::string_view path);
