// Row converters: one stored bitmap row (and its mask row) into one row of
// 32-bit blue, green, red, alpha pixels. Picked once per image by bit count,
// so the per-pixel loops carry no format branching.
#pragma once

#include "platform/types.h"
#include "formats/cpu.h"

namespace ico {

// palette: 256 entries (blue, green, red, unused); only palette images read
// it. mask: the image row's AND-mask bits, a set bit is transparent.
typedef void (*RowConverter)(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width);

// The converter for a bit count, or null for bit counts that have no pixel
// encoding (the pixel memory is then left as the host handed it over).
// Every depth but 32 takes its alpha from the mask (set bit 0, clear bit
// 255); with alphaFromMask a 32-bit image does too (its own alpha bytes are
// all 0). The colours never depend on the mask. features: the processor's
// vector instruction sets the converter may use (cpu::Feature bits; 0 for
// the portable converters, which give the same pixels).
RowConverter row_converter(u32 bitCount, bool alphaFromMask, u32 features = cpu::features());

// A stored colour bitmap and its mask, rows bottom-up as the file has them,
// each padded to a multiple of 4 bytes.
struct StoredImage {
    const u8* colour;
    const u8* mask;
    const u32* palette;  // as for RowConverter
    u32 width;
    u32 rows;
    u32 colourRowBytes;
    u32 maskRowBytes;
};

// Converts a whole image into width x rows pixels, top row first.
typedef void (*ImageConverter)(u32* out, const StoredImage& image);

// As row_converter, for whole images: the row loop runs inside the
// converter, so a small image pays one call and one set-up, not one a row.
ImageConverter image_converter(u32 bitCount, bool alphaFromMask, u32 features = cpu::features());

// Whether every fourth byte (the alpha of 32-bit pixels) is 0.
bool alpha_all_zero(const u8* pixels, usize bytes);

}  // namespace ico
