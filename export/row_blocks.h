#pragma once

// The data lines of an export, formatted in blocks of rows on every processor while the blocks
// before them are written, and written in their order.

#include "export/text_sink.h"

#include <cstddef>
#include <functional>

// Writes the lines of rows first .. last-1 from at, which has room for longest_row bytes per row
// and k_float_text_room more (export/number_text.h); returns the end of what it wrote. Called on several
// threads at once for different rows.
using RowFormatter = std::function<char*(char* at, std::size_t first, std::size_t last)>;

void put_rows(TextSink& out, std::size_t rows, std::size_t longest_row, const RowFormatter& format);
