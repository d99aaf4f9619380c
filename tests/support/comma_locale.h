#pragma once

// A locale whose decimal point is a comma (Russian), as the users of the system mostly have, for
// tests of what must not depend on the locale. scripts/setup installs it; where it is missing it is
// made for the test process in a folder of its own. Header-only.

#include "tests/support/temp_folder.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

// The name of a locale with a decimal comma that this process can set, or "" when none can be had
// (no locale sources on the system).
inline std::string comma_decimal_locale() {
    static const std::string name = [] {
        const auto usable = [](const char* candidate) {
            const locale_t locale = newlocale(LC_ALL_MASK, candidate, nullptr);
            if (locale == nullptr)
                return false;
            freelocale(locale);
            return true;
        };
        if (usable("ru_RU.UTF-8"))
            return std::string("ru_RU.UTF-8");
        // Made once for this process; the folder goes when the process ends.
        static const TempFolder folder;
        const auto made = folder.path() + "ru_RU.UTF-8";
        const auto command = "localedef -i ru_RU -f UTF-8 '" + made + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1)
            return std::string();
        setenv("LOCPATH", folder.path().c_str(), 1);
        return usable("ru_RU.UTF-8") ? std::string("ru_RU.UTF-8") : std::string();
    }();
    return name;
}

// The process runs under the comma-decimal locale (every category) while this lives.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() : saved(std::setlocale(LC_ALL, nullptr)) {
        const auto name = comma_decimal_locale();
        active = !name.empty() && std::setlocale(LC_ALL, name.c_str()) != nullptr &&
                 std::localeconv()->decimal_point == std::string(",");
    }
    ~CommaDecimalLocale() { std::setlocale(LC_ALL, saved.c_str()); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // False when no such locale could be had: the test is then skipped.
    bool active = false;

private:
    std::string saved;
};
