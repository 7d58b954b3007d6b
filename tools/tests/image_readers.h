// The program's outputs read back with the image libraries themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace clitest {

// A PNG as stored: its header and its rows, untransformed.
struct Png {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = -1;
    std::vector<uint8_t> bytes;  // rows top first, as stored
};
Png read_png(const std::string& path);

struct Webp {
    bool ok = false;
    uint32_t width = 0, height = 0;  // the canvas
    uint32_t loopCount = 0;
    uint32_t frameCount = 0;
    std::vector<int> durations;                 // from the demuxer, per frame
    std::vector<std::vector<uint8_t>> canvases; // BGRA, the canvas after each frame
};
Webp read_webp(const std::string& path);

}  // namespace clitest
