/*
 * Checks that legal_mnemonics spells Cyrillic letters in Latin and turns every other run of
 * characters into one underscore. A clash with a reserved name or an earlier mnemonic, ignoring
 * case, gets a numbered suffix. A name with nothing left becomes the prefix plus its position
 * counted from one, as with "" at index 11 giving P12.
 */
#include "export/las_mnemonics.h"
#include "library/encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(LasMnemonics, LettersKeptOrSpelledAndEveryOtherRunOneUnderscore) {
    const struct {
        const char* name; // UTF-8
        const char* mnemonic;
    } cases[] = {
        {"Газ", "Gaz"},     {"Їжак", "Yizhak"}, {"ґрунт", "grunt"}, {"Ёж", "Ezh"},
        {"Щель", "Shchel"}, {"#c", "_c"},       {"c#", "c_"},       {"a.b", "a_b"},
        {"a - b", "a_b_2"}, {"a_#b", "a_b_3"},  {"TIME", "TIME_2"}, {"", "P12"},
        {"###", "P13"},     {"ъ", "P14"},       {"x", "x"},         {"X", "X_2"},
    };
    std::vector<std::string> names;
    for (const auto& c : cases)
        names.push_back(lib::utf8_to_cp1251(c.name));
    const auto mnemonics = legal_mnemonics(names, {"time"}, "P");
    ASSERT_EQ(mnemonics.size(), std::size(cases));
    for (std::size_t i = 0; i < mnemonics.size(); ++i)
        EXPECT_EQ(mnemonics[i], cases[i].mnemonic) << cases[i].name;
}

} // namespace
