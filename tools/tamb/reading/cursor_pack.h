// A Windows cursor pack's folder as xcursor --theme reads it: its .cur and
// .ani files and its install.inf, never anything a link leads to outside
// the folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tamb {

// Entries a pack's folder may hold: a real pack has a few dozen.
const size_t MAX_PACK_ENTRIES = 4096;

struct PackFolder {
    std::vector<std::string> files;     // cursor file names, in name order
    std::string inf;                    // install.inf's bytes ("" when none)
    std::string infName;                // its file name
    std::vector<std::string> outside;   // links that lead out of the folder (or nowhere), not followed
};

// False with the reason when the folder cannot be listed, holds more
// than MAX_PACK_ENTRIES entries, or its install.inf cannot be read or is
// larger than MAX_INF_BYTES.
bool read_pack_folder(const std::string& folder, PackFolder* out, std::string* error);

}  // namespace tamb
