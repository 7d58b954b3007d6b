// The pictures of an input file, for the commands that write files: a PNG
// file gives one, an icon or cursor every image of its directory, an
// animated cursor every image of every frame, with their hot spots and the
// animation's steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tamb/scale.h"

namespace tamb {

struct SourceImage {
    Picture picture;
    bool cursor = false;  // hotspotX/Y were stored with it
    uint32_t bitsPerPixel = 32;  // as stored, for choosing among images of one size
    uint32_t hotspotX = 0, hotspotY = 0;
};

struct SourceFrame {
    std::vector<SourceImage> images;
};

struct SourceStep {
    uint32_t frame = 0;
    int32_t delayMs = 0;
};

struct SourceFile {
    enum Kind { PNG, ICON, CURSOR, ANIMATION } kind = PNG;
    std::vector<SourceFrame> frames;  // one frame unless an animation
    std::vector<SourceStep> steps;    // an animation's
};

// Reads the file (or "-", standard input). False with the reason when it
// is neither a PNG file nor an icon, cursor or animated cursor that
// decodes whole.
bool read_pictures(const std::string& name, SourceFile* file, std::string* error);

// The image a frame is best shown by at `size` pixels (0: the largest),
// by the library's own policy; null when the frame holds no images (an
// animation's frame may hold an icon of none).
const SourceImage* best_of(const SourceFrame& frame, uint32_t size);

}  // namespace tamb
