// What the tests of the writing commands share: PNG inputs made in code,
// the pictures they hold, and the written files described by the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tests/cli_kit.h"

namespace clitest {

// A picture of straight BGRA pixels with opaque, partly and fully
// transparent areas, different for every seed.
struct Pixels {
    uint32_t width = 0, height = 0;
    Bytes bgra;
};
Pixels sample_pixels(uint32_t width, uint32_t height, uint32_t seed, bool partialAlpha = true);
// The same picture with at most `colours` opaque colours and transparent
// pixels, all black where alpha is 0 (as a palette image gives them back).
Pixels palette_pixels(uint32_t width, uint32_t height, uint32_t colours);
// As an 8-bit RGBA PNG file.
Bytes png_of(const Pixels& p);

struct WrittenImage {
    uint32_t width = 0, height = 0, bits = 0;
    bool png = false;
    uint32_t hotspotX = 0, hotspotY = 0;
};
struct Written {
    std::string format;  // "ICO", "CUR", "ANI", or "" when it does not describe
    std::vector<WrittenImage> images;  // an icon's, or every frame's in order
    std::vector<std::pair<uint32_t, int32_t>> steps;  // frame, delay
    bool sequenced = false;
    std::string title, author;  // as stored
};
Written describe_file(const Bytes& file);

}  // namespace clitest
