/*
 * Formats record times, values and axis labels for the viewer. It also builds the readout for one
 * record: its time, three depths and operation, then one line per shown parameter in the order
 * given.
 */
#include "viewer/model/cursor_readout.h"

#include "library/encoding.h"
#include "library/time_works.h"

#include <cstdio>

// The seconds are appended to the formatted date and time, padded to two digits: time 75 adds
// ":15", and time 65 adds ":05". Times below 10 are returned without them.
std::string record_time_text(std::uint32_t time) {
    const auto text = lib::format_date_time(time);
    if (time < 10)
        return text;
    const auto seconds = time % 60;
    return text + (seconds < 10 ? ":0" : ":") + std::to_string(seconds);
}

// %.7g keeps 7 significant digits and drops trailing zeros: 1234.5 gives "1234.5", and
// 0.000012345678 gives "1.234568e-05".
std::string value_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", value);
    return text;
}

std::vector<ReadoutLine> cursor_readout(const RealtimeDocument& document, std::int32_t position,
                                        const std::vector<std::int32_t>& shown_params) {
    // An empty list tells show_readout that there is nothing to show.
    if (position < 0 || position >= document.size())
        return {};
    const auto& storage = document.storage();
    const auto read = document.record(position);
    const auto& record = read.fields;
    std::vector<ReadoutLine> lines = {
        {"Время", record_time_text(record.time)},
        {"Глубина забоя, м", value_text(record.depth_z)},
        {"Текущая глубина, м", value_text(record.depth_cur)},
        {"Глубина с отставанием, м", value_text(record.lag_depth)},
        {"Операция", record.operation == FileStorage::k_compact_operation ? "нет (краткая запись)"
                                                                          : std::to_string(record.operation)},
    };
    for (const auto p : shown_params)
        lines.push_back({lib::cp1251_to_utf8(storage.param(p).key),
                         value_text(read.values[static_cast<std::size_t>(p)])});
    return lines;
}

std::string axis_time_text(std::uint32_t time, double view_span_seconds) {
    const auto t = lib::split_seconds(time);
    char text[32];
    // Below 600 s the seconds are shown, below 172800 s hours and minutes, beyond that day and
    // month as well.
    if (view_span_seconds < 600.0)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    else if (view_span_seconds < 2 * 86400.0)
        std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
    else
        std::snprintf(text, sizeof text, "%02d.%02d %02d:%02d", t.day, t.month, t.hour, t.minute);
    return text;
}
