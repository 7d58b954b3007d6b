// The colour table of a palette bitmap: the distinct colours of an image,
// sorted so that each pixel finds its index by binary search.
#pragma once

#include "formats/write/output.h"

namespace formats {
namespace write {

struct Palette {
    u32 colours[256];  // 0x00RRGGBB, ascending
    u32 count = 0;

    // Builds the table of bgra, transparent pixels as black. Answers
    // TOO_MANY_COLOURS past `limit` entries, PARTIAL_ALPHA for alpha other
    // than 0 and 255.
    Status build(const u8* bgra, u32 pixels, u32 limit);
    // The entry of a pixel that build() saw.
    u32 index_of(const u8* pixel) const;
};

// The colour a palette image stores for a pixel.
inline u32 palette_colour(const u8* p) {
    return p[3] == 0 ? 0 : (u32(p[2]) << 16) | (u32(p[1]) << 8) | p[0];
}

}  // namespace write
}  // namespace formats
