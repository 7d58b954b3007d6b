// The roles of a Windows cursor pack and the X cursor names desktops look
// up for each, and which file of a pack plays which role: from its
// install.inf when it has one, else from the usual file names.
#pragma once

#include <string>
#include <vector>

namespace tamb {

struct CursorRole {
    const char* name;                 // as Windows names it (the scheme's order)
    std::vector<const char*> xnames;  // the first gets the file, the others link to it
};

// Every role, in the order a scheme lists them.
const std::vector<CursorRole>& cursor_roles();

// What install.inf's values may expand to through its [Strings]: each
// value at most MAX_INF_LINE_BYTES, all of them together at most
// MAX_INF_EXPANSION_FACTOR times the file's size more. A real pack's
// longest value (a scheme's fifteen paths) is about a kilobyte, each
// string named once.
const size_t MAX_INF_LINE_BYTES = size_t(64) << 10;
const size_t MAX_INF_EXPANSION_FACTOR = 4;

// The file of each role (an index into `files`, or -1), given the pack's
// install.inf text ("" when there is none) and its cursor files' names.
// A role install.inf names for a file that is not there is found by file
// name instead. False with the reason when install.inf's values expand
// past the bounds above.
bool assign_roles(const std::string& installInf, const std::vector<std::string>& files, std::vector<int>* roles,
                  std::string* error);

}  // namespace tamb
