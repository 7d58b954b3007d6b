// Text in the code page animated cursors store their title and author in,
// Windows-1252, both ways.
#pragma once

#include <string>

namespace tamb {

// The UTF-8 text in Windows-1252. False with the words of the first
// character that code page lacks (or of bytes that are not UTF-8).
bool to_windows_1252(const std::string& utf8, std::string* out, std::string* error);

// Text read from a file, as UTF-8 for terminals and JSON: every byte as its
// character; the five bytes the code page leaves undefined become U+FFFD.
std::string utf8_from_1252(const std::string& text);

}  // namespace tamb
