// The roles of a Windows cursor scheme, and the X cursor names that
// desktops, toolkits and browsers look up, each given to the Windows role
// nearest to it.
#pragma once

#include <cstddef>
#include <vector>

namespace tamb {

struct CursorRole {
    const char* name;                  // as Windows names it (the scheme's order)
    std::vector<const char*> xnames;   // the first gets the file, the others link to it
    std::vector<const char*> mirrored; // the first gets the file mirrored left to right, the others link to it
};

// Every role, in the order a scheme lists them.
const std::vector<CursorRole>& cursor_roles();

// The role of that Windows name (any case), or -1.
int role_named(const char* name, size_t length);

// Every X name of the table: what a theme of every role holds.
size_t x_name_count();

}  // namespace tamb
