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
    std::sort(result.begin(), result.end()); // children come in the file system's order
    return result;
}

TREE_NODE well_node(const TempFolder& root) {
    return TREE_NODE(2, root.path(), "Скважина W");
}

} // namespace

TEST(BrowserTree, AreasHoldWellsAndNothingElseIsShown) {
    TempFolder data;
    data.make_folder("A/W1/nested");
    data.make_folder("A/W2");
    data.make_folder(".hidden_area");
    data.write("x.zreg");
    data.write("A/W1/1.realtim");

    TREE_NODE root(0, data.path(), "Все данные");
    root.populate();
    ASSERT_EQ(captions(root), std::vector<std::string>{"Площадь A"});
    const auto& area = *root.children[0];
    EXPECT_EQ(area.level, 1);
    EXPECT_EQ(area.path, data.path() + "A/");
    EXPECT_EQ(captions(area), (std::vector<std::string>{"Скважина W1", "Скважина W2"}));
    for (const auto& well : area.children) {
        EXPECT_EQ(well->level, 2);
        EXPECT_TRUE(well->children.empty()) << "a folder below a well is not shown";
    }
}

TEST(BrowserTree, MissingDataFolderGivesARootWithoutChildren) {
    TempFolder data;
    TREE_NODE root(0, data.path() + "missing/", "Все данные");
    root.populate();
    EXPECT_TRUE(root.children.empty());
}

TEST(WellFiles, SortedByTripNumberWithTheirKinds) {
    TempFolder well;
    for (const char* name : {"12.realtim", "3.REALDEP", "notes.txt", "5.zreg"})
        well.write(name);
    well.make_folder("7.sub");

    std::vector<PORE_FILES> files{{"stale", "", 1}};
    list_well_files(well_node(well), files);
    ASSERT_EQ(files.size(), 4u);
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
    EXPECT_EQ(trip_cell_text(files[0].trip_number), " ---");
    EXPECT_EQ(trip_cell_text(files[3].trip_number), " 12");
}

TEST(WellFiles, NumberFromTheFirstDotKindFromTheLast) {
    const std::vector<std::tuple<std::string, std::int32_t, std::string>> cases = {
        {"7.reallag", 7, "Файл с испр.глуб."},     {"7.rac", 7, "Данные по рейсу"},
        {"12a.tim", -1, "Временной файл"},         {"4.part.dep", 4, "Глубинный файл"},
        {"8.LDP", 8, "Файл с испр.глуб."},         {"9.ini", 9, "Настройки скважины"},
        {"params.nbl", -1, "Перечень параметров"}, {"noextension", -1, ""},
        {".hidden.txt", -1, "Текстовый файл"},
    };
    for (const auto& [name, number, kind] : cases) {
        SCOPED_TRACE(name);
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
    for (const char* name : {".12.realtim.Ab3dE6gH", ".12.realtim.journal", ".link-to-file.link42-0",
                             ".talvex2-work", ".hidden.txt", "12.realtim"})
        well.write(name);
    std::vector<PORE_FILES> files;
    list_well_files(well_node(well), files);
    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(file.file_name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.txt", "12.realtim"}));
}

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
    const std::vector<std::pair<std::string, RowColour>> cases = {
        {" 3", RowColour::window},      {" 3", RowColour::window},  {" 4", RowColour::pale_green},
        {" ---", RowColour::pale_cyan}, {"", RowColour::pale_cyan}, {" 0", RowColour::pale_green},
    };
    for (const auto& [cell, colour] : cases)
        EXPECT_EQ(row_colour(cell), colour) << '"' << cell << '"';
}

TEST(WellFreshnessMarks, NewestTimeAgeAndQuietAfterTheSetTime) {
    const auto at = lib::to_seconds(2026, 12, 13, 0, 5, 30);
    struct Case {
        std::optional<std::uint32_t> newest;
        std::uint32_t now;
        const char* text;
        bool quiet;
    };
    const Case cases[] = {
        {at, at + 600, "13.12.2026 00:05, 10 мин назад", false},
        {at, at + 7200, "13.12.2026 00:05, 2 ч 00 мин назад", false},
        {at, at + 7201, "13.12.2026 00:05, 2 ч 00 мин назад", true},
        {at, at - 60, "13.12.2026 00:05, сейчас", false}, // a station clock ahead of ours
        {std::nullopt, at, "нет записей", true},
    };
    for (const auto& [newest, now, text, quiet] : cases) {
        const auto mark = well_freshness_mark(newest, now, 120);
        EXPECT_EQ(mark.text, text);
        EXPECT_EQ(mark.quiet, quiet) << text;
    }
}

TEST(PackedFiles, ZregFirstThenRarSevenZipCompressedAndFolders) {
    TempFolder input;
    for (const char* name : {"a.compr_rt", "b.7z_reg", "c.rar", "d.zreg", "E.ZREG", "notes.txt", ".h.zreg"})
        input.write(name);
    input.make_folder("0-folder");
    input.make_folder("deeper/x.zreg");

    const auto items = packed_files(input.path());
    std::vector<std::string> names;
    for (const auto& item : items)
        names.push_back(item.name);
    ASSERT_EQ(names.size(), 7u);
    std::sort(names.begin(), names.begin() + 2); // the order within one kind is the file system's
    std::sort(names.begin() + 5, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"E.ZREG", "d.zreg", "c.rar", "b.7z_reg", "a.compr_rt",
                                               "0-folder", "deeper"}));
    const std::vector<bool> package_picture = {true, true, true, false, false, false, false};
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].zreg_or_rar, package_picture[i]) << items[i].name;
}
