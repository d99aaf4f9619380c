#pragma once

// What the cursor line reads out at one record: its time in the program's calendar, its depths, its
// operation and the value of every shown parameter. UTF-8 lines.

#include "viewer/model/realtime_document.h"

#include <cstdint>
#include <string>
#include <vector>

struct ReadoutLine {
    std::string label;
    std::string value;
};

// The record at a position along the index (RealtimeDocument::nearest_position).
std::vector<ReadoutLine> cursor_readout(const RealtimeDocument& document, std::int32_t position,
                                        const std::vector<std::int32_t>& shown_params);

// "1 декабря 2026г. 8:00:15": the date and time as the log lines show them, with the seconds.
std::string record_time_text(std::uint32_t time);

// A value as the viewer shows it: up to 7 significant digits, no trailing zeros.
std::string value_text(double value);

// A tick label of a time axis: "08:30:15" when the view spans less than ten minutes, "08:30" less
// than two days, else "01.12 08:30".
std::string axis_time_text(std::uint32_t time, double view_span_seconds);
