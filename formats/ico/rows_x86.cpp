// Row converters with x86 vector instructions. Each function is compiled for
// the instruction set named in its attribute alone and chosen only when the
// processor has it (the 32-bit target assumes no vector unit at all). They
// give exactly the portable converters' pixels: the tests compare them on
// random rows of every width up to a few vector steps.
//
// Pixels are made sixteen at a time as four byte vectors, blue, green, red
// and alpha, one byte per pixel, then interleaved into 32-bit pixels. The
// alpha vector comes from two mask bytes; the colour vectors from the row
// (byte shuffles into the palette's byte planes at 4 bits, a blend of the
// two colours at 1 bit). Whatever is left of a row after the last whole
// step goes to the portable converter.
#include "formats/ico/rows_x86.h"

#if defined(__x86_64__) || defined(__i386__)

#include <smmintrin.h>
#include <tmmintrin.h>

#include "formats/cpu.h"

#define TAMB_SSE2 __attribute__((target("sse2")))
#define TAMB_SSSE3 __attribute__((target("ssse3")))
#define TAMB_SSE41 __attribute__((target("sse4.1")))

namespace ico {
namespace {

TAMB_SSE2 inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
TAMB_SSE2 inline void store16(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

inline u32 load32(const u8* p) {
    u32 v;
    __builtin_memcpy(&v, p, 4);  // one unaligned little-endian load
    return v;
}

// The eight bytes at p in the low half.
TAMB_SSSE3 inline __m128i load8(const u8* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

inline u32 load_u16(const u8* p) { return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8); }

// Sixteen bytes, one per pixel, all ones where the pixel's bit is set: the
// bits of the two bytes at p, most significant first.
TAMB_SSSE3 inline __m128i expand_bits(const u8* p) {
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    const __m128i bits = _mm_setr_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    const __m128i v = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(load_u16(p))), spread);
    return _mm_cmpeq_epi8(_mm_and_si128(v, bits), bits);
}

// The alpha bytes of sixteen pixels from their mask bits: 255 where the bit
// is clear (opaque), 0 where it is set.
TAMB_SSSE3 inline __m128i mask_alpha(const u8* mask) {
    return _mm_xor_si128(expand_bits(mask), _mm_set1_epi8(-1));
}

// Sixteen pixels from their byte planes, in pixel order.
TAMB_SSSE3 inline void store_pixels(u32* out, __m128i b, __m128i g, __m128i r, __m128i a) {
    const __m128i bg0 = _mm_unpacklo_epi8(b, g), bg1 = _mm_unpackhi_epi8(b, g);
    const __m128i ra0 = _mm_unpacklo_epi8(r, a), ra1 = _mm_unpackhi_epi8(r, a);
    store16(out, _mm_unpacklo_epi16(bg0, ra0));
    store16(out + 4, _mm_unpackhi_epi16(bg0, ra0));
    store16(out + 8, _mm_unpacklo_epi16(bg1, ra1));
    store16(out + 12, _mm_unpackhi_epi16(bg1, ra1));
}

// The alpha words of pixels 4k to 4k + 3 of the sixteen whose mask bits are
// the two bytes at mask.
TAMB_SSSE3 inline __m128i alpha_words(const u8* mask, u32 k) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(&kMaskAlpha.v[mask[k >> 1]][4 * (k & 1u)]));
}

// One bit per pixel: each colour byte is the first colour's, or the second's
// where the pixel's bit is set. The colours are spread once an image.
struct OneBitRows {
    __m128i b0, g0, r0, bd, gd, rd;

    TAMB_SSSE3 explicit OneBitRows(const u32* palette) {
        const u32 c0 = palette[0], c1 = palette[1];
        b0 = _mm_set1_epi8(static_cast<char>(c0));
        g0 = _mm_set1_epi8(static_cast<char>(c0 >> 8));
        r0 = _mm_set1_epi8(static_cast<char>(c0 >> 16));
        bd = _mm_xor_si128(b0, _mm_set1_epi8(static_cast<char>(c1)));
        gd = _mm_xor_si128(g0, _mm_set1_epi8(static_cast<char>(c1 >> 8)));
        rd = _mm_xor_si128(r0, _mm_set1_epi8(static_cast<char>(c1 >> 16)));
    }

    TAMB_SSSE3 void operator()(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) const {
        u32 x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i set = expand_bits(row + x / 8);
            store_pixels(out + x, _mm_xor_si128(b0, _mm_and_si128(set, bd)),
                         _mm_xor_si128(g0, _mm_and_si128(set, gd)), _mm_xor_si128(r0, _mm_and_si128(set, rd)),
                         mask_alpha(mask + x / 8));
        }
        finish_row(1, false, out, row, mask, palette, x, width);
    }
};

// Four bits per pixel: the sixteen indices of eight bytes (high nibble
// first) look up each of the palette's blue, green and red planes, split
// once an image, with one byte shuffle.
struct FourBitRows {
    __m128i b, g, r;

    TAMB_SSSE3 explicit FourBitRows(const u32* palette) {
        // Within each group of four entries: the four blues, greens, reds, unused.
        const __m128i gather = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        const __m128i p0 = _mm_shuffle_epi8(load16(palette), gather),
                      p1 = _mm_shuffle_epi8(load16(palette + 4), gather),
                      p2 = _mm_shuffle_epi8(load16(palette + 8), gather),
                      p3 = _mm_shuffle_epi8(load16(palette + 12), gather);
        const __m128i bg01 = _mm_unpacklo_epi32(p0, p1), bg23 = _mm_unpacklo_epi32(p2, p3);
        const __m128i rx01 = _mm_unpackhi_epi32(p0, p1), rx23 = _mm_unpackhi_epi32(p2, p3);
        b = _mm_unpacklo_epi64(bg01, bg23);
        g = _mm_unpackhi_epi64(bg01, bg23);
        r = _mm_unpacklo_epi64(rx01, rx23);
    }

    TAMB_SSSE3 void operator()(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) const {
        const __m128i low = _mm_set1_epi8(0x0F);
        u32 x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i bytes = load8(row + x / 2);
            const __m128i index =
                _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), low), _mm_and_si128(bytes, low));
            store_pixels(out + x, _mm_shuffle_epi8(b, index), _mm_shuffle_epi8(g, index),
                         _mm_shuffle_epi8(r, index), mask_alpha(mask + x / 8));
        }
        finish_row(4, false, out, row, mask, palette, x, width);
    }
};

// One row of a palette-dependent converter, set up for the row alone.
template <class Kernel>
TAMB_SSSE3 void kernel_row(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    const Kernel kernel(palette);
    kernel(out, row, mask, palette, width);
}

// Eight bits per pixel: a 256-entry palette is beyond a byte shuffle, so the
// colours are looked up one by one and the alpha joined four at a time.
TAMB_SSSE3 void convert8_ssse3(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    u32 x = 0;
    for (; x + 16 <= width; x += 16) {
        const u8* r = row + x;
        for (u32 k = 0; k < 4; ++k, r += 4) {
            const __m128i c = _mm_setr_epi32(static_cast<int>(palette[r[0]]), static_cast<int>(palette[r[1]]),
                                             static_cast<int>(palette[r[2]]), static_cast<int>(palette[r[3]]));
            store16(out + x + 4 * k, _mm_or_si128(_mm_and_si128(c, colour), alpha_words(mask + x / 8, k)));
        }
    }
    finish_row(8, false, out, row, mask, palette, x, width);
}

// With SSE4.1 each colour goes from the palette straight into its lane, the
// indices four to a load, eight pixels to a mask byte. The loop walks
// pointers, so that 32-bit code keeps them all in its few registers.
TAMB_SSE41 inline __m128i look_up4(const u32* palette, u32 i) {
    __m128i c = _mm_cvtsi32_si128(static_cast<int>(palette[i & 255u]));
    c = _mm_insert_epi32(c, static_cast<int>(palette[(i >> 8) & 255u]), 1);
    c = _mm_insert_epi32(c, static_cast<int>(palette[(i >> 16) & 255u]), 2);
    return _mm_insert_epi32(c, static_cast<int>(palette[i >> 24]), 3);
}

TAMB_SSE41 void convert8_sse41(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const u32 whole = width & ~7u;
    const u8* p = row;
    const u8* m = mask;
    for (u32 *o = out, *end = out + whole; o != end; o += 8, p += 8, ++m) {
        const __m128i* alpha = reinterpret_cast<const __m128i*>(kMaskAlpha.v[*m]);
        store16(o, _mm_or_si128(_mm_and_si128(look_up4(palette, load32(p)), colour), _mm_load_si128(alpha)));
        store16(o + 4, _mm_or_si128(_mm_and_si128(look_up4(palette, load32(p + 4)), colour), _mm_load_si128(alpha + 1)));
    }
    finish_row(8, false, out, row, mask, palette, whole, width);
}

// Sixteen bits per pixel, 5-5-5: each channel v becomes v * 255 / 31 rounded
// down, which is v * 1053 >> 7 for every 5-bit v, in 16-bit lanes. The green
// and red channels are multiplied where they stand (bits 5 and 9 up), so
// that the high half of the product is already the result.
TAMB_SSSE3 void convert16_ssse3(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    const __m128i blueBits = _mm_set1_epi16(0x001F), greenBits = _mm_set1_epi16(0x03E0),
                  redBits = _mm_set1_epi16(0x3E00);
    const __m128i times1053 = _mm_set1_epi16(1053), greenScale = _mm_set1_epi16(1053 << 4);
    const __m128i zero = _mm_setzero_si128();
    u32 x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i alpha = mask_alpha(mask + x / 8);
        const __m128i alphaHigh[2] = {_mm_unpacklo_epi8(zero, alpha), _mm_unpackhi_epi8(zero, alpha)};
        for (u32 k = 0; k < 2; ++k) {
            const __m128i w = load16(row + 2 * (x + 8 * k));
            const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(w, blueBits), times1053), 7);
            const __m128i g = _mm_mulhi_epu16(_mm_and_si128(w, greenBits), greenScale);
            const __m128i r = _mm_mulhi_epu16(_mm_and_si128(_mm_srli_epi16(w, 1), redBits), times1053);
            const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8)), ra = _mm_or_si128(r, alphaHigh[k]);
            store16(out + x + 8 * k, _mm_unpacklo_epi16(bg, ra));
            store16(out + x + 8 * k + 4, _mm_unpackhi_epi16(bg, ra));
        }
    }
    finish_row(16, false, out, row, mask, palette, x, width);
}

// Twenty-four bits per pixel: three loads hold sixteen pixels, and one byte
// shuffle spreads each four of them into their lanes, alpha lanes zeroed.
TAMB_SSSE3 void convert24_ssse3(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i spreadLast = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    u32 x = 0;
    for (; x + 16 <= width; x += 16) {
        const u8* p = row + 3 * x;
        const u8* m = mask + x / 8;
        const __m128i a = load16(p), b = load16(p + 16), c = load16(p + 32);
        store16(out + x, _mm_or_si128(_mm_shuffle_epi8(a, spread), alpha_words(m, 0)));
        store16(out + x + 4, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), alpha_words(m, 1)));
        store16(out + x + 8, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), alpha_words(m, 2)));
        store16(out + x + 12, _mm_or_si128(_mm_shuffle_epi8(c, spreadLast), alpha_words(m, 3)));
    }
    finish_row(24, false, out, row, mask, palette, x, width);
}

// A 32-bit image whose alpha comes from the mask.
TAMB_SSSE3 void convert32_mask_ssse3(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    u32 x = 0;
    for (; x + 16 <= width; x += 16) {
        for (u32 k = 0; k < 4; ++k)
            store16(out + x + 4 * k,
                    _mm_or_si128(_mm_and_si128(load16(row + 4 * (x + 4 * k)), colour), alpha_words(mask + x / 8, k)));
    }
    finish_row(32, true, out, row, mask, palette, x, width);
}

#if defined(__i386__)
// A 32-bit image with its own alpha in 32-bit code: a copy, sixteen pixels a
// step, faster than the 32-bit C libraries' copy (64-bit code keeps its C
// library's, which is tuned for the machine).
TAMB_SSE2 void convert32_sse2(u32* out, const u8* row, const u8*, const u32*, u32 width) {
    u32 x = 0;
    for (; x + 16 <= width; x += 16) {
        const u8* p = row + 4 * x;
        const __m128i a = load16(p), b = load16(p + 16), c = load16(p + 32), d = load16(p + 48);
        store16(out + x, a);
        store16(out + x + 4, b);
        store16(out + x + 8, c);
        store16(out + x + 12, d);
    }
    for (; x + 4 <= width; x += 4) store16(out + x, load16(row + 4 * x));
    for (; x < width; ++x) out[x] = load32(row + 4 * x);
}

template <RowConverter convert>
TAMB_SSE2 __attribute__((flatten)) void whole_sse2(u32* out, const StoredImage& image) {
    each_row<convert>(out, image);
}
#endif

// Whole images, compiled for the same instruction set as their rows.
template <RowConverter convert>
TAMB_SSSE3 __attribute__((flatten)) void whole_ssse3(u32* out, const StoredImage& image) {
    each_row<convert>(out, image);
}

template <RowConverter convert>
TAMB_SSE41 __attribute__((flatten)) void whole_sse41(u32* out, const StoredImage& image) {
    each_row<convert>(out, image);
}

template <class Kernel>
TAMB_SSSE3 __attribute__((flatten)) void whole_kernel(u32* out, const StoredImage& image) {
    each_row(out, image, Kernel(image.palette));
}

template <RowConverter convert>
constexpr Converters ssse3() {
    return Converters{convert, whole_ssse3<convert>};
}

template <class Kernel>
constexpr Converters ssse3_kernel() {
    return Converters{kernel_row<Kernel>, whole_kernel<Kernel>};
}

}  // namespace

Converters vector_converters(u32 bitCount, bool alphaFromMask, u32 features) {
    const Converters wide = avx2_converters(bitCount, alphaFromMask, features);
    if (wide.row != nullptr) return wide;
#if defined(__i386__)
    if (bitCount == 32 && !alphaFromMask)
        return (features & cpu::SSE2) ? Converters{convert32_sse2, whole_sse2<convert32_sse2>} : Converters{nullptr, nullptr};
#endif
    if (!(features & cpu::SSSE3)) return Converters{nullptr, nullptr};
    if (bitCount == 32) return alphaFromMask ? ssse3<convert32_mask_ssse3>() : Converters{nullptr, nullptr};
    switch (bitCount) {
        case 1: return ssse3_kernel<OneBitRows>();
        case 4: return ssse3_kernel<FourBitRows>();
        case 8:
            if (features & cpu::SSE41) return Converters{convert8_sse41, whole_sse41<convert8_sse41>};
            return ssse3<convert8_ssse3>();
        case 16: return ssse3<convert16_ssse3>();
        case 24: return ssse3<convert24_ssse3>();
        default: return Converters{nullptr, nullptr};
    }
}

}  // namespace ico

#else

namespace ico {
Converters vector_converters(u32, bool, u32) { return Converters{nullptr, nullptr}; }
}  // namespace ico

#endif
