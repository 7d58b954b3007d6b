// Row converters with AVX2, for the depths where 16-byte vectors leave most
// of the time in shuffling (8, 16, 24 and 32 bits with the mask's alpha),
// and in 32-bit code for the plain copy of 32-bit rows, which the 32-bit C
// libraries do slower than these loads and stores (the 64-bit ones are
// tuned for the machine, and faster). Each function is compiled for AVX2
// alone and chosen only when the processor and the system have it; they give
// exactly the portable pixels.
//
// Written with the compilers' vector types and the few builtins that GCC and
// clang name alike rather than <immintrin.h>: clang targeting the Windows
// toolchain declares the AVX2 intrinsics only when the whole file is built
// for AVX2, and tamb.dll is built for any x86.
#include "formats/ico/rows_x86.h"

#if defined(__x86_64__) || defined(__i386__)

#include "formats/cpu.h"

#define TAMB_AVX2 __attribute__((target("avx2")))

namespace ico {
namespace {

typedef char Bytes32 __attribute__((vector_size(32)));
typedef char Bytes16 __attribute__((vector_size(16)));
typedef unsigned short Words16 __attribute__((vector_size(32)));  // unsigned: logical shifts
typedef short SignedWords16 __attribute__((vector_size(32)));
typedef u32 Pixels8 __attribute__((vector_size(32)));
typedef u32 Pixels4 __attribute__((vector_size(16)));
typedef long long Quads4 __attribute__((vector_size(32)));

template <class V>
TAMB_AVX2 inline V load(const void* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
TAMB_AVX2 inline void store(void* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}

// The high half of each 32-bit product of the words and k.
TAMB_AVX2 inline Words16 mul_high(Words16 w, u16 k) {
    return reinterpret_cast<Words16>(
        __builtin_ia32_pmulhuw256(reinterpret_cast<SignedWords16>(w), reinterpret_cast<SignedWords16>(Words16{} + k)));
}

// The alpha words of the eight pixels of mask byte m, one 32-byte load.
TAMB_AVX2 inline Pixels8 alpha8(u32 m) { return load<Pixels8>(kMaskAlpha.v[m]); }

// Eight 24-bit pixels from bytes 0 to 15 and 8 to 23 at p, each half spread
// into four lanes by one byte shuffle.
TAMB_AVX2 inline Pixels8 spread24(const u8* p, Bytes32 spread) {
    typedef long long Quads2 __attribute__((vector_size(16)));
    const Quads2 first = load<Quads2>(p);
    // The upper half is left unspecified: the insert fills it.
    const Quads4 low = __builtin_shufflevector(first, first, 0, 1, -1, -1);
    const Bytes32 both = reinterpret_cast<Bytes32>(__builtin_ia32_insert128i256(low, load<Quads2>(p + 8), 1));
    return reinterpret_cast<Pixels8>(__builtin_ia32_pshufb256(both, spread));
}

// Twenty-four bits per pixel, sixteen pixels a step.
TAMB_AVX2 void convert24_avx2(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    const Bytes32 spread = {0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128,
                            4, 5, 6, -128, 7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128};
    const u32 whole = width & ~15u;
    const u8* p = row;
    const u8* m = mask;
    u32* o = out;
    for (u32* end = out + whole; o != end; o += 16, p += 48, m += 2) {
        store(o, spread24(p, spread) | alpha8(m[0]));
        store(o + 8, spread24(p + 24, spread) | alpha8(m[1]));
    }
    finish_row(24, false, out, row, mask, palette, whole, width);
}

// Sixteen bits per pixel, sixteen pixels a step, the arithmetic of the SSSE3
// converter in twice the width. The words are first put in the order
// 0-3, 8-11 | 4-7, 12-15 so that interleaving within each half gives the
// pixels in their order.
TAMB_AVX2 void convert16_avx2(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    // The mask bit of each word in that order, the two mask bytes read as one
    // little-endian word: pixel k's is bit 7 - k, or 23 - k for k of 8 and more.
    const Words16 bits = {128, 64, 32, 16, 128 << 8, 64 << 8, 32 << 8, 16 << 8, 8, 4, 2, 1, 8 << 8, 4 << 8, 2 << 8, 1 << 8};
    u32 x = 0;
    for (; x + 16 <= width; x += 16) {
        const Quads4 raw = load<Quads4>(row + 2 * x);
        const Words16 w = reinterpret_cast<Words16>(__builtin_shufflevector(raw, raw, 0, 2, 1, 3));
        const Words16 b = ((w & 0x1F) * 1053) >> 7;
        const Words16 g = mul_high(w & 0x03E0, 1053 << 4);
        const Words16 r = mul_high((w >> 1) & 0x3E00, 1053);
        const u32 m = static_cast<u32>(mask[x / 8]) | (static_cast<u32>(mask[x / 8 + 1]) << 8);
        const Words16 opaque = reinterpret_cast<Words16>(((Words16{} + static_cast<u16>(m)) & bits) == 0);
        const Words16 bg = b | (g << 8), ra = r | (opaque & 0xFF00);
        // Within each half: words 0-3 of bg and ra interleaved, then 4-7.
        const Words16 lo = __builtin_shufflevector(bg, ra, 0, 16, 1, 17, 2, 18, 3, 19, 8, 24, 9, 25, 10, 26, 11, 27);
        const Words16 hi = __builtin_shufflevector(bg, ra, 4, 20, 5, 21, 6, 22, 7, 23, 12, 28, 13, 29, 14, 30, 15, 31);
        store(out + x, lo);
        store(out + x + 8, hi);
    }
    finish_row(16, false, out, row, mask, palette, x, width);
}

// The colours of the four pixels whose indices are the bytes of i, one lane
// after the other (an initialiser of all four makes compilers keep every
// index apart first, which 32-bit code has no registers for).
TAMB_AVX2 inline Pixels4 look_up4(const u32* palette, u32 i) {
    Pixels4 c = {palette[i & 255u], 0, 0, 0};
    c[1] = palette[(i >> 8) & 255u];
    c[2] = palette[(i >> 16) & 255u];
    c[3] = palette[i >> 24];
    return c;
}

// Pixels 0 to 7 at p, with the alpha of mask byte m. The loads of the
// colours bound this loop, so the alpha comes from the mask bits in
// registers (bit 7 - k for pixel k), not from kMaskAlpha.
TAMB_AVX2 inline Pixels8 palette8(const u32* palette, const u8* p, u32 m) {
    const Pixels4 low = look_up4(palette, load<u32>(p));
    const Pixels8 c = __builtin_shufflevector(low, look_up4(palette, load<u32>(p + 4)), 0, 1, 2, 3, 4, 5, 6, 7);
    const Pixels8 bits = {128, 64, 32, 16, 8, 4, 2, 1};
    const Pixels8 opaque = reinterpret_cast<Pixels8>(((Pixels8{} + m) & bits) == 0);
    return (c & 0x00FFFFFFu) | (opaque & 0xFF000000u);
}

// Eight bits per pixel, sixteen pixels a step, then eight: the colours are
// looked up one by one (a gather is slower than these loads on most
// processors), each straight into its lane, the indices four to a load. The
// loop walks pointers, so that 32-bit code keeps them in its few registers.
TAMB_AVX2 void convert8_avx2(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    const u32 whole = width & ~7u;
    const u8* p = row;
    const u8* m = mask;
    u32* o = out;
    for (u32* end = out + (width & ~15u); o != end; o += 16, p += 16, m += 2) {
        store(o, palette8(palette, p, m[0]));
        store(o + 8, palette8(palette, p + 8, m[1]));
    }
    if (whole & 8u) store(o, palette8(palette, p, m[0]));
    finish_row(8, false, out, row, mask, palette, whole, width);
}

#if defined(__i386__)
// A 32-bit image with its own alpha: a copy, 32 pixels a step, the rest 8 at
// a time and then one by one.
TAMB_AVX2 void convert32_avx2(u32* out, const u8* row, const u8*, const u32*, u32 width) {
    u32 x = 0;
    for (; x + 32 <= width; x += 32) {
        const u8* p = row + 4 * x;
        const Pixels8 a = load<Pixels8>(p), b = load<Pixels8>(p + 32), c = load<Pixels8>(p + 64),
                      d = load<Pixels8>(p + 96);
        store(out + x, a);
        store(out + x + 8, b);
        store(out + x + 16, c);
        store(out + x + 24, d);
    }
    for (; x + 8 <= width; x += 8) store(out + x, load<Pixels8>(row + 4 * x));
    for (; x < width; ++x) out[x] = load<u32>(row + 4 * x);
}
#endif

// A 32-bit image whose alpha comes from the mask.
TAMB_AVX2 void convert32_mask_avx2(u32* out, const u8* row, const u8* mask, const u32* palette, u32 width) {
    u32 x = 0;
    for (; x + 8 <= width; x += 8) store(out + x, (load<Pixels8>(row + 4 * x) & 0x00FFFFFFu) | alpha8(mask[x / 8]));
    finish_row(32, true, out, row, mask, palette, x, width);
}

template <RowConverter convert>
TAMB_AVX2 __attribute__((flatten)) void whole_avx2(u32* out, const StoredImage& image) {
    each_row<convert>(out, image);
}

template <RowConverter convert>
constexpr Converters avx2() {
    return Converters{convert, whole_avx2<convert>};
}

}  // namespace

Converters avx2_converters(u32 bitCount, bool alphaFromMask, u32 features) {
    if (!(features & cpu::AVX2)) return Converters{nullptr, nullptr};
    switch (bitCount) {
        case 8: return avx2<convert8_avx2>();
        case 16: return avx2<convert16_avx2>();
        case 24: return avx2<convert24_avx2>();
#if defined(__i386__)
        case 32: return alphaFromMask ? avx2<convert32_mask_avx2>() : avx2<convert32_avx2>();
#else
        case 32: return alphaFromMask ? avx2<convert32_mask_avx2>() : Converters{nullptr, nullptr};
#endif
        default: return Converters{nullptr, nullptr};
    }
}

}  // namespace ico

#else

namespace ico {
Converters avx2_converters(u32, bool, u32) { return Converters{nullptr, nullptr}; }
}  // namespace ico

#endif
