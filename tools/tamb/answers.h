// Result codes and error lines in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tamb {

// What the first bytes of a file look like, for the wording of errors.
enum class Kind { Icon, Cursor, AnimatedCursor, Unknown };
Kind kind_of(const uint8_t* head, size_t size);

// "BADI: the data cannot be read as an animated cursor".
std::string answer(uint32_t code, Kind kind);

// The answer of the library for the file named, worded for what its first
// bytes look like; for a file that cannot be opened, the system's reason.
std::string failure(uint32_t code, const std::string& name);

// Writes "NAME: MESSAGE" as one line on standard error.
void error_line(const std::string& name, const std::string& message);

}  // namespace tamb
