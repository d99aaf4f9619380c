/*
 * Parses exported LAS 2.0 and CSV text under the strict rules listed in the header, throwing
 * std::runtime_error at the first breach it meets. read_strict_las walks the text line by line and
 * tracks the current section from the '~' lines. Lines in ~A go through number into rows, and all
 * other lines go through header_line into the version, well, curve or parameter tables. The rules
 * about the whole file (section order, required ~W entries, STRT/STOP/STEP agreement, NULL) are
 * checked only after the last line. read_strict_csv is a single character scanner that builds
 * records field by field, and csv_float checks one field as a float.
 */
#include "tests/export/strict_readers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::string& what, std::size_t line) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// Strips spaces only, not tabs; text made only of spaces becomes empty.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Numbers are read as the C locale writes them, whatever the locale of the test.
double number(const std::string& text, std::size_t line) {
    double value = 0.0;
    // std::from_chars skips no leading blank, takes no '+' and reports an out-of-range value as an
    // error. It does parse "nan" and "inf", so the end check rejects trailing text and isfinite
    // rejects those special values.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        fail("not a number: \"" + text + "\"", line);
    return value;
}

// Splits at the first '.' and the only ':'. Traced on "STRT.M 100.0 : START": the dot is at 4 and
// the first blank after it at 6, so the unit is "M", the data "100.0" and the description "START".
// A blank right after the dot gives an empty unit.
LasLine header_line(const std::string& text, std::size_t line) {
    const auto body = trim(text);
    const auto dot = body.find('.');
    const auto colon = body.rfind(':');
    if (dot == std::string::npos || colon == std::string::npos || colon < dot)
        fail("header line without '.' and ':': " + text, line);
    // Readers differ in which colon they split at: a line holds one.
    if (std::count(body.begin(), body.end(), ':') != 1)
        fail("more than one colon: " + text, line);
    LasLine parsed;
    parsed.mnemonic = trim(body.substr(0, dot));
    if (parsed.mnemonic.empty() || !std::all_of(parsed.mnemonic.begin(), parsed.mnemonic.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        }))
        fail("illegal mnemonic \"" + parsed.mnemonic + "\"", line);
    // The unit ends at the first blank after the dot, so it can hold no blank; that blank must
    // come before the colon.
    const auto after_unit = body.find(' ', dot);
    if (after_unit == std::string::npos || after_unit > colon)
        fail("no blank after the unit: " + text, line);
    parsed.unit = body.substr(dot + 1, after_unit - dot - 1);
    parsed.data = trim(body.substr(after_unit, colon - after_unit));
    parsed.description = trim(body.substr(colon + 1));
    return parsed;
}

} // namespace

LasFile read_strict_las(const std::string& text) {
    LasFile las;
    std::istringstream lines(text);
    std::string line;
    std::size_t number_of_line = 0;
    std::string sections; // the letters of the sections met, in order
    // Holds curve mnemonics in upper case, so "DEPT" and "dept" count as the same curve.
    std::set<std::string> curve_names;
    while (std::getline(lines, line)) {
        ++number_of_line;
        // A CR ending the line is dropped so that CR LF files read like LF ones. Any other
        // character below 0x20, tab included, is then rejected.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            fail("control character in the line", number_of_line);
        if (line.empty() || line.front() == '#')
            continue;
        // A section is named by its second character alone, so "~Curve" opens ~C. Each letter may
        // appear once, and the order is checked only after the last line.
        if (line.front() == '~') {
            if (line.size() < 2 || std::string("VWCPA").find(line[1]) == std::string::npos)
                fail("unknown section " + line, number_of_line);
            if (sections.find(line[1]) != std::string::npos)
                fail("section twice: " + line, number_of_line);
            sections += line[1];
            continue;
        }
        if (sections.empty())
            fail("data before the first section", number_of_line);
        const char section = sections.back();
        // A data line is split at blanks and must hold as many numbers as there are ~C curves read
        // so far.
        if (section == 'A') {
            std::istringstream fields(line);
            std::vector<double> row;
            std::string field;
            while (fields >> field)
                row.push_back(number(field, number_of_line));
            if (row.size() != las.curves.size())
                fail("expected " + std::to_string(las.curves.size()) + " numbers, got " +
                         std::to_string(row.size()),
                     number_of_line);
            las.rows.push_back(row);
            continue;
        }
        const auto parsed = header_line(line, number_of_line);
        switch (section) {
        case 'V':
            las.version[parsed.mnemonic] = parsed;
            break;
        case 'W':
            las.well[parsed.mnemonic] = parsed;
            break;
        case 'C': {
            std::string upper = parsed.mnemonic;
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            if (!curve_names.insert(upper).second)
                fail("curve mnemonic twice: " + parsed.mnemonic, number_of_line);
            las.curves.push_back(parsed);
            break;
        }
        default:
            las.parameters.push_back(parsed);
        }
    }
    // ~P is the only optional section; any other order, a missing section or no section at all
    // fails here.
    if (sections != "VWCPA" && sections != "VWCA")
        throw std::runtime_error("sections out of order: " + sections);
    // operator[] makes an empty entry for a missing VERS or WRAP, so a missing entry fails here
    // just as a wrong value does.
    if (las.version["VERS"].data != "2.0" || las.version["WRAP"].data != "NO")
        throw std::runtime_error("not LAS 2.0 without wrapping");
    for (const char* required :
         {"STRT", "STOP", "STEP", "NULL", "COMP", "WELL", "FLD", "LOC", "SRVC", "DATE"}) {
        if (las.well.count(required) == 0)
            throw std::runtime_error(std::string("~W lacks ") + required);
    }
    const auto has_one_of = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(),
                           [&](const char* name) { return las.well.count(name) != 0; });
    };
    if (!has_one_of({"PROV", "CNTY", "STAT", "CTRY"}))
        throw std::runtime_error("~W lacks PROV, CNTY, STAT and CTRY");
    if (!has_one_of({"UWI", "API"}))
        throw std::runtime_error("~W lacks UWI and API");
    const double start = number(las.well["STRT"].data, 0);
    const double stop = number(las.well["STOP"].data, 0);
    const double step = number(las.well["STEP"].data, 0);
    const double null_value = number(las.well["NULL"].data, 0);
    if (!las.rows.empty()) {
        if (start != las.rows.front()[0] || stop != las.rows.back()[0])
            throw std::runtime_error("STRT or STOP differs from the data");
        // Each gap between consecutive indexes must equal STEP within 1e-3; a STEP of 0 skips this
        // check and the one below.
        for (std::size_t r = 1; r < las.rows.size() && step != 0.0; ++r) {
            if (std::fabs(las.rows[r][0] - las.rows[r - 1][0] - step) > 1e-3)
                throw std::runtime_error("STEP not kept at data line " + std::to_string(r));
        }
        // Worked: STRT 100, STEP 0.5 and 5 rows give 4 steps, so STOP must be 102 within a
        // relative 1e-9.
        const double steps = static_cast<double>(las.rows.size() - 1);
        if (step != 0.0 && std::fabs(start + steps * step - stop) > 1e-9 * std::max(1.0, std::fabs(stop)))
            throw std::runtime_error("STRT and STOP are not a whole number of steps apart");
    }
    // The index is checked before any replacement, so an index equal to NULL throws and never
    // becomes NaN. Any other value equal to NULL is read back as NaN.
    for (auto& row : las.rows) {
        if (row[0] == null_value)
            throw std::runtime_error("the index is missing");
        for (auto& value : row) {
            if (value == null_value)
                value = std::nan("");
        }
    }
    return las;
}

// A field ends at a comma, which starts the next field, or at CR LF, which closes the record. A
// lone CR or LF, text after a closing quote, or a record without CR LF before the end throws.
// Worked: a,"b""c" followed by CR LF gives one record {a, b"c}; empty text gives no records.
std::vector<std::vector<std::string>> read_strict_csv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            ++i;
            while (true) {
                if (i >= text.size())
                    throw std::runtime_error("unclosed quoted field");
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"')
                    throw std::runtime_error("quote inside an unquoted field");
                field += text[i++];
            }
        }
        if (i < text.size() && text[i] == ',') {
            record.push_back(std::move(field));
            field.clear();
            ++i;
        } else if (text.compare(i, 2, "\r\n") == 0) {
            record.push_back(std::move(field));
            field.clear();
            if (!records.empty() && record.size() != records.front().size())
                throw std::runtime_error("record " + std::to_string(records.size() + 1) + " has " +
                                         std::to_string(record.size()) + " fields");
            records.push_back(std::move(record));
            record.clear();
            i += 2;
        } else {
            throw std::runtime_error("a record does not end with CR LF");
        }
    }
    return records;
}

// Unlike number, this lets the infinities and NaN through as from_chars parses them. It still
// requires the whole field to be a number and fails on an empty field or an out-of-range value.
float csv_float(const std::string& field) {
    float value = 0.0f;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size())
        throw std::runtime_error("not a number: \"" + field + "\"");
    return value;
}
