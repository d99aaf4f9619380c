#include "export/las_mnemonics.h"

#include "library/encoding.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

// Latin spelling of the Windows-1251 small letters а (0xE0) to я (0xFF).
constexpr std::array<const char*, 32> k_latin = {
    "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k", "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya"};

std::string legal_form(const std::string& name) {
    std::string legal;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const auto lower = static_cast<unsigned char>(lib::cp1251_lower(c));
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
            legal += c;
        } else if (lower >= 0xE0) {
            std::string latin = k_latin[lower - 0xE0];
            if (byte != lower && !latin.empty())
                latin[0] = static_cast<char>(latin[0] - 'a' + 'A');
            legal += latin;
        } else if (lower == 0xB8) { // ё
            legal += byte == lower ? "e" : "E";
        } else if (!legal.empty() && legal.back() != '_') {
            legal += '_';
        }
    }
    while (!legal.empty() && legal.back() == '_' && legal.size() > 1)
        legal.pop_back();
    return legal;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

} // namespace

std::vector<std::string> legal_mnemonics(const std::vector<std::string>& names,
                                         std::vector<std::string> taken, const std::string& fallback_prefix) {
    std::set<std::string> used;
    for (const auto& name : taken)
        used.insert(upper(name));
    std::vector<std::string> mnemonics;
    mnemonics.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto base = legal_form(names[i]);
        if (base.empty() || base == "_")
            base = fallback_prefix + std::to_string(i + 1);
        auto mnemonic = base;
        for (int n = 2; used.count(upper(mnemonic)) != 0; ++n)
            mnemonic = base + "_" + std::to_string(n);
        used.insert(upper(mnemonic));
        mnemonics.push_back(mnemonic);
    }
    return mnemonics;
}
