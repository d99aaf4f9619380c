#pragma once

// The packages that did not go into their well and the wells they keep waiting. The merge takes only
// records newer than everything a well holds, so a package that failed (half arrived, a well that
// could not be locked, a full disk) must go in before any later package of its well: otherwise its
// records, older than the later package's, would be dropped when it is tried again. So while a
// failed package is held here, later packages of its well are unpacked but not merged, not
// registered, and held here as waiting, each named in the report, until the failed package goes in
// or is taken out of the input folder. A failed package whose well could not be learned (nothing of
// it could be unpacked) holds back the packages of every well.
//
// Kept in the file "<work folder>.held" beside the run lock, so that the runs of a watcher, which
// take only the packages that arrived, also retake the waiting ones. A missing or unreadable file is
// an empty one.

#include <map>
#include <optional>
#include <string>
#include <vector>

class HeldPackages {
public:
    // Loads the file; a package that is no longer there is dropped.
    explicit HeldPackages(std::string file);

    // The failed package that must go in before this package may enter the well folder, if any.
    std::optional<std::string> blocker(const std::string& package, const std::string& well_folder) const;

    // The package failed; well_folder is empty when its well is unknown.
    void failed(const std::string& package, const std::string& well_folder);
    // The package waits for a failed one.
    void waiting(const std::string& package, const std::string& well_folder);
    // The package went in (or is registered with nothing more to bring): it holds back nothing.
    void entered(const std::string& package);

    std::vector<std::string> waiting_packages() const;

    // Writes the file when it changed; the reason when it could not be written.
    std::optional<std::string> save();

private:
    struct Held {
        bool failed = false; // false: waiting
        std::string well_folder;
    };
    void hold(const std::string& package, Held held);

    std::string file;
    std::map<std::string, Held> packages;
    bool changed = false;
};
