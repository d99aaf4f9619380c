/*
 * Tests for the string helpers: StringContainer splitting and its cursor, word, the bounds-checked
 * lib::array, StrCharCvt, string_to_int and natural_less, mostly as tables of input and expected
 * output.
 */
#include "library/strworks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads tokens by index from 0 to count() - 1 into a vector, to compare with a table row.
std::vector<std::string> tokens_of(const std::string& text, char separator) {
    lib::StringContainer container;
    container.split(text, separator);
    std::vector<std::string> tokens;
    for (std::int32_t i = 0; i < container.count(); ++i)
        tokens.push_back(container.get(i));
    return tokens;
}

TEST(StringContainer, SplitsQuotedAndSeparatedTexts) {
    struct Case {
        std::string text;
        char separator;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a \"b c\" d", ' ', {"a", "b c", "d"}},
        {"\"\" x", ' ', {"", "x"}},
        {"\"abc", ' ', {"abc"}},
        {"a\"b c", ' ', {"a\"b", "c"}}, // a quote inside a token is an ordinary character
        {"  a   b\t", ' ', {"a", "b"}},
        {"\"a\"b", ' ', {"a", "b"}},
        {"e \"/in/x y.7z\" \"-o/w/\" -r", ' ', {"e", "/in/x y.7z", "-o/w/", "-r"}},
        {" \t ", ' ', {}},
        {"", ' ', {}},
        {"a;b;;c", ';', {"a", "b", "", "c"}},
        {"a;b;", ';', {"a", "b"}},
        {";a", ';', {"", "a"}},
        {" a ; b ", ';', {"a ", " b"}},
        {"a;b\nc", ';', {"a", "b", "c"}},             // line breaks cut too
        {"\xC0\xE1;\xFF", ';', {"\xC0\xE1", "\xFF"}}, // Windows-1251 letters are not blanks
        {"\t\r\n", ';', {}},
    };
    // With the blank separator, runs of blanks and tabs make one cut and give no empty tokens; a
    // quote opens a token only at its start, "" is an empty token and an unclosed quote runs to
    // the end. With another separator each one cuts, so adjacent separators give an empty token, a
    // trailing one adds none, blanks beside it stay in the tokens and blanks at the ends are
    // dropped.
    for (const Case& c : cases)
        EXPECT_EQ(tokens_of(c.text, c.separator), c.tokens) << c.text;
}

TEST(StringContainer, SequentialGetMovesCursorPastTheEnd) {
    lib::StringContainer container;
    container.split("a b", ' ');
    EXPECT_EQ(container.get(), "a");
    // A negative index also reads at the cursor and advances it, here from 1 to 2.
    EXPECT_EQ(container.get(-1), "b");
    // Past the last token get returns an empty string yet still advances the cursor, from 2 to 3.
    EXPECT_EQ(container.get(), "");
    EXPECT_EQ(container.cursor(), 3);
    EXPECT_EQ(container.get(-2), "");
    // An explicit index out of range also gives an empty string, while index 0 still reads the
    // first token.
    EXPECT_EQ(container.get(2), "");
    EXPECT_EQ(container.get(0), "a");

    container.split("x", ' '); // a new split starts over
    EXPECT_EQ(container.cursor(), 0);
    EXPECT_EQ(container.get(), "x");
}

TEST(StringContainer, WordIsTheThirdToken) {
    struct Case {
        const char* text;
        std::string word;
    } cases[] = {
        {"Nov 20 2008", "2008"}, {"Nov  2 2008 12:00", "2008"}, {"a b", ""}, {"", ""}, {nullptr, ""}};
    // word returns the third blank-separated token; doubled blanks make no empty token, and fewer
    // than three tokens or a null pointer give an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(lib::word(c.text), c.word) << (c.text ? c.text : "null");
}

TEST(Array, AccessOutsideTheElementsThrows) {
    lib::array<std::int32_t> values(4);
    struct Case {
        std::int32_t index;
        bool throws;
    } cases[] = {{0, false}, {3, false}, {4, true}, {-1, true}, {1 << 30, true}};
    // 4 is one past the end and -1 is below it; 1 << 30 checks that a very large index is refused
    // too.
    for (const Case& c : cases) {
        if (c.throws) {
            try {
                values[c.index] = 1;
                ADD_FAILURE() << "index " << c.index << " accepted";
            } catch (const std::range_error& e) {
                // The message names the operator, the same for every bad index.
                EXPECT_STREQ(e.what(), "array::operator[]");
            }
        } else {
            values[c.index] = c.index + 7;
            EXPECT_EQ(values[c.index], c.index + 7);
        }
    }
    // A const array of size 0 still checks its index, and new elements start at zero.
    const lib::array<float> empty(0);
    EXPECT_THROW(empty[0], std::range_error);
    EXPECT_EQ(lib::array<float>(3)[2], 0.0f);
}

TEST(StrCharCvt, HoldsZeroTerminatedCopy) {
    EXPECT_STREQ(lib::StrCharCvt("").c_str(), "");
    std::string text("a\xC0");
    // copy is made from text, so changing text afterwards leaves it alone; the 0xC0 byte stays an
    // ordinary char.
    const lib::StrCharCvt copy(text);
    text[0] = 'z';
    EXPECT_STREQ(copy.c_str(), "a\xC0");
    // A length of 2 shows the terminating 0 follows the two bytes.
    EXPECT_EQ(std::strlen(copy.c_str()), 2u);
}

TEST(StringToInt, ReadsIntegersOrGivesFallback) {
    struct Case {
        const char* text;
        std::int32_t value;
    } cases[] = {{"12", 12},
                 {"  -7", -7},
                 {"+3", 3},
                 {"$1F", 31},
                 {"0x10", 16},
                 {"2147483647", 2147483647},
                 {"-2147483648", -2147483648LL},
                 {"2147483648", -99},
                 {"", -99},
                 {" ", -99},
                 {"12 ", -99},
                 {"1a", -99},
                 {"-", -99},
                 {"abc", -99},
                 {"99999999999999", -99}};
    // -99 is the fallback for any text that is not wholly an integer within int32 range, trailing
    // blanks included; leading blanks, a sign, and the $ and 0x prefixes for hex are accepted, so
    // "$1F" gives 31.
    for (const Case& c : cases)
        EXPECT_EQ(lib::string_to_int(c.text, -99), c.value) << c.text;
}

TEST(NaturalLess, NumbersByValueTheRestByBytes) {
    // Each name comes before the next.
    const std::vector<std::string> ordered = {
        "",        "01",   "1", "2",  "7",  "12",  "015", "15",   "21", "100",   "99999999999999999999999",
        "W 9",     "W 10", "a", "a1", "a2", "a2b", "a10", "a10b", "b",  "Скв.3", "Скв.12",
        "Скважина"};
    // Checking every pair both ways shows a strict order: false for a name against itself and
    // against any earlier one. Digit runs compare by value, a leading zero sorts first on a tie
    // ("015" before "15"), a run too long for 64 bits still sorts after "100", and the rest
    // compares by bytes.
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j)
            EXPECT_EQ(lib::natural_less(ordered[i], ordered[j]), i < j)
                << '"' << ordered[i] << "\" < \"" << ordered[j] << '"';
}

} // namespace
