// PNG files as pictures, read with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tamb/scale.h"

namespace tamb {

// Straight-alpha BGRA, top row first, whatever the file's colour type and
// depth. False with libpng's words when it cannot be read.
bool read_png(const std::vector<uint8_t>& bytes, Picture* picture, std::string* error);

// The picture compressed as a PNG stream (8-bit RGBA), in memory.
bool png_bytes(const Picture& picture, std::vector<uint8_t>* out, std::string* error);

}  // namespace tamb
