// Text read from files in Windows-1252, the code page animated cursors
// store their title and author in, as UTF-8 for terminals and JSON.
#pragma once

#include <string>

namespace tamb {

// Every byte as its character; the five bytes the code page leaves
// undefined become U+FFFD.
std::string utf8_from_1252(const std::string& text);

}  // namespace tamb
