#include "formats/ico/rows.h"

#include "platform/platform.h"
#include "formats/ico/rows_x86.h"

namespace ico {
namespace {

// Opaque when the mask bit is clear, transparent when it is set; the colour
// keeps its value either way.
inline u32 with_mask_alpha(u32 colour, const u8* mask, u32 x) {
    u32 transparent = (mask[x >> 3] >> (7 - (x & 7))) & 1u;
    return (colour & 0x00FFFFFFu) | ((transparent - 1u) & 0xFF000000u);
}

// Rows whose alpha is the mask, eight pixels to a mask byte, so that every
// bit position is a constant once the inner loop is unrolled; the tail pixel
// by pixel. colour(row, x) gives pixel x's blue, green and red.
template <class ColourAt>
inline void masked_row(u32* out, const u8* row, const u8* mask, u32 width, ColourAt colour) {
    u32 x = 0;
    for (; x + 8 <= width; x += 8) {
        const u32 m = mask[x >> 3];
        for (u32 k = 0; k < 8; ++k) {
            const u32 opaque = ((m >> (7 - k)) & 1u) - 1u;  // all ones when the mask bit is clear
            out[x + k] = (colour(row, x + k) & 0x00FFFFFFu) | (opaque & 0xFF000000u);
        }
    }
    for (; x < width; ++x) out[x] = with_mask_alpha(colour(row, x), mask, x);
}

template <class IndexAt>
inline void palette_row(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width, IndexAt index) {
    masked_row(out, row, mask, width, [&](const u8* r, u32 x) { return palette[index(r, x)]; });
}

void convert1(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    palette_row(out, row, mask, palette, width,
                [](const u8* r, u32 x) { return (r[x >> 3] >> (7 - (x & 7))) & 1u; });
}

void convert4(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    palette_row(out, row, mask, palette, width, [](const u8* r, u32 x) { return (r[x >> 1] >> ((~x & 1u) << 2)) & 0xFu; });
}

void convert8(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    palette_row(out, row, mask, palette, width, [](const u8* r, u32 x) { return static_cast<u32>(r[x]); });
}

// v * 255 / 31, rounded down, for each 5-bit value.
struct Expand5 {
    u8 v[32];
    constexpr Expand5() : v() {
        for (u32 i = 0; i < 32; ++i) v[i] = static_cast<u8>(i * 255 / 31);
    }
};
constexpr Expand5 kExpand5;

// Always 5-5-5 (quirks::SIXTEEN_BITS_ARE_555).
void convert16(u32* out, const u8* row, const u8* mask, const u32*, u32 width) {
    masked_row(out, row, mask, width, [](const u8* r, u32 x) {
        u32 w = static_cast<u32>(r[2 * x]) | (static_cast<u32>(r[2 * x + 1]) << 8);
        return kExpand5.v[w & 31u] | (static_cast<u32>(kExpand5.v[(w >> 5) & 31u]) << 8) |
               (static_cast<u32>(kExpand5.v[(w >> 10) & 31u]) << 16);
    });
}

inline u32 load32(const u8* p) {
    u32 v;
    __builtin_memcpy(&v, p, 4);  // one unaligned load, inlined even freestanding; the words are little-endian
    return v;
}

// The alpha words of four pixels for each value of their four mask bits
// (the first pixel's in bit 3): one load per pixel instead of a shift and a
// mask.
struct NibbleAlpha {
    u32 v[16][4];
    constexpr NibbleAlpha() : v() {
        for (u32 n = 0; n < 16; ++n)
            for (u32 k = 0; k < 4; ++k) v[n][k] = ((n >> (3 - k)) & 1u) != 0 ? 0u : 0xFF000000u;
    }
};
constexpr NibbleAlpha kNibbleAlpha;

// Four pixels from three words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
inline void words4(u32* out, const u8* row, const u32* alpha) {
    u32 a = load32(row), b = load32(row + 4), c = load32(row + 8);
    out[0] = (a & 0x00FFFFFFu) | alpha[0];
    out[1] = (((a >> 24) | (b << 8)) & 0x00FFFFFFu) | alpha[1];
    out[2] = (((b >> 16) | (c << 16)) & 0x00FFFFFFu) | alpha[2];
    out[3] = (c >> 8) | alpha[3];
}

// Pixels x (a multiple of 4) to the end of the row; row points at pixel x.
// Eight pixels to a mask byte, four at the edges, the tail pixel by pixel.
void convert24_words(u32* out, const u8* row, const u8* mask, u32 x, u32 width) {
    if ((x & 4u) != 0 && x + 4 <= width) {
        words4(out + x, row, kNibbleAlpha.v[mask[x >> 3] & 15u]);
        x += 4, row += 12;
    }
    for (; x + 8 <= width; x += 8, row += 24) {
        const u32 m = mask[x >> 3];
        words4(out + x, row, kNibbleAlpha.v[m >> 4]);
        words4(out + x + 4, row + 12, kNibbleAlpha.v[m & 15u]);
    }
    if (x + 4 <= width) {
        words4(out + x, row, kNibbleAlpha.v[mask[x >> 3] >> 4]);
        x += 4, row += 12;
    }
    for (; x < width; ++x, row += 3) {
        u32 colour = static_cast<u32>(row[0]) | (static_cast<u32>(row[1]) << 8) | (static_cast<u32>(row[2]) << 16);
        out[x] = with_mask_alpha(colour, mask, x);
    }
}

void convert24(u32* out, const u8* row, const u8* mask, const u32*, u32 width) {
    convert24_words(out, row, mask, 0, width);
}

void convert32(u32* out, const u8* row, const u8*, const u32*, u32 width) {
    plat::memcpy(out, row, static_cast<usize>(width) * 4);
}

// A 32-bit image whose alpha bytes are all 0 was made before alpha existed:
// its transparency is in the mask, as for the other depths.
void convert32_mask(u32* out, const u8* row, const u8* mask, const u32*, u32 width) {
    masked_row(out, row, mask, width, [](const u8* r, u32 x) { return load32(r + 4 * x); });
}

}  // namespace

bool alpha_all_zero(const u8* pixels, usize bytes) {
    // Images with alpha show it within their first rows, so look a block at
    // a time and stop at the first block that has some; an image without
    // alpha is read whole, by words the compiler can widen.
    constexpr usize BLOCK = 256;
    usize i = 0;
    for (; bytes - i >= BLOCK; i += BLOCK) {
        u32 any = 0;
        for (usize j = 0; j < BLOCK; j += 4) any |= load32(pixels + i + j);
        if ((any & 0xFF000000u) != 0) return false;
    }
    for (i += 3; i < bytes; i += 4)
        if (pixels[i] != 0) return false;
    return true;
}

namespace {

template <RowConverter convert>
__attribute__((flatten)) void whole(u32* out, const StoredImage& image) {
    each_row<convert>(out, image);
}

template <RowConverter convert>
constexpr Converters portable() {
    return Converters{convert, whole<convert>};
}

Converters converters(u32 bitCount, bool alphaFromMask, u32 features) {
    const Converters vector = vector_converters(bitCount, alphaFromMask, features);
    if (vector.row != nullptr) return vector;
    if (bitCount == 32 && alphaFromMask) return portable<convert32_mask>();
    switch (bitCount) {
        case 1: return portable<convert1>();
        case 4: return portable<convert4>();
        case 8: return portable<convert8>();
        case 16: return portable<convert16>();
        case 24: return portable<convert24>();
        case 32: return portable<convert32>();
        default: return Converters{nullptr, nullptr};
    }
}

}  // namespace

RowConverter row_converter(u32 bitCount, bool alphaFromMask, u32 features) {
    return converters(bitCount, alphaFromMask, features).row;
}

ImageConverter image_converter(u32 bitCount, bool alphaFromMask, u32 features) {
    return converters(bitCount, alphaFromMask, features).image;
}

}  // namespace ico
