// The vector row converters, for row_converter's choice: SSE2, SSSE3 and
// SSE4.1 (rows_x86.cpp) and AVX2 (rows_avx2.cpp), with what they share.
#pragma once

#include "formats/ico/rows.h"

namespace ico {

// A depth's converter by rows and by whole images, the same pixels.
struct Converters {
    RowConverter row;
    ImageConverter image;
};

// The fastest vector converters for the depth among the processor features
// given (cpu::Feature bits), or nulls where only the portable ones apply.
Converters vector_converters(u32 bitCount, bool alphaFromMask, u32 features);

// The AVX2 converters for the depth, or nulls.
Converters avx2_converters(u32 bitCount, bool alphaFromMask, u32 features);

// The alpha words of the eight pixels of every mask byte value (opaque where
// the bit is clear): for 32-bit lanes one table load per four or eight
// pixels is cheaper than widening the mask bits.
struct MaskAlpha {
    alignas(32) u32 v[256][8];
    constexpr MaskAlpha() : v() {
        for (u32 m = 0; m < 256; ++m)
            for (u32 k = 0; k < 8; ++k) v[m][k] = ((m >> (7 - k)) & 1u) != 0 ? 0u : 0xFF000000u;
    }
};
inline constexpr MaskAlpha kMaskAlpha;

// The rest of a row from pixel x on (a multiple of 8, so that bit and nibble
// positions restart with a byte), by the portable converter.
inline void finish_row(u32 bits, bool alphaFromMask, u32* out, const u8* row, const u8* mask, const u32* palette,
                       u32 x, u32 width) {
    if (x < width)
        row_converter(bits, alphaFromMask, 0)(out + x, row + x * bits / 8, mask + x / 8, palette, width - x);
}

// The row loop of a whole-image converter, top row first: kernel(out, row,
// mask, palette, width) converts one row. Each whole-image converter is
// compiled for its rows' instruction set with everything inlined into it
// (flatten), so that what the rows set up is set up once an image.
template <class Kernel>
__attribute__((always_inline)) inline void each_row(u32* out, const StoredImage& stored, const Kernel& kernel) {
    // A copy the pixel stores cannot alias, so its fields stay in registers.
    const StoredImage image = stored;
    const u8* colour = image.colour + static_cast<usize>(image.rows - 1) * image.colourRowBytes;
    const u8* mask = image.mask + static_cast<usize>(image.rows - 1) * image.maskRowBytes;
    for (u32 y = 0; y < image.rows; ++y) {
        kernel(out, colour, mask, image.palette, image.width);
        out += image.width;
        colour -= image.colourRowBytes;
        mask -= image.maskRowBytes;
    }
}

// The same loop over a row converter.
template <RowConverter convert>
__attribute__((always_inline)) inline void each_row(u32* out, const StoredImage& stored) {
    const StoredImage image = stored;
    const u8* colour = image.colour + static_cast<usize>(image.rows - 1) * image.colourRowBytes;
    const u8* mask = image.mask + static_cast<usize>(image.rows - 1) * image.maskRowBytes;
    for (u32 y = 0; y < image.rows; ++y) {
        convert(out, colour, mask, image.palette, image.width);
        out += image.width;
        colour -= image.colourRowBytes;
        mask -= image.maskRowBytes;
    }
}

}  // namespace ico
