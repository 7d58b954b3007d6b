// Result codes and error lines in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tamb {

// What the first bytes of a file look like, for the wording of errors.
enum class Kind { Icon, Cursor, AnimatedCursor, Unknown };
Kind kind_of(const uint8_t* head, size_t size);

// The code's four characters, "????" when they are not printable.
std::string printable_code(uint32_t code);
// "the data cannot be read as an animated cursor".
std::string code_words(uint32_t code, Kind kind);

// Writes the line on standard error, after what standard output holds.
void error_line_text(const std::string& line);

}  // namespace tamb
