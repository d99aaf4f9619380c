#include "app/natural_order.h"

#include "library/time_works.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>

namespace {

// The day a name stands for when it is a date "YYYY-MM-DD" or "DD.MM.YYYY" and nothing else.
std::optional<std::uint32_t> date_of(const std::string& name) {
    if (name.size() != 10)
        return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t digits) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + digits; ++i) {
            if (name[i] < '0' || name[i] > '9')
                return std::nullopt;
            value = value * 10 + (name[i] - '0');
        }
        return value;
    };
    std::optional<int> year, month, day;
    if (name[4] == '-' && name[7] == '-') {
        year = number(0, 4), month = number(5, 2), day = number(8, 2);
    } else if (name[2] == '.' && name[5] == '.') {
        day = number(0, 2), month = number(3, 2), year = number(6, 4);
    }
    if (!year || !month || !day)
        return std::nullopt;
    return lib::checked_to_seconds(*year, *month, *day, 0, 0, 0);
}

} // namespace

void sort_naturally(std::vector<std::string>& names) {
    // The user's language; the program's own when the locale names none ("C", "C.UTF-8"), whose
    // collation would compare the bare character codes, numbers and all.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::Russian) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    struct Key {
        std::optional<std::uint32_t> date;
        QCollatorSortKey text;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (const auto& name : names)
        keys.push_back(Key{date_of(name), collator.sortKey(QString::fromStdString(name))});
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& [date_a, text_a] = keys[a];
        const auto& [date_b, text_b] = keys[b];
        if (date_a.has_value() != date_b.has_value())
            return date_a.has_value();
        if (date_a != date_b)
            return *date_a < *date_b;
        // Names the language counts equal ("7" and "07") keep one order all the same.
        const int by_text = text_a.compare(text_b);
        return by_text != 0 ? by_text < 0 : names[a] < names[b];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const auto i : order)
        sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}
