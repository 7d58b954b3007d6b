// PNG files as pictures, read with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tamb/writing/scale.h"

namespace tamb {

// What libpng may hold of the chunks other than the image data (text,
// colour profiles, each inflated): real icons carry a few kilobytes.
const size_t MAX_PNG_CHUNK_BYTES = size_t(8) << 20;
const uint32_t MAX_PNG_CHUNKS = 1000;

// Straight-alpha BGRA, top row first, whatever the file's colour type and
// depth. False with libpng's words when it cannot be read, or when it is
// larger than the library decodes (limits::MAX_IMAGE_EDGE a side,
// limits::MAX_IMAGE_PIXELS in all), which is refused before any row is
// made.
bool read_png(const std::vector<uint8_t>& bytes, Picture* picture, std::string* error);

// The picture compressed as a PNG stream (8-bit RGBA), in memory.
bool png_bytes(const Picture& picture, std::vector<uint8_t>* out, std::string* error);

}  // namespace tamb
