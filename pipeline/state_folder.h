#pragma once

// Where the program keeps what belongs to it: the folder of the running executable, the private
// folder of an installed program, and the folders for its settings, its state and its work folder.

#include <stdexcept>
#include <string>
#include <vector>

// The folder of the running executable (symbolic links resolved), with its trailing '/'.
std::string program_folder();

// The private folder of an installed program, "<prefix>/lib/talvex2/" beside "<prefix>/bin/", with
// its trailing '/'; empty when the program does not run from an installed layout (a build tree or
// an unpacked copy keeps everything in the program folder).
std::string private_folder();

// A helper program of ours (the archiver): beside the executable, else in the private folder. When
// neither holds it, the path beside the executable, so that the message names where it was sought.
std::string helper_program(const std::string& name);

// The name of the settings file every program reads.
inline constexpr const char* k_settings_file_name = "talvex2.ini";

// The folders of the program's own files, each with its trailing '/'.
struct StateFolders {
    StateFolders() = default;
    // One folder for everything, as a portable copy keeps it (implicit, so a folder is enough).
    StateFolders(std::string folder) : config(folder), state(folder), cache(std::move(folder)) {}
    StateFolders(std::string config, std::string state, std::string cache)
        : config(std::move(config)), state(std::move(state)), cache(std::move(cache)) {}

    std::string settings_file() const { return config + k_settings_file_name; }

    std::string config; // the settings file
    std::string state;  // the registry of processed packages, the hand-over files
    std::string cache;  // the work folder temp.dir.tmp, its run lock and its index of the well files
};

// A per-user folder cannot be named: HOME is not set and neither is the XDG variable. what() says so.
class NoHomeFolder : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A copy of the program in a writable folder that is not an installed layout (a build tree, an
// unpacked copy) keeps everything beside the executable. An installed program, also when run as
// root, and a copy in a folder it cannot write use the per-user folders, created when missing:
//   config  $XDG_CONFIG_HOME/talvex2/  (~/.config/talvex2/)
//   state   $XDG_STATE_HOME/talvex2/   (~/.local/state/talvex2/)
//   cache   $XDG_CACHE_HOME/talvex2/   (~/.cache/talvex2/)
// An XDG variable that is empty or not an absolute path counts as not set. Throws NoHomeFolder.
StateFolders state_folders();

// The state folder of state_folders().
std::string state_folder();

// Earlier versions kept everything in "$XDG_DATA_HOME/Talvex2/" (or "~/.local/share/Talvex2/").
// Moves the settings, the registry and the index of the well files found there into the folders
// (a file the new folder already holds stays where it was), removes what only a run in progress
// needs (the work folder when empty, lock and hand-over files) and the old folder once empty.
// Returns one line for the user per file moved or left; nothing for a portable copy or when there
// is no old folder, so it says so once.
std::vector<std::string> move_earlier_state(const StateFolders& folders);

// What --help says about the folders above: a literal, so that a program's usage text takes it in.
#define TALVEX_STATE_FOLDERS_HELP                                                                                                      \
    "Настройки (talvex2.ini) лежат в $XDG_CONFIG_HOME/talvex2/ (~/.config/talvex2/), реестр\n"                    \
    "обработанных пакетов - в $XDG_STATE_HOME/talvex2/ (~/.local/state/talvex2/), рабочая папка -\n"   \
    "в $XDG_CACHE_HOME/talvex2/ (~/.cache/talvex2/). Копия программы в папке, куда можно писать\n" \
    "(не установленная), держит их рядом с собой.\n"
