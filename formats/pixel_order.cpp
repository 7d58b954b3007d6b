// Decoded pixels (blue, green, red, alpha in memory, straight alpha) into
// the order a host wants, in place: words, not bytes, so that the loops
// vectorise, and with AVX2 one byte shuffle for eight pixels where only
// red and blue trade places.
#include "formats/pixel_order.h"

#include "formats/cpu.h"
#include "formats/formats.h"

namespace formats {

namespace {

// Little-endian words 0xAARRGGBB become 0xAABBGGRR.
inline u32 swapped(u32 w) { return (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16); }

// c * a / 255 rounded to the nearest, for c and a in 0..255, exactly
// (c * a + 127) / 255: with t = c * a + 128, (t + (t >> 8)) >> 8.
inline u32 times_alpha(u32 c, u32 a) {
    const u32 t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}

inline u32 premultiplied(u32 w) {
    const u32 a = w >> 24;
    return (a << 24) | (times_alpha((w >> 16) & 0xFFu, a) << 16) | (times_alpha((w >> 8) & 0xFFu, a) << 8) |
           times_alpha(w & 0xFFu, a);
}

#if defined(__x86_64__) || defined(__i386__)
// The compilers' vector types and the one builtin GCC and clang name alike,
// rather than <immintrin.h>, which clang for the Windows toolchain declares
// only when the whole file is built for AVX2.
typedef char Bytes32 __attribute__((vector_size(32)));

__attribute__((target("avx2"))) void swap_avx2(u32* words, usize count) {
    const Bytes32 order = {2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
                           2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15};
    usize i = 0;
    for (; i + 8 <= count; i += 8) {
        Bytes32 v;
        __builtin_memcpy(&v, words + i, sizeof v);
        v = __builtin_ia32_pshufb256(v, order);
        __builtin_memcpy(words + i, &v, sizeof v);
    }
    for (; i < count; ++i) words[i] = swapped(words[i]);
}
#endif

}  // namespace

void convert_pixels_portable(u32* pixels, usize count, PixelOrder order) {
    switch (order) {
        case PixelOrder::BGRA: return;
        case PixelOrder::RGBA:
            for (usize i = 0; i < count; ++i) pixels[i] = swapped(pixels[i]);
            return;
        case PixelOrder::BGRA_PREMULTIPLIED:
            for (usize i = 0; i < count; ++i) pixels[i] = premultiplied(pixels[i]);
            return;
        case PixelOrder::RGBA_PREMULTIPLIED:
            for (usize i = 0; i < count; ++i) pixels[i] = swapped(premultiplied(pixels[i]));
            return;
    }
}

void convert_pixels(u32* pixels, usize count, PixelOrder order) {
#if defined(__x86_64__) || defined(__i386__)
    if (order == PixelOrder::RGBA && (cpu::features() & cpu::AVX2) != 0) return swap_avx2(pixels, count);
#endif
    convert_pixels_portable(pixels, count, order);
}

}  // namespace formats
