/*
 * Writes the CSV export: two header rows through put_row, which quotes fields where needed, then
 * each record block through put_rows, which hands a buffer sized from longest_row to the row
 * writer. Records the selection does not take write nothing. Each data row holds the date and
 * time, the raw time, the three depths, the operation and the selected parameter values.
 */
#include "export/csv_writer.h"

#include "export/header_texts.h"
#include "export/number_fields.h"
#include "export/number_text.h"
#include "export/row_blocks.h"
#include "library/encoding.h"
#include "library/time_works.h"

#include <cstring>

namespace {

void put_field(TextSink& out, const std::string& text) {
    // A field with no comma, quote or line break goes out as it is; any other is wrapped in quotes
    // with each inner quote doubled, so a"b becomes "a""b".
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
    // Header rows end in CR LF like the data rows.
    out.put("\r\n");
}

// "2026-12-01 08:30:15"; the text up to the minute is kept from the row before, since records
// come seconds apart.
class DateTimeColumn {
public:
    static constexpr std::size_t k_length = 19;

    char* put(char* at, std::uint32_t time) {
        // Rounds down to the whole minute: time 125 gives minute 120 and second 5.
        const std::uint32_t minute = time - time % 60;
        // held tells the first call apart, since held_minute 0 is itself a valid minute.
        if (minute != held_minute || !held) {
            minute_text = lib::iso_date_time(minute);
            held_minute = minute;
            held = true;
        }
        // Copies the first 16 characters, the date through the minutes; seconds are always below
        // 60, so two digits suffice.
        std::memcpy(at, minute_text.data(), 16);
        const auto second = time % 60;
        at[16] = ':';
        at[17] = static_cast<char>('0' + second / 10);
        at[18] = static_cast<char>('0' + second % 10);
        return at + k_length;
    }

private:
    bool held = false;
    std::uint32_t held_minute = 0;
    std::string minute_text;
};

} // namespace

void write_csv(const FileStorage& storage, const RecordBlocks& blocks, const ExportSelection& selection,
               TextSink& out) {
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
    // Bounds the length of one data row from the widest text each column can take, so no record
    // overflows the buffer put_rows provides.
    const std::size_t longest_row = DateTimeColumn::k_length + 1 + k_longest_uint_text +
                                    3 * (1 + k_longest_float_text) + 4 +
                                    selection.params.size() * (1 + k_longest_float_text) + 2;
    blocks([&](const FileStorage& block) {
        put_rows(out, static_cast<std::size_t>(block.record_count()), longest_row,
                 [&](char* at, std::size_t first, std::size_t last) {
                     // Each call of the row writer starts with its own minute cache.
                     DateTimeColumn date_time;
                     // Sized once per call; take_values overwrites it in place for each record.
                     std::vector<float> values(selection.params.size());
                     for (std::size_t r = first; r < last; ++r) {
                         const auto& record = *block.record(static_cast<std::int32_t>(r));
                         // Records outside the range are skipped, so a block can yield fewer rows
                         // than records.
                         if (!selection.takes(record))
                             continue;
                         at = date_time.put(at, record.time);
                         *at++ = ',';
                         at = put_uint_text(at, record.time);
                         const float depths[] = {record.depth_z, record.depth_cur, record.lag_depth};
                         // Each depth goes after a comma, and a depth that is not finite is
                         // written as the empty text.
                         at = put_float_fields(at, depths, std::size(depths), ',', "");
                         *at++ = ',';
                         at = put_uint_text(at, record.operation);
                         selection.take_values(record, values);
                         at = put_float_fields(at, values.data(), values.size(), ',', "");
                         *at++ = '\r';
                         *at++ = '\n';
                     }
                     // put_rows is given the end of what was written.
                     return at;
                 });
    });
}
