// Pages as PNG: 8-bit RGBA, straight alpha, as the page holds it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tamb {

// bgra: width * height pixels of B, G, R, A bytes, top row first.
bool write_png(std::FILE* file, const uint8_t* bgra, uint32_t width, uint32_t height, std::string* error);

}  // namespace tamb
