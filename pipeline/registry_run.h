#pragma once

// One extraction run's use of the registry of processed packages, the same for every front end
// (talvex2-unpack, its watcher, the desktop program): under the work folder's run lock the
// temporaries a killed run left beside the registry are removed, the registry is loaded (another
// program may have changed it since), the job runs with it, and it is saved before the lock goes.
// How the lock is taken is the caller's: at once, after telling the user that it waits, or before
// the watcher hands the packages to its worker.

#include <functional>
#include <string>

class FilesDataStorage;
class RunLock;

// Runs job with the registry loaded from registry_file while the caller holds lock, and saves the
// registry after it. Returns why the registry could not be saved; empty when it was. What job and
// the loading throw goes to the caller, the registry then unsaved.
std::string run_with_registry(const RunLock& lock, const std::string& registry_file,
                              const std::function<void(FilesDataStorage& registry)>& job);
