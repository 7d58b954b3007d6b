// Writing icon (.ico) and cursor (.cur) files.
//
// How a caller uses it:
//
//     formats::write::Image images[2];
//     images[0].bgra = px16; images[0].width = images[0].height = 16;   // a 32-bit bitmap
//     images[1].bgra = px256; images[1].width = images[1].height = 256;
//     images[1].png = true; images[1].pngData = stream; images[1].pngSize = n;  // compressed by the caller
//     Status s = formats::write::write_icon(FileType::ICON, images, 2, &output);
//
// A bitmap image is stored bottom row first with its AND mask set exactly
// where alpha is 0, so that hosts that draw with the mask and hosts that
// draw with alpha show the same picture. At 32 bits the pixels are stored as
// given; at 8, 4 or 1 bits the image must be opaque or fully transparent per
// pixel and hold no more colours than the palette: transparent pixels are
// stored black (a host drawing with the mask XORs the colour onto the
// screen), and black then takes a palette entry. Nothing lossy happens: an
// image that does not fit its depth is refused.
#pragma once

#include "formats/write/output.h"

namespace formats {
namespace write {

enum class FileType : u16 { ICON = 1, CURSOR = 2 };

// The largest edge a directory entry can state.
const u32 MAX_EDGE = 256;
// Entries of one directory (idCount is 16 bits).
const u32 MAX_IMAGES = 0xFFFF;

struct Image {
    const u8* bgra = nullptr;  // width * height pixels: B, G, R, A (straight), top row first
    u32 width = 0, height = 0;
    u32 bits = 32;             // bitmap storage: 32, 8, 4 or 1 bits per pixel
    bool png = false;          // stored as the PNG stream below instead of a bitmap
    const u8* pngData = nullptr;
    u32 pngSize = 0;
    u16 hotspotX = 0, hotspotY = 0;  // cursors only
};

// Whether the images can be written, without writing anything.
Status check_icon(FileType type, const Image* images, u32 count);
// The size of the file write_icon writes (after check_icon said OK).
u64 icon_size(const Image* images, u32 count);
// Writes the file. Checks first: nothing is written unless all is well.
Status write_icon(FileType type, const Image* images, u32 count, Output* out);

// Whether bgra fits a palette of 2^bits entries (OK, TOO_MANY_COLOURS or
// PARTIAL_ALPHA), and how many entries it takes.
Status palette_fits(const u8* bgra, u32 width, u32 height, u32 bits, u32* colours);

}  // namespace write
}  // namespace formats
