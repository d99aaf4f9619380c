#pragma once

// Where the program keeps what belongs to it: the folder of the running executable, the private
// folder of an installed program, and the state folder for the settings file, the registry file,
// the hand-over files and the work folder.

#include <string>

// The folder of the running executable (symbolic links resolved), with its trailing '/'.
std::string program_folder();

// The private folder of an installed program, "<prefix>/lib/talvex2/" beside "<prefix>/bin/", with
// its trailing '/'; empty when the program does not run from an installed layout (a build tree or
// an unpacked copy keeps everything in the program folder).
std::string private_folder();

// A helper program of ours (the archiver): beside the executable, else in the private folder. When
// neither holds it, the path beside the executable, so that the message names where it was sought.
std::string helper_program(const std::string& name);

// An installed program always keeps its state in the per-user data folder, also when run as root;
// otherwise the program folder when it is writable (a build tree, an unpacked copy), else the
// per-user data folder "$XDG_DATA_HOME/Talvex2/" (or "~/.local/share/Talvex2/"), created when
// missing. Ends with '/'.
std::string state_folder();
