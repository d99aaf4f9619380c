/*
 * Builds what the browser shows from the folders on disk: a tree of areas and wells, a well's file
 * list with kinds and trip numbers, row colours, freshness marks, and the input folder's packages.
 * TREE_NODE::populate recursively adds folder children down to the well level. list_well_files
 * drops the program's own temporary files, then orders the rest first by natural name order and
 * then by trip number. row_colour reads back the text that trip_cell_text produced.
 */
#include "app/browser_model.h"

#include "app/natural_order.h"
#include "library/fileworks.h"
#include "library/strworks.h"
#include "library/time_works.h"
#include "pipeline/package_kinds.h"
#include "pipeline/well_freshness.h"
#include "pipeline/well_side_files.h"
#include "realtime/file_kinds.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <regex>
#include <utility>

namespace {

// The hidden files the program itself leaves in a well folder for a moment or after a crash: a
// file being replaced (".<name>.<8 letters or digits>"), an append's journal (".<name>.journal"), a
// link being copied (".<name>.link<pid>-<n>"), the work-folder marker.
bool is_own_hidden_file(const std::string& name) {
    // regex_match needs the whole name to fit, so ".data.txt.journal" and ".talvex2-work" match,
    // but ".a.b" does not.
    static const std::regex own(R"(\..+\.([A-Za-z0-9]{8}|journal|link[0-9]+-[0-9]+)|\.talvex2-work)");
    return std::regex_match(name, own);
}

} // namespace

TREE_NODE::TREE_NODE(std::int32_t level, std::string path, std::string caption)
    : level(level), path(std::move(path)), caption(std::move(caption)) {}

void TREE_NODE::populate() {
    // Wells get no children, which stops the recursion at level 2.
    if (level >= 2)
        return;
    lib::FileFinder finder;
    finder.find(path + "*.*", lib::fa_directory, false);
    std::vector<std::string> names;
    for (const auto& folder : finder.files())
        names.push_back(folder.name);
    sort_naturally(names);
    const char* prefix = level == 0 ? "Площадь " : "Скважина ";
    for (const auto& name : names) {
        // Paths nest as prefixes: root "/data/" and folder "A" give "/data/A/", shown as "Площадь
        // A".
        children.push_back(std::make_unique<TREE_NODE>(level + 1, path + name + "/", prefix + name));
        children.back()->populate();
    }
}

std::string file_kind(std::string_view file_name) {
    // Realtime names are checked first; only after that is the lower-cased extension looked up
    // among the side files.
    if (const auto realtime = realtime_file_kind(file_name)) {
        switch (realtime->index) {
        case IndexKind::time:
            return "Временной файл";
        case IndexKind::depth:
            return "Глубинный файл";
        case IndexKind::lag_depth:
            return "Файл с испр.глуб.";
        }
    }
    const auto* side_file = well_side_file(lib::lower_extension(file_name));
    return side_file ? std::string(side_file->kind) : std::string();
}

void list_well_files(const TREE_NODE& node, std::vector<PORE_FILES>& files) {
    files.clear();
    if (node.level != 2)
        return;
    std::vector<std::string> names;
    // Hidden files are included here, so the program's own temporaries have to be removed next.
    lib::list_file_names(node.path + "*.*", names, lib::fa_hidden);
    std::erase_if(names, is_own_hidden_file);
    sort_naturally(names); // the order among the files of one trip
    for (auto& name : names) {
        const auto number = lib::number_from_file_name(name);
        auto kind = file_kind(name);
        files.push_back(PORE_FILES{std::move(name), std::move(kind), number});
    }
    // A stable sort keeps the natural order within each trip number, and files numbered -1 come
    // before all others.
    std::stable_sort(files.begin(), files.end(),
                     [](const PORE_FILES& a, const PORE_FILES& b) { return a.trip_number < b.trip_number; });
}

std::string trip_cell_text(std::int32_t trip_number) {
    // Example: 12 gives " 12", and -1 gives " ---".
    return trip_number < 0 ? " ---" : " " + std::to_string(trip_number);
}

RowColour row_colour(std::string_view trip_cell) {
    // The minimum int32 value marks a cell that gives no number.
    constexpr auto not_a_number = std::numeric_limits<std::int32_t>::min();
    const auto number = lib::string_to_int(trip_cell, not_a_number);
    if (number == not_a_number)
        return RowColour::pale_cyan;
    // Odd trips such as 13 and -3 (where -3 % 2 is -1) get the window colour; even trips get pale
    // green.
    return number % 2 != 0 ? RowColour::window : RowColour::pale_green;
}

WellFreshnessMark well_freshness_mark(std::optional<std::uint32_t> newest, std::uint32_t now,
                                      std::uint32_t quiet_minutes) {
    // Quietness is worked out before the missing-record case, so a well with no records can still
    // be quiet.
    const bool quiet = is_quiet(newest, now, quiet_minutes);
    if (!newest)
        return {"нет записей", "", quiet};
    const auto t = lib::split_seconds(*newest);
    char when[32];
    std::snprintf(when, sizeof when, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                  t.minute, t.second);
    // A newest record at or after now is shown as "сейчас".
    return {now > *newest ? age_text(now - *newest) : std::string("сейчас"), when, quiet};
}

std::vector<PackedItem> packed_files(const std::string& from_path) {
    std::vector<PackedItem> items;
    // Each kind and then the folders in natural order.
    const auto add = [&](const std::string& mask, std::int32_t attributes) {
        lib::FileFinder finder;
        finder.find(from_path + mask, attributes, false);
        std::vector<std::string> names;
        for (const auto& file : finder.files())
            names.push_back(file.name);
        sort_naturally(names);
        const bool folders = (attributes & lib::fa_directory) != 0;
        for (auto& name : names) {
            const auto kind = package_kind(name);
            // Only rzip and rar packages get the package picture; folders never do.
            const bool package_picture =
                kind && (kind->opener == PackageOpener::rzip || kind->opener == PackageOpener::rar);
            items.push_back(PackedItem{std::move(name), !folders && package_picture});
        }
    };
    // Each package kind's files are listed together, in the order of k_package_kinds.
    for (const auto& kind : k_package_kinds)
        add(std::string(kind.mask), lib::fa_read_only | lib::fa_archive);
    add("*.*", lib::fa_directory);
    return items;
}
