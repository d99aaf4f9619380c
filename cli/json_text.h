#pragma once

// Names (folders, packages, areas, wells) in what talvex2-unpack prints: as JSON strings for
// monitoring (--status --json, --wells --json) and as text for a terminal (--status, --wells). A
// name is bytes: UTF-8 as a rule, but a folder may be named in any bytes.
//
// In JSON, every byte that is not part of well-formed UTF-8 stands as the private-use character
// U+F700 plus the byte: 0xFF is "\uf7ff", 0x80 is "\uf780". The characters U+F780 to U+F7FF
// themselves never stand for themselves: a name holding one has each of its three bytes written so.
// Every U+F780 to U+F7FF of the JSON is therefore one byte of the name, and two names that differ
// give two strings that differ: a reader that wants the name's bytes back turns each such character
// into its byte and everything else into UTF-8.

#include <string>

// The text as a JSON string: quoted, with quotes, backslashes and control characters escaped, and
// bytes that are not UTF-8 as above.
std::string json_string(const std::string& text);

// The text for a terminal: control characters and bytes that are not UTF-8 as "\xNN" (a C1 control
// character as "\u0080" to "\u009f"), a backslash as "\\", everything else as it is.
std::string printable_text(const std::string& text);
