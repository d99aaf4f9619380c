#include "export/csv_writer.h"

#include "export/header_texts.h"
#include "library/encoding.h"
#include "library/time_works.h"

#include <cmath>
#include <cstdio>

namespace {

void put_field(TextSink& out, const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out.put(text);
        return;
    }
    out.put('"');
    for (const char c : text) {
        if (c == '"')
            out.put('"');
        out.put(c);
    }
    out.put('"');
}

void put_row(TextSink& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0)
            out.put(',');
        put_field(out, fields[i]);
    }
    out.put("\r\n");
}

void put_two_digits(TextSink& out, int value, char before) {
    const char text[3] = {before, static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    out.put(std::string_view(text, 3));
}

// "2026-12-01 08:30:15"; the text up to the minute is kept from the record before, since records
// come seconds apart.
class DateTimeColumn {
public:
    void put(TextSink& out, std::uint32_t time) {
        const std::uint32_t minute = time - time % 60;
        if (minute != held_minute || minute_text.empty()) {
            const auto t = lib::split_seconds(time);
            char text[24];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                          t.minute);
            minute_text = text;
            held_minute = minute;
        }
        out.put(minute_text);
        put_two_digits(out, static_cast<int>(time % 60), ':');
    }

private:
    std::uint32_t held_minute = 0;
    std::string minute_text;
};

void put_value(TextSink& out, float value) {
    out.put(',');
    if (std::isfinite(value))
        out.put_float(value);
}

} // namespace

void write_csv(const FileStorage& storage, const ExportSelection& selection, TextSink& out) {
    std::vector<std::string> keys = {"date_time", "time", "depth_z", "depth_cur", "lag_depth", "operation"};
    std::vector<std::string> texts = {"дата и время",
                                      "время, с",
                                      "глубина забоя, м",
                                      "текущая глубина, м",
                                      "глубина с учётом отставания, м",
                                      "операция"};
    for (const auto p : selection.params) {
        keys.push_back(lib::cp1251_to_utf8(storage.param(p).key));
        texts.push_back(param_description(storage.param(p)));
    }
    put_row(out, keys);
    put_row(out, texts);
    DateTimeColumn date_time;
    for (const auto r : selection.records) {
        const auto& record = *storage.record(r);
        date_time.put(out, record.time);
        out.put(',');
        out.put_uint(record.time);
        put_value(out, record.depth_z);
        put_value(out, record.depth_cur);
        put_value(out, record.lag_depth);
        out.put(',');
        out.put_uint(record.operation);
        for (const auto p : selection.params)
            put_value(out, record.values[static_cast<std::size_t>(p)]);
        out.put("\r\n");
    }
}
