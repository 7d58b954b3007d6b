// Which file of a Windows cursor pack plays which role: from its
// install.inf where that names a file the pack has, else from the names
// real packs give their files.
#pragma once

#include <string>
#include <vector>

#include "tools/tamb/reading/cursor_names.h"
#include "tools/tamb/reading/install_inf.h"

namespace tamb {

struct RoleFile {
    enum From { NONE, INSTALL_INF, FILE_NAME };
    int file = -1;          // an index into the pack's files, or -1
    From from = NONE;
    std::string infNamed;   // a file install.inf names for the role that the pack lacks
};

struct PackRoles {
    std::vector<RoleFile> roles;        // cursor_roles()'s order
    std::vector<std::string> unread;    // install.inf's lines that could not be read whole
    std::vector<int> unused;            // files that play no role
};

// The roles a file name means, the likeliest first (none when it says
// nothing): "Normal Select.cur" the arrow, "pointer.cur" the arrow or else
// the hand.
std::vector<int> roles_of_file_name(const std::string& file);

// The pack's roles, given its install.inf's bytes ("" when it has none)
// and its cursor files' names. False with the reason when install.inf's
// values expand past their bounds.
bool assign_roles(const std::string& installInf, const std::vector<std::string>& files, PackRoles* out,
                  std::string* error);

}  // namespace tamb
