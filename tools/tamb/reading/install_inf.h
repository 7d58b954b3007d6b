// A cursor pack's install.inf, read as the packs in the wild write it: the
// file each role is given, through the scheme line or the per-role lines,
// with [Strings] substituted, whatever the encoding, case, comments and
// unbalanced quotes, and the lines that could not be read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tamb {

// An install.inf is a few kilobytes; one past this is no cursor pack's.
const size_t MAX_INF_BYTES = size_t(1) << 20;
// What its values may expand to through [Strings]: each value at most
// MAX_INF_LINE_BYTES, all of them together at most
// MAX_INF_EXPANSION_FACTOR times the file's size more. A real pack's
// longest value (a scheme's fifteen paths) is about a kilobyte, each
// string named once.
const size_t MAX_INF_LINE_BYTES = size_t(64) << 10;
const size_t MAX_INF_EXPANSION_FACTOR = 4;

struct InfRoles {
    std::vector<std::string> file;     // per role (cursor_roles()'s order): a file name, "" when not named
    std::vector<std::string> unread;   // "line N: why", for each line that could not be read whole
};

// False with the reason when the values expand past the bounds above;
// anything else is read as far as it goes.
bool read_install_inf(const std::string& bytes, InfRoles* out, std::string* error);

// The text as UTF-8: UTF-16 with or without its byte-order mark, UTF-8,
// else Windows-1252.
std::string inf_text(const std::string& bytes);

}  // namespace tamb
