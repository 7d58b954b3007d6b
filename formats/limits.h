// Limits a careful decoder sets, so that no file of a few kilobytes can make
// the library or the host allocate gigabytes. They are far above what real
// icons and cursors hold (256 x 256 images, a few hundred frames).
#pragma once

#include "platform/types.h"

namespace limits {

// Width or height of one image, in pixels.
const u32 MAX_IMAGE_EDGE = 16384;
// Pixels of one image: 4096 x 4096, 64 MiB of 32-bit pixels.
const u64 MAX_IMAGE_PIXELS = 4096ull * 4096;
// Pixel memory one load may ask for: every image of an icon (directory
// entries may all point at the same data), every frame of an animated
// cursor and the copies its sequence makes of repeated frames.
const u64 MAX_LOAD_PIXEL_BYTES = 256ull << 20;

}  // namespace limits

// The pixel memory one load has asked for so far.
class PixelBudget {
public:
    explicit PixelBudget(u64 limit = limits::MAX_LOAD_PIXEL_BYTES) : limit_(limit), used_(0) {}
    // Takes bytes from the budget, or refuses them and takes nothing.
    bool take(u64 bytes) {
        if (!fits(bytes)) return false;
        used_ += bytes;
        return true;
    }
    bool fits(u64 bytes) const { return bytes <= limit_ - used_; }
    u64 used() const { return used_; }

private:
    u64 limit_;
    u64 used_;
};
