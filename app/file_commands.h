#pragma once

// What the file commands of the main window decide before anything is touched: the questions they
// put to the user, the names a copy would merge into or replace, and how a file of a well is
// opened. Plain C++, so the texts and the decisions are tested without a window.

#include <string>
#include <string_view>
#include <vector>

// The question asked before dropped files are copied into the input folder: with 10 or more names
// only the folder is named, with fewer every name is listed, one a line.
std::string drop_question(const std::vector<std::string>& names, const std::string& from_path);

// The paths that name something (a link that points nowhere included); only these can be deleted.
std::vector<std::string> existing_items(const std::vector<std::string>& paths);

// The confirmation before the items go to the trash, naming what goes.
std::string delete_question(const std::vector<std::string>& paths);

// The second question, for the items the trash did not take: they would be gone for good.
std::string delete_for_good_question(const std::vector<std::string>& paths);

// The names of the sources that the destination folder (ending with '/') already holds under the
// same name; a copy would merge into those folders or replace those files.
std::vector<std::string> names_already_there(const std::vector<std::string>& sources,
                                             const std::string& destination);

// The question before merging into or replacing what names_already_there found.
std::string merge_question(const std::vector<std::string>& names, const std::string& destination);

// One message for the items an operation could not handle: the heading over one line per item.
std::string problems_text(const std::string& heading, const std::vector<std::string>& problems);

// How a file of a well is opened, by its last extension in any letter case: the records of a trip,
// text and the well's settings in the text editor; realtime data (the old station kinds included)
// and LAS exports with the program the desktop associates with them; anything else not at all.
enum class FileOpener { nothing, text_editor, realtime_viewer, associated_program };
FileOpener opener_for(std::string_view file_name);
