// Names in what talvex2-unpack prints: JSON valid for any bytes, distinct names distinct, and text
// that a terminal shows without acting on it.

#include "cli/json_text.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(JsonText, EveryByteThatIsNotUtf8StandsAsItsPrivateUseCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain/Северная 𝄞", "\"plain/Северная 𝄞\""},
        {"quote\" backslash\\", "\"quote\\\" backslash\\\\\""},
        {"\x1b[31mred\nline\t", "\"\\u001b[31mred\\u000aline\\u0009\""},
        {"a\xff"
         "b",
         "\"a\\uf7ffb\""},
        {"\xe9t\xe9", "\"\\uf7e9t\\uf7e9\""},                     // Latin-1, not UTF-8
        {"\xc3\xa9", "\"\xc3\xa9\""},                             // é as UTF-8 passes
        {"\xc0\xaf", "\"\\uf7c0\\uf7af\""},                       // an overlong '/'
        {"\xed\xa0\x80", "\"\\uf7ed\\uf7a0\\uf780\""},            // a surrogate
        {"\xf4\x90\x80\x80", "\"\\uf7f4\\uf790\\uf780\\uf780\""}, // beyond U+10FFFF
        {"\xe2\x82", "\"\\uf7e2\\uf782\""},                       // cut short
        {"\x80"
         "A",
         "\"\\uf780A\""}, // a stray continuation byte
        // The stand-ins themselves, when a name holds them, are written byte by byte.
        {"\xef\x9e\x80", "\"\\uf7ef\\uf79e\\uf780\""},
        {"\xef\x9f\xbf", "\"\\uf7ef\\uf79f\\uf7bf\""},
        {"\xef\x9e\x7f", "\"\\uf7ef\\uf79e\x7f\""}, // not a sequence: its first two bytes stand alone
        {"\xef\x9d\xbf", "\"\xef\x9d\xbf\""}};      // U+F77F, below the stand-ins, passes
    for (const auto& [name, json] : cases)
        EXPECT_EQ(json_string(name), json) << name;
}

TEST(JsonText, DistinctNamesGiveDistinctStrings) {
    // Pairs that a reader replacing bad bytes, or mapping bytes to Latin-1, would make one.
    const std::string names[] = {
        "\xe9",         "\xe8",         "\xc3\xa9",     "\xef\x9f\xa9", "\xef\xbf\xbd",
        "\\uf7e9",      "\xff\xfe",     "\xfe\xff",     "a\x80",        "a\xc2\x80",
        "\xed\xa0\x80", "\xee\x80\x80", "\xef\x9e\x80", "\xf7\x80",     ""};
    std::set<std::string> strings;
    for (const auto& name : names)
        strings.insert(json_string(name));
    EXPECT_EQ(strings.size(), std::size(names));
}

TEST(JsonText, TextForATerminalShowsControlsAndBadBytesEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"Южная/3 \"бис\"", "Южная/3 \"бис\""},
        {"\x1b[2Jred\nline\r\x7f", "\\x1b[2Jred\\x0aline\\x0d\\x7f"},
        {"csi\xc2\x9b"
         "1m",
         "csi\\u009b1m"},
        {"bad\xff\x9b", "bad\\xff\\x9b"},
        {"back\\x1b", "back\\\\x1b"}};
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(printable_text(name), shown) << name;
}

} // namespace
