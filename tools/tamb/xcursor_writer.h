// Cursors as Xcursor files, written by libXcursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tamb/picture_input.h"

namespace tamb {

// One image of an Xcursor file, before libXcursor takes it.
struct XImage {
    uint32_t nominal = 0;  // the size a desktop asks for
    Picture picture;       // straight BGRA
    uint32_t hotspotX = 0, hotspotY = 0;
    uint32_t delayMs = 0;  // to the next image of an animation
};

// Every nominal size of the file (each image's larger edge), and for an
// animation every step at each size, from the step's frame's own image of
// that size or else its best image scaled to fit.
std::vector<XImage> xcursor_images(const SourceFile& file);

// Premultiplied ARGB words, rounded to the nearest, as Xcursor stores them.
std::vector<uint32_t> premultiplied(const Picture& p);

// Writes the images to path, whole or not at all.
bool write_xcursor(const std::string& path, const std::vector<XImage>& images, std::string* error);

}  // namespace tamb
