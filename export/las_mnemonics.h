#pragma once

// Mnemonics a strict LAS 2.0 reader accepts: ASCII letters, digits and '_' only (Cyrillic letters
// spelled in Latin ones), never empty, and unique ignoring letter case.

#include <string>
#include <vector>

// One mnemonic per name (Windows-1251), in order: ASCII letters, digits and '_' kept, Cyrillic
// letters spelled in Latin ones ("Їжак" gives "Yizhak"), every run of other characters one '_'
// ("#c" gives "_c"). A name whose legal form is empty or "_" becomes fallback_prefix and its
// position from 1; a form already taken, or among `taken`, gets "_2", "_3"...
std::vector<std::string> legal_mnemonics(const std::vector<std::string>& names,
                                         std::vector<std::string> taken, const std::string& fallback_prefix);
