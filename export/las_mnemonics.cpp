#include "export/las_mnemonics.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

// Latin spelling of the Cyrillic letters of Windows-1251 (bytes 0x80 to 0xFF; nothing for the
// other characters there). The hard and the soft sign are spelled as nothing.
constexpr std::array<const char*, 128> k_latin = {
    "Dj",    "Gj",    nullptr, "gj",    nullptr, nullptr, nullptr, nullptr, // 80
    nullptr, nullptr, "Lj",    nullptr, "Nj",    "Kj",    "C",     "Dz",    // 88
    "dj",    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, // 90
    nullptr, nullptr, "lj",    nullptr, "nj",    "kj",    "c",     "dz",    // 98
    nullptr, "U",     "u",     "J",     nullptr, "G",     nullptr, nullptr, // A0
    "E",     nullptr, "Ye",    nullptr, nullptr, nullptr, nullptr, "Yi",    // A8
    nullptr, nullptr, "I",     "i",     "g",     nullptr, nullptr, nullptr, // B0
    "e",     nullptr, "ye",    nullptr, "j",     "Dz",    "dz",    "yi",    // B8
    "A",     "B",     "V",     "G",     "D",     "E",     "Zh",    "Z",     // C0
    "I",     "Y",     "K",     "L",     "M",     "N",     "O",     "P",     // C8
    "R",     "S",     "T",     "U",     "F",     "Kh",    "Ts",    "Ch",    // D0
    "Sh",    "Shch",  "",      "Y",     "",      "E",     "Yu",    "Ya",    // D8
    "a",     "b",     "v",     "g",     "d",     "e",     "zh",    "z",     // E0
    "i",     "y",     "k",     "l",     "m",     "n",     "o",     "p",     // E8
    "r",     "s",     "t",     "u",     "f",     "kh",    "ts",    "ch",    // F0
    "sh",    "shch",  "",      "y",     "",      "e",     "yu",    "ya",    // F8
};

// ASCII letters, digits and '_' kept, Cyrillic letters spelled in Latin ones, and every run of
// other characters, wherever it is, one '_'.
std::string legal_form(const std::string& name) {
    std::string legal;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            legal += c;
        else if (byte >= 0x80 && k_latin[byte - 0x80] != nullptr)
            legal += k_latin[byte - 0x80];
        else if (legal.empty() || legal.back() != '_')
            legal += '_';
    }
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
