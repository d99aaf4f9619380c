#pragma once

// The job empties its work folder before and after every package, everything below it included. So
// it works only in a folder it made itself: one that holds its marker, the hidden folder
// ".talvex2-work" (a hidden folder, because emptying the work folder leaves hidden folders in place).
// A folder that holds anything else, such as "/" or a home folder given by mistake, is refused
// before anything in it is touched.

#include <optional>
#include <stdexcept>
#include <string>

// The folder is not the job's own. what() names the folder.
class WorkFolderRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes work_folder (given without its trailing '/') ready for the job: a missing folder is created
// (one level) and an empty one accepted, each then given the marker; a folder with the marker is
// accepted as it is. False when the folder or its marker cannot be made. Throws WorkFolderRefused
// for a folder that holds anything but lacks the marker.
bool claim_work_folder(const std::string& work_folder);

// Why work_folder cannot be the work folder of a job with this input and data folder: it is one of
// them, holds one or lies inside one, also through symbolic links (emptying it would delete packages
// not yet unpacked or unpacked data). Nothing when it can. An empty folder setting is not compared.
std::optional<std::string> work_folder_overlap(const std::string& work_folder, const std::string& from_path,
                                               const std::string& to_path);
