// What the file commands decide before anything is touched: the questions, the names a copy would
// merge into, and the opener of a well's file.

#include "app/file_commands.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

// With ten names the question names only the destination folder; with nine it lists every path on
// its own line, with a blank line before and after the list.
TEST(DropQuestion, TenNamesNameOnlyTheFolderFewerAreListedOneALine) {
    std::vector<std::string> names;
    for (int i = 1; i <= 10; ++i)
        names.push_back("/home/u/" + std::to_string(i) + ".zreg");
    EXPECT_EQ(drop_question(names, "/data/in/"), "Копировать файлы в папку /data/in/ ?");

    // Dropping the tenth name leaves nine, which brings back the list form.
    names.pop_back();
    std::string listed;
    for (const auto& name : names)
        listed += name + "\n";
    EXPECT_EQ(drop_question(names, "/data/in/"),
              "Копировать следующие файлы:\n\n" + listed + "\nВ папку /data/in/ ?");
}

TEST(DeleteQuestion, NamesWhatGoes) {
    // The well folder and the package file exist on disk; "q.zreg" is never written, yet the
    // question for several items still lists it.
    TempFolder root;
    const auto folder = root.make_folder("A/W");
    const auto file = root.write("p.zreg");
    EXPECT_EQ(delete_question({root / "A/W"}),
              "Переместить в корзину папку \"" + root / "A/W" + "\" со всем её содержимым?");
    EXPECT_EQ(delete_question({file}), "Переместить в корзину файл \"" + file + "\"?");
    // The question for several items gives the count in parentheses and lists each path followed
    // by a newline, in the order given.
    const auto several = delete_question({file, root / "q.zreg"});
    EXPECT_NE(several.find("(2)"), std::string::npos);
    EXPECT_NE(several.find(file + "\n" + root / "q.zreg" + "\n"), std::string::npos);
    const auto for_good = delete_for_good_question({file});
    EXPECT_NE(for_good.find(file), std::string::npos);
    EXPECT_NE(for_good.find("навсегда"), std::string::npos);
}

// In the destination, "Well" exists as a folder and "a.zreg" as a file, while "b.zreg" is missing.
TEST(CopyConflicts, NamesTheFoldersAndFilesTheDestinationAlreadyHolds) {
    TempFolder root;
    root.make_folder("src/Well");
    root.write("src/a.zreg");
    root.write("src/b.zreg");
    root.make_folder("D/Well");
    root.write("D/a.zreg");
    // The trailing slash on "src/Well/" still gives the bare name "Well"; names come back in the
    // order of the sources.
    const auto found =
        names_already_there({root / "src/Well/", root / "src/a.zreg", root / "src/b.zreg"}, root / "D/");
    EXPECT_EQ(found, (std::vector<std::string>{"Well", "a.zreg"}));
    // The merge question lists each name already there on its own line.
    EXPECT_NE(merge_question(found, root / "D/").find("Well\na.zreg\n"), std::string::npos);
}

TEST(FileOpener, ByTheLastExtensionInAnyLetterCase) {
    // Only the last extension counts, in any letter case ("4.part.realdep" goes to the realtime
    // viewer); a bare "txt" with no dot has no extension; bin, nbl and rem files, and "las" aside,
    // open with nothing; "las" goes to the associated program.
    const std::vector<std::pair<std::string, FileOpener>> cases = {
        {"a.TXT", FileOpener::text_editor},
        {"3.rac", FileOpener::text_editor},
        {"inpgti.Ini", FileOpener::text_editor},
        {"12.REALTIM", FileOpener::realtime_viewer},
        {"4.part.realdep", FileOpener::realtime_viewer},
        {"5.reallag", FileOpener::realtime_viewer},
        {"1.tim", FileOpener::realtime_viewer},
        {"1.DEP", FileOpener::realtime_viewer},
        {"1.ldp", FileOpener::realtime_viewer},
        {"export.las", FileOpener::associated_program},
        {"x.bin", FileOpener::nothing},
        {"7.nbl", FileOpener::nothing},
        {"7.REM", FileOpener::nothing},
        {"notes.txt", FileOpener::text_editor},
        {"no_extension", FileOpener::nothing},
        {"txt", FileOpener::nothing},
    };
    for (const auto& [name, opener] : cases)
        EXPECT_EQ(opener_for(name), opener) << name;
}
