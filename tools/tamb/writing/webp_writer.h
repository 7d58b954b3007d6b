// Animated cursors as animated WebP: lossless, looping, each page shown
// for its delay.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tamb {

struct Frame {
    const uint8_t* bgra = nullptr;  // width * height B, G, R, A pixels, top row first
    uint32_t width = 0, height = 0;
    int32_t delay = 0;              // milliseconds
};

// The encoded file and what it plays.
struct WebpFile {
    std::vector<uint8_t> bytes;
    uint32_t width = 0, height = 0;  // the canvas
    std::vector<int32_t> durations;  // of each frame in the file, milliseconds
    uint64_t pixelsEncoded = 0;      // what the encoder was given: the frames' own pixels
};

// Frames smaller than the largest sit at the top left of a transparent
// canvas. A frame that changes nothing is joined into the one before,
// adding the delays: the animation plays the same.
// stop is asked before each frame; true abandons the encoding.
bool encode_webp(const std::vector<Frame>& frames, const std::function<bool()>& stop, WebpFile* out,
                 std::string* error);

}  // namespace tamb
