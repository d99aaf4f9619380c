#pragma once

// The model behind the browser of unpacked data: the tree of areas and wells that the extraction job
// files under the data folder ("<to_path><area>/<well>/"), the file list of one well with the trip
// number and kind of each file, and the order and colours in which the main window shows them.
// Plain C++ on the file finder, so the rules are tested without a window.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One item of the tree: level 0 the root (all data), 1 an area, 2 a well. The window ties its tree
// item to the record; the record owns the records of its children.
struct TREE_NODE {
    TREE_NODE(std::int32_t level, std::string path, std::string caption);

    // Adds the folders below this node as children, recursively down to the wells: a folder of the
    // data folder is an area ("Площадь <name>"), a folder of an area a well ("Скважина <name>").
    // Deeper folders, files and hidden folders are not shown; children come in natural order
    // (sort_naturally). Does nothing for a well.
    void populate();

    std::int32_t level;
    std::string path;    // the item's folder, ending with '/'
    std::string caption; // the item's text in the tree
    std::vector<std::unique_ptr<TREE_NODE>> children;
};

// One file of a well's folder.
struct PORE_FILES {
    std::string file_name;         // without folder
    std::string remark;            // the kind of the file; empty when its extension is not known
    std::int32_t trip_number = -1; // the number before the first dot of the name; -1 when none
};

// The kind of a file by its last extension, in any letter case ("Временной файл" for ".realtim").
std::string file_kind(std::string_view file_name);

// The plain and hidden files of a well's folder, sorted by trip number (files without one first),
// the files of one trip in natural order.
// Empty for the root and for areas, and when the folder cannot be read.
void list_well_files(const TREE_NODE& node, std::vector<PORE_FILES>& files);

// The grid's text of column 0 for a trip number: " 12", or " ---" when there is none.
std::string trip_cell_text(std::int32_t trip_number);

// The background of a grid row, chosen by the trip number in its column 0: rows of one trip share
// a colour and consecutive trips alternate; a row without a number stands apart.
enum class RowColour { window, pale_green, pale_cyan, quiet_well };
RowColour row_colour(std::string_view trip_cell);

// How fresh a well's data is, as its tree item shows it after the well's name: how long ago its
// newest record was, in the short form of talvex2-unpack --wells ("10 мин"), with the full time of
// that record in the tooltip ("13.12.2026 00:05:30"); or that it holds none. A quiet well's item and
// the rows of its files take the colour RowColour::quiet_well.
struct WellFreshnessMark {
    std::string text;
    std::string tooltip;
    bool quiet = false;
};
WellFreshnessMark well_freshness_mark(std::optional<std::uint32_t> newest, std::uint32_t now,
                                      std::uint32_t quiet_minutes);

// One entry of the packed-file list of the input folder.
struct PackedItem {
    std::string name;         // without folder
    bool zreg_or_rar = false; // shown with the package picture; 7-Zip packages and folders with the other
};

// The packages directly in the input folder (a prefix ending with '/', or empty for the current
// folder): the files of each package kind in the order of k_package_kinds (".zreg", ".rar",
// ".7z_reg", ".compr_rt"), then the sub-folders; each kind and the sub-folders in natural order.
std::vector<PackedItem> packed_files(const std::string& from_path);
