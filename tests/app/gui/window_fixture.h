#pragma once

// A state folder for the desktop program in a test: "talvex2.ini" naming an input folder and a data
// folder inside it, the packages the tests feed it, and the registry it keeps.

#include "pipeline/files_data_storage.h"
#include "tests/pipeline/job_fixture.h"

#include <QString>

struct StateFolder {
    StateFolder() {
        root.make_folder("input");
        root.make_folder("data");
        root.write("talvex2.ini", "[options]\nto_path=" + data() + "\nfrom_path=" + input() + "\n");
    }
    std::string path() const { return root.path(); }
    std::string input(const std::string& relative = "") const { return root / "input/" + relative; }
    std::string data(const std::string& relative = "") const { return root / "data/" + relative; }
    std::string work_folder() const { return root / "temp.dir.tmp"; }

    // A package of one well with a time-indexed file; returns its path.
    std::string write_package(const std::string& name, const std::string& area = "Север",
                              const std::string& well = "1") const {
        test_support::write_rzip_package(
            input(name), {well_description(area, well), realtime_entry("x.realtim", {1, 2, 3})});
        return input(name);
    }

    bool registered(const std::string& package) const {
        FilesDataStorage registry;
        registry.load(root / "TemporaryFileData.bin");
        FileData ignored;
        return registry.find(package, ignored);
    }

    TempFolder root;
};

inline QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}
