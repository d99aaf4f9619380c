/*
 * Text helpers for settings and command lines: trimming, splitting into a StringContainer at
 * blanks (with double-quoted tokens) or at a separator, reading decimal or hex integers, and a
 * natural order of names. split fills the token list and resets the cursor that get(-1) then moves
 * one token per call.
 */
#include "library/strworks.h"

#include <limits>

namespace lib {

namespace {

bool is_blank(char c) {
    // Every control character counts as blank, along with the space.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Lines of a text broken at CR, LF or CR LF; a break at the very end adds no empty line.
void append_lines(std::vector<std::string>& lines, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        lines.emplace_back(text.substr(pos, end - pos));
        if (end == std::string_view::npos)
            break;
        // A CR LF pair is stepped over as one break: "a\n\nb" gives "a", "" and "b".
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// Tokens at blanks; a token that starts with a double quote runs to the next one, or to the end.
void append_quoted_tokens(std::vector<std::string>& tokens, std::string_view text) {
    while (true) {
        text = trim(text);
        std::size_t end;
        if (text.front() == '"') {
            end = text.find('"', 1);
            // The quotes are left out of the token, and a quote left open takes all the rest of
            // the text.
            tokens.emplace_back(text.substr(1, end == std::string_view::npos ? end : end - 1));
        } else {
            end = text.find(' ');
            tokens.emplace_back(text.substr(0, end));
        }
        if (end == std::string_view::npos || end + 1 >= text.size())
            return;
        text.remove_prefix(end + 1);
    }
}

int digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // 99 is above any base, so any other character makes the whole text invalid.
    return 99;
}

} // namespace

StrCharCvt::StrCharCvt(std::string_view text) : buffer(text.begin(), text.end()) {
    buffer.push_back('\0');
}

void StringContainer::split(std::string_view text, char separator) {
    tokens.clear();
    next = 0;
    text = trim(text);
    if (text.empty())
        return;
    if (separator == ' ') {
        append_quoted_tokens(tokens, text);
        return;
    }
    // Each separator becomes a CR LF break, so CR and LF already in the text break it too: "a,,b"
    // at ',' gives "a", "" and "b".
    std::string lines;
    for (char c : text) {
        if (c == separator)
            lines += "\r\n";
        else
            lines += c;
    }
    append_lines(tokens, lines);
}

std::string StringContainer::get(std::int32_t index) {
    // -1 takes the next token in turn; an index out of range gives an empty string.
    if (index == -1)
        index = next++;
    return index >= 0 && index < count() ? tokens[index] : std::string();
}

std::string word(const char* text) {
    if (text == nullptr)
        return {};
    StringContainer tokens;
    tokens.split(text, ' ');
    // The third token (index 2), or empty when there are fewer.
    return tokens.get(2);
}

std::int32_t string_to_int(std::string_view text, std::int32_t fallback) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    int base = 10;
    // "$1F" and "0x1F" both give 31; a sign must come before the prefix.
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // An empty text, or one of only a sign or a prefix, gives the fallback.
    if (text.empty())
        return fallback;
    std::int64_t value = 0;
    for (char c : text) {
        const int digit = digit_value(c);
        if (digit >= base)
            return fallback;
        value = value * base + digit;
        // One above the int32 maximum is let through so that "-2147483648" negates into range; a
        // positive 2147483648 is refused after negation.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return fallback;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return fallback;
    return static_cast<std::int32_t>(value);
}

bool natural_less(std::string_view a, std::string_view b) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (!is_digit(a[i]) || !is_digit(b[j])) {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i, ++j;
            continue;
        }
        // Two numbers: without their leading zeros, the one with fewer digits is smaller, and of
        // equal lengths the digits decide.
        while (i < a.size() && a[i] == '0')
            ++i;
        while (j < b.size() && b[j] == '0')
            ++j;
        // "file2" comes before "file10", since 2 has fewer digits than 10.
        const auto start_a = i, start_b = j;
        while (i < a.size() && is_digit(a[i]))
            ++i;
        while (j < b.size() && is_digit(b[j]))
            ++j;
        const auto digits_a = a.substr(start_a, i - start_a), digits_b = b.substr(start_b, j - start_b);
        if (digits_a.size() != digits_b.size())
            return digits_a.size() < digits_b.size();
        if (digits_a != digits_b)
            return digits_a < digits_b;
    }
    if (i < a.size() || j < b.size())
        return i == a.size(); // the name that ends first
    // Texts equal so far, such as "a007" and "a7", fall back to the plain comparison, which puts
    // "a007" first.
    return a < b;
}

} // namespace lib
