#pragma once

// The order in which the desktop program lists names: as people read them. Numbers go by their
// value (well 7 before well 12), letters as the user's language sorts them, and names that are a
// date ("2026-12-13", "13.12.2026", as stations name the folders of their packages) by that date,
// before the other names.

#include <string>
#include <vector>

void sort_naturally(std::vector<std::string>& names);
