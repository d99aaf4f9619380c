#pragma once

// Earlier versions held the later packages of a well back behind a failed one and listed them in
// "<work folder>.held". Packages no longer wait for each other, so such a list is taken once: its
// packages that still exist go into the next run (a package handed over from outside the input
// folder would otherwise be forgotten), and the list is removed.

#include <string>
#include <vector>

struct LeftOverHeldPackages {
    std::vector<std::string> packages; // those that still exist, as the list names them
    std::string failure;               // the list could not be removed; empty when it could
};

// Reads and removes the list beside the work folder (work_folder without its trailing '/'), and
// the temporaries a killed writer of it left. A missing or foreign list names no package; a list cut
// short names those it holds whole. Call under the run lock.
LeftOverHeldPackages take_left_over_held_packages(const std::string& work_folder);
