// The browser model: the area and well tree, a well's file list, the packed-file list and the grid
// colours, on real folders.

#include "app/browser_model.h"
#include "library/time_works.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

std::vector<std::string> captions(const TREE_NODE& node) {
    std::vector<std::string> result;
    for (const auto& child : node.children)
        result.push_back(child->caption);
    // Only direct children are collected, so each tree level is checked on its own.
    std::sort(result.begin(), result.end()); // children come in the file system's order
    return result;
}

// A level-2 node on the temporary folder makes list_well_files treat that folder as a well; no
// test here checks the caption.
TREE_NODE well_node(const TempFolder& root) {
    return TREE_NODE(2, root.path(), "Скважина W");
}

} // namespace

// The data folder holds one real area with two wells, a hidden folder and a loose file at its top,
// and a file plus a nested folder inside W1; only the area and its two wells may appear.
TEST(BrowserTree, AreasHoldWellsAndNothingElseIsShown) {
    TempFolder data;
    data.make_folder("A/W1/nested");
    data.make_folder("A/W2");
    data.make_folder(".hidden_area");
    data.write("x.zreg");
    data.write("A/W1/1.realtim");

    TREE_NODE root(0, data.path(), "Все данные");
    // populate reads the folders below the node, so the tree is empty until it is called.
    root.populate();
    // ASSERT rather than EXPECT, because the next line indexes children[0].
    ASSERT_EQ(captions(root), std::vector<std::string>{"Площадь A"});
    const auto& area = *root.children[0];
    EXPECT_EQ(area.level, 1);
    // The child's path is the parent's path plus the folder name and a trailing slash.
    EXPECT_EQ(area.path, data.path() + "A/");
    EXPECT_EQ(captions(area), (std::vector<std::string>{"Скважина W1", "Скважина W2"}));
    for (const auto& well : area.children) {
        EXPECT_EQ(well->level, 2);
        EXPECT_TRUE(well->children.empty()) << "a folder below a well is not shown";
    }
}

TEST(BrowserTree, MissingDataFolderGivesARootWithoutChildren) {
    TempFolder data;
    // populate on a folder that does not exist leaves the root with no children instead of
    // failing.
    TREE_NODE root(0, data.path() + "missing/", "Все данные");
    root.populate();
    EXPECT_TRUE(root.children.empty());
}

// Four files and one folder go in; the folder "7.sub" is not listed even though its name starts
// with a number.
TEST(WellFiles, SortedByTripNumberWithTheirKinds) {
    TempFolder well;
    for (const char* name : {"12.realtim", "3.REALDEP", "notes.txt", "5.zreg"})
        well.write(name);
    well.make_folder("7.sub");

    // A stale entry is put in first to show that list_well_files replaces the list rather than
    // appending to it.
    std::vector<PORE_FILES> files{{"stale", "", 1}};
    list_well_files(well_node(well), files);
    ASSERT_EQ(files.size(), 4u);
    // Files without a trip number (-1) come first, then trips in numeric order, so 12 follows 5
    // even though "12" sorts before "3" as text; "REALDEP" is matched in any letter case, and
    // "zreg" has no kind text.
    const std::vector<std::tuple<std::string, std::int32_t, std::string>> expected = {
        {"notes.txt", -1, "Текстовый файл"},
        {"3.REALDEP", 3, "Глубинный файл"},
        {"5.zreg", 5, ""},
        {"12.realtim", 12, "Временной файл"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(files[i].file_name, std::get<0>(expected[i]));
        EXPECT_EQ(files[i].trip_number, std::get<1>(expected[i]));
        EXPECT_EQ(files[i].remark, std::get<2>(expected[i]));
    }
    // A missing trip number is shown as " ---"; numbers get a leading space, for example 12 gives
    // " 12".
    EXPECT_EQ(trip_cell_text(files[0].trip_number), " ---");
    EXPECT_EQ(trip_cell_text(files[3].trip_number), " 12");
}

TEST(WellFiles, NumberFromTheFirstDotKindFromTheLast) {
    // The number is the text before the first dot and must be all digits ("12a" gives -1,
    // ".hidden.txt" has nothing before its dot); the kind comes from the last extension in any
    // case ("4.part.dep" is a depth file, "8.LDP" matches "ldp"); "las" and no extension give no
    // kind.
    const std::vector<std::tuple<std::string, std::int32_t, std::string>> cases = {
        {"7.reallag", 7, "Файл с испр.глуб."},
        {"7.rac", 7, "Данные по рейсу"},
        {"12a.tim", -1, "Временной файл"},
        {"4.part.dep", 4, "Глубинный файл"},
        {"8.LDP", 8, "Файл с испр.глуб."},
        {"9.ini", 9, "Настройки скважины"},
        {"params.nbl", -1, "Перечень параметров"},
        {"noextension", -1, ""},
        {".hidden.txt", -1, "Текстовый файл"},
        {"7.rem", 7, "Примечания"},
        {"TemporaryFileData.BIN", -1, "Двоичный файл"},
        {"7.las", 7, ""},
    };
    for (const auto& [name, number, kind] : cases) {
        SCOPED_TRACE(name);
        // A fresh folder for each case keeps the listing to exactly one file.
        TempFolder well;
        well.write(name);
        std::vector<PORE_FILES> files;
        list_well_files(well_node(well), files);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].trip_number, number);
        EXPECT_EQ(files[0].remark, kind);
    }
}

// What the program leaves in a well for a moment (a file being replaced, an append's journal, a link
// being copied) is not a file of the well; a user's own hidden file is.
TEST(WellFiles, TheProgramsOwnHiddenFilesAreNotListed) {
    TempFolder well;
    // Four hidden names follow the program's own temporary patterns and must be dropped;
    // ".hidden.txt" has no such pattern and stays.
    for (const char* name : {".12.realtim.Ab3dE6gH", ".12.realtim.journal", ".link-to-file.link42-0",
                             ".talvex2-work", ".hidden.txt", "12.realtim"})
        well.write(name);
    std::vector<PORE_FILES> files;
    list_well_files(well_node(well), files);
    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(file.file_name);
    // Sorting makes the check about which names are listed, not about their order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.txt", "12.realtim"}));
}

// For levels 0 and 1 the list is emptied, stale entry included, even though the folder holds a
// file that would be listed for a well.
TEST(WellFiles, RootAndAreasHaveNoFileList) {
    TempFolder data;
    data.write("1.realtim");
    for (std::int32_t level : {0, 1}) {
        std::vector<PORE_FILES> files{{"stale", "", 1}};
        list_well_files(TREE_NODE(level, data.path(), ""), files);
        EXPECT_TRUE(files.empty()) << "level " << level;
    }
}

TEST(GridColours, RowsOfOneTripShareAColourAndConsecutiveTripsAlternate) {
    // row_colour keeps state between calls: each expected colour depends on the rows before it, so
    // the cases must run in this order in a single pass; the blank cell keeps the colour of the "
    // ---" row before it, and the trip after them changes colour again.
    const std::vector<std::pair<std::string, RowColour>> cases = {
        {" 3", RowColour::window},      {" 3", RowColour::window},  {" 4", RowColour::pale_green},
        {" ---", RowColour::pale_cyan}, {"", RowColour::pale_cyan}, {" 0", RowColour::pale_green},
    };
    for (const auto& [cell, colour] : cases)
        EXPECT_EQ(row_colour(cell), colour) << '"' << cell << '"';
}

// The column holds the short age, which a narrow pane shows whole; the full time is in the tooltip.
TEST(WellFreshnessMarks, ShortAgeFullTimeInTheTooltipAndQuietAfterTheSetTime) {
    // A fixed moment in seconds; every tooltip shows it in full, whatever the current time.
    const auto at = lib::to_seconds(2026, 12, 13, 0, 5, 30);
    struct Case {
        std::optional<std::uint32_t> newest;
        std::uint32_t now;
        const char* text;
        const char* tooltip;
        bool quiet;
    };
    // 7200 s is the last age that is not quiet and 7201 s is the first that is; past a day the
    // text moves to days and hours; a negative age reads as now and is not quiet; no record at all
    // gives an empty tooltip and is quiet.
    const Case cases[] = {
        {at, at + 600, "10 мин", "13.12.2026 00:05:30", false},
        {at, at + 7200, "2 ч 00 мин", "13.12.2026 00:05:30", false},
        {at, at + 7201, "2 ч 00 мин", "13.12.2026 00:05:30", true},
        {at, at + 3 * 86400, "3 сут 0 ч", "13.12.2026 00:05:30", true},
        {at, at - 60, "сейчас", "13.12.2026 00:05:30", false}, // a station clock ahead of ours
        {std::nullopt, at, "нет записей", "", true},
    };
    for (const auto& [newest, now, text, tooltip, quiet] : cases) {
        // 120 is the set time in minutes, so ages up to 120 × 60 = 7200 s stay marked.
        const auto mark = well_freshness_mark(newest, now, 120);
        EXPECT_EQ(mark.text, text);
        EXPECT_EQ(mark.tooltip, tooltip) << text;
        EXPECT_EQ(mark.quiet, quiet) << text;
    }
}

// Areas and wells as people count them, whatever order the file system lists them in.
TEST(BrowserTree, AreasAndWellsInNaturalOrder) {
    TempFolder data;
    // Creating a well folder also creates its area folder, so two areas with one and seven wells
    // come out of this list.
    for (const char* well :
         {"Area 10/1", "Area 9/15", "Area 9/7", "Area 9/12", "Area 9/ж", "Area 9/Б", "Area 9/ё", "Area 9/а"})
        data.make_folder(well);
    TREE_NODE root(0, data.path(), "Все данные");
    root.populate();
    std::vector<std::string> areas;
    for (const auto& area : root.children)
        areas.push_back(area->caption);
    // Numbers inside names compare as numbers, so "Area 9" comes before "Area 10".
    EXPECT_EQ(areas, (std::vector<std::string>{"Площадь Area 9", "Площадь Area 10"}));
    std::vector<std::string> wells;
    for (const auto& well : root.children[0]->children)
        wells.push_back(well->caption);
    // Numbered wells come first in numeric order (7, 12, 15), then lettered ones with letter case
    // ignored and "ё" placed between "Б" and "ж".
    EXPECT_EQ(wells, (std::vector<std::string>{"Скважина 7", "Скважина 12", "Скважина 15", "Скважина а",
                                               "Скважина Б", "Скважина ё", "Скважина ж"}));
}

// The grid's order by trip stays; the files of one trip come in natural order.
TEST(WellFiles, FilesOfOneTripInNaturalOrder) {
    TempFolder well;
    // Three files share trip 3, two have no trip, and each pair differs only by a number inside
    // the name.
    for (const char* name :
         {"3.part10.dep", "3.part9.dep", "3.part2.dep", "notes 10.txt", "notes 9.txt", "2.realtim"})
        well.write(name);
    std::vector<PORE_FILES> files;
    list_well_files(well_node(well), files);
    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(file.file_name);
    // Files without a trip come first and the trips keep their order; inside each group "9" comes
    // before "10" and "part2" before "part9".
    EXPECT_EQ(names, (std::vector<std::string>{"notes 9.txt", "notes 10.txt", "2.realtim", "3.part2.dep",
                                               "3.part9.dep", "3.part10.dep"}));
}

// Packages of one kind by number; folders named by a date in date order, before the other folders.
TEST(PackedFiles, EachKindAndTheFoldersInNaturalOrder) {
    TempFolder input;
    // The zreg numbers and rar numbers are mixed so that text order and number order differ (for
    // example "7" and "100").
    for (const char* name : {"23.zreg", "21.zreg", "24.zreg", "22.zreg", "7.zreg", "100.rar", "20.rar"})
        input.write(name);
    for (const char* folder :
         {"02.01.2026", "2025-12-31", "10.12.2025", "2026-01-03", "station 10", "station 9"})
        input.make_folder(folder);
    std::vector<std::string> names;
    for (const auto& item : packed_files(input.path()))
        names.push_back(item.name);
    // zreg packages come before rar ones; date folders run from 10.12.2025 to 2026-01-03 across
    // both formats; other folders follow in natural order.
    EXPECT_EQ(names, (std::vector<std::string>{"7.zreg", "21.zreg", "22.zreg", "23.zreg", "24.zreg", "20.rar",
                                               "100.rar", "10.12.2025", "2025-12-31", "02.01.2026",
                                               "2026-01-03", "station 9", "station 10"}));
}

TEST(PackedFiles, ZregFirstThenRarSevenZipCompressedAndFolders) {
    TempFolder input;
    // ".h.zreg" is hidden and "notes.txt" is not a package, so only five of these seven files are
    // listed.
    for (const char* name : {"a.compr_rt", "b.7z_reg", "c.rar", "d.zreg", "E.ZREG", "notes.txt", ".h.zreg"})
        input.write(name);
    input.make_folder("0-folder");
    // A folder named like a package inside "deeper" is not listed; only "deeper" itself is.
    input.make_folder("deeper/x.zreg");

    const auto items = packed_files(input.path());
    std::vector<std::string> names;
    for (const auto& item : items)
        names.push_back(item.name);
    // Five packages and two folders; the hidden file, the text file and anything below the top
    // level are missing.
    ASSERT_EQ(names.size(), 7u);
    std::sort(names.begin(), names.begin() + 2); // the order within one kind is the file system's
    // The two folders are sorted here as well so the check does not depend on which of them is
    // listed first.
    std::sort(names.begin() + 5, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"E.ZREG", "d.zreg", "c.rar", "b.7z_reg", "a.compr_rt",
                                               "0-folder", "deeper"}));
    // Only zreg and rar items take the package picture; 7z_reg, compr_rt and folders do not.
    const std::vector<bool> package_picture = {true, true, true, false, false, false, false};
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].zreg_or_rar, package_picture[i]) << items[i].name;
}
