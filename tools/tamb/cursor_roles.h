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

// The file of each role (an index into `files`, or -1), given the pack's
// install.inf text ("" when there is none) and its cursor files' names.
// A role install.inf names for a file that is not there is found by file
// name instead.
std::vector<int> assign_roles(const std::string& installInf, const std::vector<std::string>& files);

}  // namespace tamb
