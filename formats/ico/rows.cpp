#include "rows.h"

#include "../../platform/platform.h"

namespace ico {
namespace {

// Opaque when the mask bit is clear, transparent when it is set; the colour
// keeps the table's value either way.
inline u32 with_mask_alpha(u32 colour, const u8* mask, u32 x) {
    u32 transparent = (mask[x >> 3] >> (7 - (x & 7))) & 1u;
    return (colour & 0x00FFFFFFu) | ((transparent - 1u) & 0xFF000000u);
}

// Palette rows, eight pixels to a mask byte, so that every bit position is
// a constant once the inner loop is unrolled; the tail pixel by pixel.
template <class IndexAt>
inline void palette_row(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width, IndexAt index) {
    u32 x = 0;
    for (; x + 8 <= width; x += 8) {
        const u32 m = mask[x >> 3];
        for (u32 k = 0; k < 8; ++k) {
            const u32 opaque = ((m >> (7 - k)) & 1u) - 1u;  // all ones when the mask bit is clear
            out[x + k] = (palette[index(row, x + k)] & 0x00FFFFFFu) | (opaque & 0xFF000000u);
        }
    }
    for (; x < width; ++x) out[x] = with_mask_alpha(palette[index(row, x)], mask, x);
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

void convert16(u32* out, const u8* row, const u8*, const u32*, u32 width) {
    for (u32 x = 0; x < width; ++x) {
        u32 w = static_cast<u32>(row[2 * x]) | (static_cast<u32>(row[2 * x + 1]) << 8);
        out[x] = kExpand5.v[w & 31u] | (static_cast<u32>(kExpand5.v[(w >> 5) & 31u]) << 8) |
                 (static_cast<u32>(kExpand5.v[(w >> 10) & 31u]) << 16) | 0xFF000000u;
    }
}

inline u32 load32(const u8* p) {
    u32 v;
    __builtin_memcpy(&v, p, 4);  // one unaligned load, inlined even freestanding; the words are little-endian
    return v;
}

// Four pixels from three words at a time: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
void convert24_words(u32* out, const u8* row, u32 x, u32 width) {
    for (; x + 4 <= width; x += 4, row += 12) {
        u32 a = load32(row), b = load32(row + 4), c = load32(row + 8);
        out[x] = a | 0xFF000000u;
        out[x + 1] = (a >> 24) | (b << 8) | 0xFF000000u;
        out[x + 2] = (b >> 16) | (c << 16) | 0xFF000000u;
        out[x + 3] = (c >> 8) | 0xFF000000u;
    }
    for (; x < width; ++x, row += 3)
        out[x] = static_cast<u32>(row[0]) | (static_cast<u32>(row[1]) << 8) | (static_cast<u32>(row[2]) << 16) |
                 0xFF000000u;
}

void convert24(u32* out, const u8* row, const u8*, const u32*, u32 width) { convert24_words(out, row, 0, width); }

#if defined(__x86_64__) || defined(__i386__)
// With SSSE3 one byte shuffle spreads four pixels at a time. The function is
// compiled for SSSE3 alone and chosen only when the processor has it.
typedef u8 Bytes16 __attribute__((vector_size(16)));

__attribute__((target("ssse3"))) void convert24_ssse3(u32* out, const u8* row, const u8*, const u32*, u32 width) {
    const Bytes16 alpha = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    u32 x = 0;
    // Each step loads 16 bytes for the 12 it uses: stop while 16 remain.
    for (; x + 6 <= width; x += 4, row += 12) {
        Bytes16 in;
        __builtin_memcpy(&in, row, 16);
#if defined(__clang__)
        Bytes16 spread = __builtin_shufflevector(in, in, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
#else
        const Bytes16 order = {0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0};
        Bytes16 spread = __builtin_shuffle(in, order);
#endif
        spread |= alpha;
        __builtin_memcpy(out + x, &spread, 16);
    }
    convert24_words(out, row, x, width);
}

bool has_ssse3() {
    u32 a, b, c, d;
    __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1u), "c"(0u));
    (void)a, (void)b, (void)d;
    return (c >> 9) & 1u;
}
#endif

void convert32(u32* out, const u8* row, const u8*, const u32*, u32 width) {
    plat::memcpy(out, row, static_cast<usize>(width) * 4);
}

// A 32-bit image whose alpha bytes are all 0 was made before alpha existed:
// its transparency is in the mask, as for the palette depths.
void convert32_mask(u32* out, const u8* row, const u8* mask, const u32*, u32 width) {
    for (u32 x = 0; x < width; ++x) {
        u32 colour = static_cast<u32>(row[4 * x]) | (static_cast<u32>(row[4 * x + 1]) << 8) |
                     (static_cast<u32>(row[4 * x + 2]) << 16);
        out[x] = with_mask_alpha(colour, mask, x);
    }
}

}  // namespace

bool alpha_all_zero(const u8* pixels, usize bytes) {
    // Images with alpha show it within their first rows, so stop there.
    for (usize i = 3; i < bytes; i += 4)
        if (pixels[i] != 0) return false;
    return true;
}

RowConverter row_converter(u32 bitCount, bool alphaFromMask, bool simd) {
    if (bitCount == 32 && alphaFromMask) return convert32_mask;
    switch (bitCount) {
        case 1: return convert1;
        case 4: return convert4;
        case 8: return convert8;
        case 16: return convert16;
        case 24:
#if defined(__x86_64__) || defined(__i386__)
            if (simd && has_ssse3()) return convert24_ssse3;
#endif
            return convert24;
        case 32: return convert32;
        default: return nullptr;
    }
}

}  // namespace ico
