#include "export/las_writer.h"

#include "export/header_texts.h"
#include "export/las_mnemonics.h"
#include "library/time_works.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// The description follows the last colon of a header line, so it holds none itself.
std::string description_text(std::string text) {
    for (char& c : text) {
        if (c == ':')
            c = ';';
    }
    return text;
}

void header_line(TextSink& out, const std::string& mnemonic, const std::string& unit,
                 const std::string& value, const std::string& description) {
    std::string line = " " + mnemonic + "." + unit;
    line.resize(std::max<std::size_t>(line.size() + 1, 16), ' ');
    line += value;
    line.resize(std::max<std::size_t>(line.size() + 1, 40), ' ');
    out.put(line);
    out.put(": ");
    out.put(description_text(description));
    out.put('\n');
}

void put_index(TextSink& out, const FileStorageItem& record, IndexKind index) {
    if (index == IndexKind::time)
        out.put_uint(record.time);
    else if (const float depth = static_cast<float>(index_value(record, index)); std::isfinite(depth))
        out.put_float(depth);
    else
        out.put_float(k_las_null);
}

std::string index_text(const FileStorage& storage, std::int32_t record, IndexKind index) {
    const double value = index_value(*storage.record(record), index);
    if (index == IndexKind::time)
        return std::to_string(storage.record(record)->time);
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr};
}

// The step of a regular index; 0 when the steps differ or there are fewer than two records.
std::string step_text(const FileStorage& storage, const ExportSelection& selection, IndexKind index) {
    const auto& records = selection.records;
    if (records.size() < 2)
        return "0";
    const double step =
        index_value(*storage.record(records[1]), index) - index_value(*storage.record(records[0]), index);
    const double tolerance = index == IndexKind::time ? 0.0 : 1e-3;
    for (std::size_t i = 2; i < records.size(); ++i) {
        const double difference = index_value(*storage.record(records[i]), index) -
                                  index_value(*storage.record(records[i - 1]), index);
        if (std::fabs(difference - step) > tolerance)
            return "0";
    }
    if (step == 0.0)
        return "0";
    char text[32];
    std::snprintf(text, sizeof text, index == IndexKind::time ? "%.0f" : "%.4g", step);
    return text;
}

std::string log_date(const FileStorage& storage, const ExportSelection& selection) {
    if (selection.records.empty())
        return "";
    const auto t = lib::split_seconds(storage.record(selection.records.front())->time);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.day, t.month, t.year);
    return text;
}

} // namespace

void write_las(const FileStorage& storage, IndexKind index, const ExportSelection& selection,
               const std::optional<WellLocation>& location, TextSink& out) {
    const bool by_time = index == IndexKind::time;
    const std::string index_mnemonic = by_time ? "TIME" : "DEPT";
    const std::string index_unit = by_time ? "S" : "M";
    const std::string null_text = "-999.25";

    out.put("~Version Information\n");
    header_line(out, "VERS", "", "2.0", "CWLS LOG ASCII STANDARD - VERSION 2.0");
    header_line(out, "WRAP", "", "NO", "One line per index step");

    const auto& records = selection.records;
    out.put("~Well Information\n");
    header_line(out, "STRT", index_unit,
                records.empty() ? null_text : index_text(storage, records.front(), index),
                "First index value");
    header_line(out, "STOP", index_unit,
                records.empty() ? null_text : index_text(storage, records.back(), index), "Last index value");
    header_line(out, "STEP", index_unit, step_text(storage, selection, index),
                "Step, 0 for an irregular index");
    header_line(out, "NULL", "", null_text, "Null value");
    header_line(out, "COMP", "", "", "Company");
    header_line(out, "WELL", "", location ? location->well : "", "Well");
    header_line(out, "FLD", "", location ? location->area : "", "Field (area)");
    header_line(out, "LOC", "", "", "Location");
    header_line(out, "SRVC", "", "", "Service company");
    header_line(out, "DATE", "", log_date(storage, selection), "Date of the first record");

    std::vector<std::string> keys;
    for (const auto p : selection.params)
        keys.push_back(storage.param(p).key);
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
    const auto parameter_mnemonics = legal_mnemonics(names, {}, "TEXT");
    out.put("~Parameter Information\n");
    for (std::int32_t i = 0; i < text_values.count(); ++i) {
        const auto& line = text_values.lines[static_cast<std::size_t>(i)];
        const auto equals = line.find('=');
        const auto value = equals == std::string::npos ? line : line.substr(equals + 1);
        header_line(out, parameter_mnemonics[static_cast<std::size_t>(i)], "", one_line_utf8(value),
                    one_line_utf8(names[static_cast<std::size_t>(i)]));
    }

    out.put("~ASCII\n");
    for (const auto r : records) {
        const auto& record = *storage.record(r);
        put_index(out, record, index);
        for (const auto p : selection.params) {
            const float value = record.values[static_cast<std::size_t>(p)];
            out.put(' ');
            out.put_float(std::isfinite(value) ? value : k_las_null);
        }
        out.put('\n');
    }
}
