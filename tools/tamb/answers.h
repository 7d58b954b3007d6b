// Result codes and error lines in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tamb {

struct Failure;

// What the first bytes of a file look like, for the wording of errors.
enum class Kind { Icon, Cursor, AnimatedCursor, Unknown };
Kind kind_of(const uint8_t* head, size_t size);

// The code's four characters, "????" when they are not printable.
std::string printable_code(uint32_t code);
// "the data cannot be read as an animated cursor".
std::string code_words(uint32_t code, Kind kind);

// The answer of the library for the file named, worded for what its first
// bytes look like; for a file that cannot be opened, the system's reason.
Failure failure(uint32_t code, const std::string& name);

// Writes the line on standard error, after what standard output holds.
void error_line_text(const std::string& line);

}  // namespace tamb
