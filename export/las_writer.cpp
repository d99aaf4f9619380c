/*
 * Writes a LAS 2.0 export, reading the record blocks three times: summarise and step_text for the
 * header, then the ~ASCII rows. LogRows decides which records become rows and is used in every
 * pass, so the header's count, bounds and step describe exactly the rows written. The header holds
 * the version, well, curve and parameter sections; the mnemonics of curves and parameters come
 * from legal_mnemonics, with the index mnemonic reserved for the index curve.
 */
#include "export/las_writer.h"

#include "export/header_texts.h"
#include "export/las_mnemonics.h"
#include "export/number_fields.h"
#include "export/number_text.h"
#include "export/row_blocks.h"
#include "library/time_works.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

// A header line "MNEM.UNIT  VALUE  : DESCRIPTION"; value and description already free of what
// readers split on.
void header_line(TextSink& out, const std::string& mnemonic, const std::string& unit,
                 const std::string& value, const std::string& description) {
    // Mnemonic and unit fill at least 16 columns and the value pads to column 40, always with one
    // blank after each: " STRT.M" has 7 characters and is padded to 16.
    std::string line = " " + mnemonic + "." + unit;
    line.resize(std::max<std::size_t>(line.size() + 1, 16), ' ');
    line += las_header_text(value);
    line.resize(std::max<std::size_t>(line.size() + 1, 40), ' ');
    out.put(line);
    out.put(": ");
    out.put(las_header_text(description));
    out.put('\n');
}

std::string float_text(double value) {
    char text[k_float_text_room];
    // Narrowed to float because the values held are float32; the end pointer put_float_text
    // returns bounds the string.
    return {text, put_float_text(text, static_cast<float>(value))};
}

std::string index_text(double value, IndexKind index) {
    // A time index is written as whole seconds, a depth as float text.
    return index == IndexKind::time ? std::to_string(static_cast<std::uint32_t>(value)) : float_text(value);
}

// The records a log shows: those the selection takes that have an index. A LAS index is never
// missing, so records without a depth are left out of a depth log.
class LogRows {
public:
    LogRows(const RecordBlocks& blocks, const ExportSelection& selection, IndexKind index)
        : blocks(blocks), selection(selection), index(index) {}

    bool shows(const FileStorageItem& record) const {
        // A record whose index is not finite, such as a missing depth, is no row.
        return selection.takes(record) && std::isfinite(index_value(record, index));
    }
    template <class Visit> void each(Visit visit) const {
        blocks([&](const FileStorage& block) {
            for (std::int32_t r = 0; r < block.record_count(); ++r) {
                if (const auto& record = *block.record(r); shows(record))
                    visit(record);
            }
        });
    }

private:
    const RecordBlocks& blocks;
    const ExportSelection& selection;
    IndexKind index;
};

// What the header says of the rows of a log.
struct LogSummary {
    std::size_t rows = 0;
    double first = 0, last = 0; // index
    std::uint32_t first_time = 0;
    float null_value = 0;
};

// The rows' count, first and last index and first time, and the null value: -999.25, or when the
// data hold that as a real value, the first of -1999.25, -2999.25, ... they do not hold, so that no
// real value reads back as missing.
LogSummary summarise(const LogRows& rows, const std::vector<std::int32_t>& params, IndexKind index) {
    constexpr float k_first_null = -999.25f;
    constexpr std::size_t k_candidates = 64;
    // taken[k] marks candidate -999.25 - 1000*k as a value the data hold.
    std::vector<bool> taken(k_candidates);
    const auto mark = [&](float value) {
        // Only values from -999.25 down to 63 thousand below it can match a candidate; NaN fails
        // the second test and returns.
        if (value > k_first_null || !(value >= k_first_null - 1000.0f * (k_candidates - 1)))
            return;
        // -2999.25 gives k exactly 2 and marks candidate 2; -2999.5 gives k 2.00025, which is not
        // whole, and marks nothing.
        const float k = (k_first_null - value) / 1000.0f;
        if (k == std::floor(k) && k_first_null - 1000.0f * k == value)
            taken[static_cast<std::size_t>(k)] = true;
    };
    LogSummary summary;
    rows.each([&](const FileStorageItem& record) {
        const double value = index_value(record, index);
        // The first row sets first and first_time; rows counts every row.
        if (summary.rows++ == 0) {
            summary.first = value;
            summary.first_time = record.time;
        }
        summary.last = value;
        // The index is marked too, so it never equals the null value.
        mark(static_cast<float>(value));
        for (const auto p : params)
            mark(record.values[static_cast<std::size_t>(p)]);
    });
    std::size_t k = 0;
    // Stops at the last candidate even when it is taken, so the null value is never below
    // -63999.25.
    while (k + 1 < k_candidates && taken[k])
        ++k;
    summary.null_value = k_first_null - 1000.0f * static_cast<float>(k);
    return summary;
}

// The number a text of this writer holds; the same under every locale.
double number_of(std::string_view text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The step of a regular index, written so that STRT and STOP lie a whole number of steps apart;
// "0" when the steps differ or there are fewer than two rows. Depths are float32, so their
// differences may stray from the step by their rounding. A whole step is written as a whole number.
std::string step_text(const LogRows& rows, const LogSummary& summary, IndexKind index) {
    if (summary.rows < 2)
        return "0";
    // STRT and STOP are read back from the texts the header writes, so the step is measured
    // between the written values rather than the unrounded ones.
    const double first = number_of(index_text(summary.first, index));
    const double span = number_of(index_text(summary.last, index)) - first;
    const auto steps = static_cast<double>(summary.rows - 1);
    const double step = span / steps;
    if (step == 0.0)
        return "0";
    // Time steps must match exactly; depth steps may stray by a tenth of the step, but never by
    // more than 1e-3.
    const double tolerance = index == IndexKind::time ? 0.0 : std::min(1e-3, std::fabs(step) / 10);
    bool regular = true;
    std::optional<double> before;
    rows.each([&](const FileStorageItem& record) {
        const double now = index_value(record, index);
        // Once one difference misses, regular stays false for the rest of the pass.
        regular = regular && (!before || std::fabs(now - *before - step) <= tolerance);
        before = now;
    });
    if (!regular)
        return "0";
    char text[32];
    std::string candidate;
    // Takes the shortest text, 1 to 17 significant digits, whose value times the number of steps
    // gives back the span to within 1e-9 relative: span 10 over 4 steps fails at "2" and stops at
    // "2.5".
    for (int precision = 1; precision <= 17; ++precision) {
        candidate.assign(
            text, std::to_chars(text, text + sizeof text, step, std::chars_format::general, precision).ptr);
        if (std::fabs(number_of(candidate) * steps - span) <= 1e-9 * std::max(1.0, std::fabs(span)))
            break;
    }
    const double written = number_of(candidate);
    // A step of 100 found at precision 1 reads "1e+02"; being whole and below 1e15, it is written
    // as "100".
    if (written == std::trunc(written) && std::fabs(written) < 1e15)
        return std::to_string(static_cast<long long>(written));
    return candidate;
}

std::string log_date(const LogSummary& summary) {
    // With no rows, DATE is left empty.
    if (summary.rows == 0)
        return "";
    const auto t = lib::split_seconds(summary.first_time);
    char text[16];
    // The first record's day, month and year as dd.mm.yyyy.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.day, t.month, t.year);
    return text;
}

} // namespace

void write_las(const FileStorage& storage, const RecordBlocks& blocks, IndexKind index,
               const ExportSelection& selection, const std::optional<WellLocation>& location, TextSink& out) {
    const bool by_time = index == IndexKind::time;
    const std::string index_mnemonic = by_time ? "TIME" : "DEPT";
    const std::string index_unit = by_time ? "S" : "M";

    // rows keeps references to blocks and selection, which outlive it in this function.
    const LogRows rows(blocks, selection, index);
    const LogSummary summary = summarise(rows, selection.params, index);
    // One text for the null value, used in the header and in every missing field, so both read
    // alike.
    const std::string null_text = float_text(summary.null_value);

    out.put("~Version Information\n");
    header_line(out, "VERS", "", "2.0", "CWLS LOG ASCII STANDARD - VERSION 2.0");
    header_line(out, "WRAP", "", "NO", "One line per index step");

    out.put("~Well Information\n");
    // An empty log shows the null value for STRT and STOP.
    header_line(out, "STRT", index_unit, summary.rows == 0 ? null_text : index_text(summary.first, index),
                "First index value");
    header_line(out, "STOP", index_unit, summary.rows == 0 ? null_text : index_text(summary.last, index),
                "Last index value");
    header_line(out, "STEP", index_unit, step_text(rows, summary, index), "Step, 0 for an irregular index");
    header_line(out, "NULL", "", null_text, "Null value");
    header_line(out, "COMP", "", "", "Company");
    header_line(out, "WELL", "", location ? location->well : "", "Well");
    header_line(out, "FLD", "", location ? location->area : "", "Field (area)");
    header_line(out, "LOC", "", "", "Location");
    header_line(out, "PROV", "", "", "Province");
    header_line(out, "CNTY", "", "", "County");
    header_line(out, "STAT", "", "", "State");
    header_line(out, "CTRY", "", "", "Country");
    header_line(out, "SRVC", "", "", "Service company");
    header_line(out, "DATE", "", log_date(summary), "Date of the first record");
    header_line(out, "UWI", "", "", "Unique well identifier");

    std::vector<std::string> keys;
    for (const auto p : selection.params)
        keys.push_back(storage.param(p).key);
    // The index mnemonic is reserved, so a key "dept" becomes "dept_2" since mnemonics are
    // compared in upper case.
    const auto mnemonics = legal_mnemonics(keys, {index_mnemonic}, "P");
    out.put("~Curve Information\n");
    header_line(out, index_mnemonic, index_unit, "",
                by_time ? "Time, seconds of the program's calendar"
                        : (index == IndexKind::depth ? "Bottom-hole depth" : "Lag-corrected depth"));
    for (std::size_t c = 0; c < mnemonics.size(); ++c)
        header_line(out, mnemonics[c], "", "", param_description(storage.param(selection.params[c])));

    const auto& text_values = storage.text_values;
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < text_values.count(); ++i)
        names.push_back(text_values.name(i));
    // Text-value names whose legal form is empty become TEXT and their position from 1.
    const auto parameter_mnemonics = legal_mnemonics(names, {}, "TEXT");
    out.put("~Parameter Information\n");
    for (std::int32_t i = 0; i < text_values.count(); ++i) {
        const auto& line = text_values.lines[static_cast<std::size_t>(i)];
        // A line with '=' shows the text after the first '='; a line without one is shown whole.
        const auto equals = line.find('=');
        const auto value = equals == std::string::npos ? line : line.substr(equals + 1);
        header_line(out, parameter_mnemonics[static_cast<std::size_t>(i)], "", one_line_utf8(value),
                    one_line_utf8(names[static_cast<std::size_t>(i)]));
    }

    out.put("~ASCII\n");
    // Bounds one row from its widest parts, so no row overflows the buffer put_rows provides.
    const std::size_t longest_row =
        k_longest_uint_text + selection.params.size() * (1 + k_longest_float_text) + 1;
    blocks([&](const FileStorage& block) {
        put_rows(out, static_cast<std::size_t>(block.record_count()), longest_row,
                 [&](char* at, std::size_t first, std::size_t last) {
                     std::vector<float> values(selection.params.size());
                     for (std::size_t r = first; r < last; ++r) {
                         const auto& record = *block.record(static_cast<std::int32_t>(r));
                         // The same test the header passes used, so STRT, STOP and the step
                         // describe exactly these rows.
                         if (!rows.shows(record))
                             continue;
                         at = by_time ? put_uint_text(at, record.time)
                                      : put_float_text(at, static_cast<float>(index_value(record, index)));
                         selection.take_values(record, values);
                         // Each value follows a blank, and a missing one is written as the null
                         // text.
                         at = put_float_fields(at, values.data(), values.size(), ' ', null_text);
                         *at++ = '\n';
                     }
                     return at;
                 });
    });
}
