// CRC-32, Adler-32 and the row filters, portable and (on x86) in vector
// form. The vector functions are compiled for their own instruction sets
// alone and called only when the processor has them, so the library still
// runs on any x86 processor.
#include "formats/png/kernels.h"

#include "formats/cpu.h"
#include "formats/png/bytes.h"

namespace png {
namespace {

// ---- Portable forms ---------------------------------------------------------

// CRC-32 (the polynomial of PNG and zlib), eight bytes per step: table k
// gives the CRC of a byte followed by k zero bytes.
struct CrcTables {
    u32 t[8][256];
    constexpr CrcTables() : t() {
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            for (u32 k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (u32 i = 0; i < 256; ++i)
            for (u32 k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    }
};
constexpr CrcTables kCrc;

// The CRC register (inverted at both ends by the caller) after n bytes.
u32 crc_portable(u32 c, const u8* p, usize n) {
    const auto& t = kCrc.t;
    for (; n >= 8; n -= 8, p += 8) {
        u32 lo = c ^ load32le(p);
        u32 hi = load32le(p + 4);
        c = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
    }
    for (; n; --n) c = t[0][(c ^ *p++) & 0xFFu] ^ (c >> 8);
    return c;
}

const u32 ADLER_MOD = 65521;
// The most bytes whose sums cannot overflow 32 bits before the reduction.
const usize ADLER_BLOCK = 5552;

// Adler-32 sums a (low half) and b (high half) after n more bytes.
u32 adler_portable(u32 adler, const u8* p, usize n) {
    u32 a = adler & 0xFFFFu, b = adler >> 16;
    while (n) {
        usize block = n < ADLER_BLOCK ? n : ADLER_BLOCK;
        n -= block;
        for (; block >= 8; block -= 8, p += 8) {
            a += p[0]; b += a;
            a += p[1]; b += a;
            a += p[2]; b += a;
            a += p[3]; b += a;
            a += p[4]; b += a;
            a += p[5]; b += a;
            a += p[6]; b += a;
            a += p[7]; b += a;
        }
        for (; block; --block) {
            a += *p++;
            b += a;
        }
        a %= ADLER_MOD;
        b %= ADLER_MOD;
    }
    return (b << 16) | a;
}

inline u32 absolute(i32 v) { return static_cast<u32>(v < 0 ? -v : v); }

// The neighbour nearest a + b - c, ties going to a, then b; written as two
// conditional moves, which both compilers keep free of branches.
inline u32 paeth(u32 a, u32 b, u32 c) {
    i32 towardA = static_cast<i32>(b) - static_cast<i32>(c);  // p - a
    i32 towardB = static_cast<i32>(a) - static_cast<i32>(c);  // p - b
    u32 pa = absolute(towardA), pb = absolute(towardB), pc = absolute(towardA + towardB);
    u32 pick = a, best = pa;
    if (pb < best) pick = b, best = pb;
    if (pc < best) pick = c;
    return pick;
}

// BPP: bytes per complete pixel, at least 1; n is a multiple of BPP when
// BPP > 1. The left and upper-left neighbours stay in locals, one per byte
// of the pixel, so the chain from one pixel to the next does not go through
// memory.
template <u32 BPP>
void unfilter_portable(u32 type, u8* row, const u8* prior, usize n) {
    if (n < BPP) return;  // only a 1-byte row of a 1-byte pixel format can be this short
    switch (type) {
        case 1: {
            u8 a[BPP];
            for (u32 k = 0; k < BPP; ++k) a[k] = row[k];
            for (usize i = BPP; i < n; i += BPP)
#pragma GCC unroll 8
                for (u32 k = 0; k < BPP; ++k) row[i + k] = a[k] = static_cast<u8>(row[i + k] + a[k]);
            break;
        }
        case 2:
            for (usize i = 0; i < n; ++i) row[i] = static_cast<u8>(row[i] + prior[i]);
            break;
        case 3: {
            u8 a[BPP];
            for (u32 k = 0; k < BPP; ++k) row[k] = a[k] = static_cast<u8>(row[k] + (prior[k] >> 1));
            for (usize i = BPP; i < n; i += BPP)
#pragma GCC unroll 8
                for (u32 k = 0; k < BPP; ++k)
                    row[i + k] = a[k] = static_cast<u8>(row[i + k] + ((a[k] + prior[i + k]) >> 1));
            break;
        }
        case 4: {
            u32 a[BPP], c[BPP];
            for (u32 k = 0; k < BPP; ++k) {
                c[k] = prior[k];
                row[k] = static_cast<u8>(row[k] + c[k]);
                a[k] = row[k];
            }
            for (usize i = BPP; i < n; i += BPP)
#pragma GCC unroll 8
                for (u32 k = 0; k < BPP; ++k) {
                    u32 b = prior[i + k];
                    u32 x = (row[i + k] + paeth(a[k], b, c[k])) & 0xFFu;
                    row[i + k] = static_cast<u8>(x);
                    a[k] = x;
                    c[k] = b;
                }
            break;
        }
        default: break;
    }
}

Unfilter portable_unfilter(u32 bitsPerPixel) {
    switch (bitsPerPixel) {
        case 16: return unfilter_portable<2>;
        case 24: return unfilter_portable<3>;
        case 32: return unfilter_portable<4>;
        case 48: return unfilter_portable<6>;
        case 64: return unfilter_portable<8>;
        default: return unfilter_portable<1>;  // 1 to 8 bits
    }
}

// ---- Vector forms -------------------------------------------------------------

#if defined(__x86_64__) || defined(__i386__)

typedef u8 V16u8 __attribute__((vector_size(16)));
typedef char V16c __attribute__((vector_size(16)));
typedef short V8i16 __attribute__((vector_size(16)));
typedef int V4i32 __attribute__((vector_size(16)));
typedef u32 V4u32 __attribute__((vector_size(16)));
typedef long long V2i64 __attribute__((vector_size(16)));
typedef u64 V2u64 __attribute__((vector_size(16)));

// Bytes 0 to 7 (or 8 to 15) of v spread into the 16-bit lanes, and back.
// (GCC is given the unpack instructions by name: its generic shuffle with a
// zero vector does not always become them.)
__attribute__((target("sse2"))) inline V8i16 widen(V16u8 v) {
    const V16c zero = {};
#if defined(__clang__)
    return reinterpret_cast<V8i16>(__builtin_shufflevector(reinterpret_cast<V16c>(v), zero, 0, 16, 1, 16, 2, 16, 3,
                                                           16, 4, 16, 5, 16, 6, 16, 7, 16));
#else
    return reinterpret_cast<V8i16>(__builtin_ia32_punpcklbw128(reinterpret_cast<V16c>(v), zero));
#endif
}

__attribute__((target("sse2"))) inline V8i16 widen_high(V16u8 v) {
    const V16c zero = {};
#if defined(__clang__)
    return reinterpret_cast<V8i16>(__builtin_shufflevector(reinterpret_cast<V16c>(v), zero, 8, 16, 9, 16, 10, 16,
                                                           11, 16, 12, 16, 13, 16, 14, 16, 15, 16));
#else
    return reinterpret_cast<V8i16>(__builtin_ia32_punpckhbw128(reinterpret_cast<V16c>(v), zero));
#endif
}

__attribute__((target("sse2"))) inline u64 narrow(V8i16 v) {
    V16c packed = __builtin_ia32_packuswb128(v, v);
    return reinterpret_cast<V2u64>(packed)[0];
}

__attribute__((target("sse2"))) inline V16u8 bytes_of(u64 v) {
    V2u64 x = {v, 0};
    return reinterpret_cast<V16u8>(x);
}

// Adler-32, 16 bytes a step: the byte sum by psadbw, the weighted sum
// (16 down to 1) by pmaddwd on the bytes widened to 16 bits.
__attribute__((target("sse2"))) u32 adler_sse2(u32 adler, const u8* p, usize n) {
    u32 a = adler & 0xFFFFu, b = adler >> 16;
    const V8i16 weightsLow = {16, 15, 14, 13, 12, 11, 10, 9};
    const V8i16 weightsHigh = {8, 7, 6, 5, 4, 3, 2, 1};
    const V16c zero = {};
    while (n >= 16) {
        // ADLER_BLOCK is 347 steps of 16 bytes.
        usize block = n < ADLER_BLOCK ? n & ~static_cast<usize>(15) : ADLER_BLOCK;
        n -= block;
        V4u32 byteSum = {}, weighted = {}, earlier = {};
        for (usize k = block / 16; k; --k, p += 16) {
            V16u8 v;
            __builtin_memcpy(&v, p, 16);
            earlier += byteSum;  // every earlier byte counts 16 more times
            byteSum += reinterpret_cast<V4u32>(__builtin_ia32_psadbw128(reinterpret_cast<V16c>(v), zero));
            weighted += reinterpret_cast<V4u32>(__builtin_ia32_pmaddwd128(widen(v), weightsLow));
            weighted += reinterpret_cast<V4u32>(__builtin_ia32_pmaddwd128(widen_high(v), weightsHigh));
        }
        // byteSum holds two 64-bit halves; earlier and weighted four lanes.
        u64 bytes = static_cast<u64>(byteSum[0]) + byteSum[2];
        u64 before = static_cast<u64>(earlier[0]) + earlier[2];
        u64 weights = static_cast<u64>(weighted[0]) + weighted[1] + weighted[2] + weighted[3];
        u64 newB = b + static_cast<u64>(a) * block + 16 * before + weights;
        a = static_cast<u32>((a + bytes) % ADLER_MOD);
        b = static_cast<u32>(newB % ADLER_MOD);
    }
    return adler_portable((b << 16) | a, p, n);
}

// Adler-32 with AVX2, two 32-byte vectors a step: the byte sums by vpsadbw,
// the weighted sum (64 down to 1 over the step) by vpmaddubsw (bytes
// unsigned, weights signed bytes; a pair of products is at most 255 * 127,
// which does not saturate) then vpmaddwd with ones. Each vector has its own
// multiply chain and the step one "earlier" add. (Compilers' vector types and
// builtins, not <immintrin.h>: clang for the Windows toolchain declares the
// AVX2 intrinsics only in files built wholly for AVX2.)
typedef char V32c __attribute__((vector_size(32)));
typedef short V16i16 __attribute__((vector_size(32)));
typedef u32 V8u32 __attribute__((vector_size(32)));

// Steps of 64 bytes between reductions. The largest lane is "earlier": each
// 64-bit lane of the byte sum grows by at most 16 * 255 a step, and earlier
// adds the byte sum of every step before, so after k steps it holds up to
// 4080 * k(k-1)/2. (A weighted lane grows by at most 255 * (64+63+62+61 +
// 32+31+30+29) a step, far less.) The 64-bit sums after the loop cannot
// overflow.
const usize ADLER_AVX2_STEPS = 1024;
static_assert(4080ull * ADLER_AVX2_STEPS * (ADLER_AVX2_STEPS - 1) / 2 <= 0xFFFFFFFFull,
              "a 32-bit lane of the AVX2 sums could overflow");

__attribute__((target("avx2"))) u32 adler_avx2(u32 adler, const u8* p, usize n) {
    u32 a = adler & 0xFFFFu, b = adler >> 16;
    const V32c weightsFirst = {64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49,
                               48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33};
    const V32c weightsSecond = {32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
    const V16i16 ones = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const V32c zero = {};
    while (n >= 64) {
        usize steps = n / 64 < ADLER_AVX2_STEPS ? n / 64 : ADLER_AVX2_STEPS;
        n -= steps * 64;
        V8u32 byteSum = {}, weightedFirst = {}, weightedSecond = {}, earlier = {};
        for (usize k = steps; k; --k, p += 64) {
            V32c first, second;
            __builtin_memcpy(&first, p, 32);
            __builtin_memcpy(&second, p + 32, 32);
            earlier += byteSum;  // every earlier byte counts 64 more times
            byteSum += reinterpret_cast<V8u32>(__builtin_ia32_psadbw256(first, zero)) +
                       reinterpret_cast<V8u32>(__builtin_ia32_psadbw256(second, zero));
            weightedFirst += reinterpret_cast<V8u32>(
                __builtin_ia32_pmaddwd256(__builtin_ia32_pmaddubsw256(first, weightsFirst), ones));
            weightedSecond += reinterpret_cast<V8u32>(
                __builtin_ia32_pmaddwd256(__builtin_ia32_pmaddubsw256(second, weightsSecond), ones));
        }
        // byteSum and earlier hold four 64-bit lanes (the odd halves zero);
        // the weighted sums eight 32-bit lanes.
        const V8u32 weighted = weightedFirst + weightedSecond;
        u64 bytes = static_cast<u64>(byteSum[0]) + byteSum[2] + byteSum[4] + byteSum[6];
        u64 before = static_cast<u64>(earlier[0]) + earlier[2] + earlier[4] + earlier[6];
        u64 weights = static_cast<u64>(weighted[0]) + weighted[1] + weighted[2] + weighted[3] + weighted[4] +
                      weighted[5] + weighted[6] + weighted[7];
        u64 newB = b + static_cast<u64>(a) * (steps * 64) + 64 * before + weights;
        a = static_cast<u32>((a + bytes) % ADLER_MOD);
        b = static_cast<u32>(newB % ADLER_MOD);
    }
    return adler_portable((b << 16) | a, p, n);
}

// CRC-32 by carry-less multiplication: four 16-byte lanes folded forward 64
// bytes at a time, folded into one, reduced to 64 and then (Barrett) to 32
// bits. The constants are powers of x modulo the polynomial, bit-reflected.
__attribute__((target("sse2,pclmul"))) inline V2i64 fold(V2i64 x, V2i64 k, V2i64 next) {
    return __builtin_ia32_pclmulqdq128(x, k, 0x00) ^ __builtin_ia32_pclmulqdq128(x, k, 0x11) ^ next;
}

__attribute__((target("sse2,pclmul"))) inline V2i64 load128(const u8* p) {
    V2i64 v;
    __builtin_memcpy(&v, p, 16);
    return v;
}

__attribute__((target("sse2,pclmul"))) u32 crc_pclmul(u32 c, const u8* p, usize n) {
    if (n < 64) return crc_portable(c, p, n);
    const V2i64 k1k2 = {0x154442bd4LL, 0x1c6e41596LL};
    const V2i64 k3k4 = {0x1751997d0LL, 0x0ccaa009eLL};
    const V2i64 k5 = {0x163cd6124LL, 0};
    const V2i64 poly = {0x1db710641LL, 0x1f7011641LL};  // the polynomial, and its Barrett constant
    const V2i64 low32 = {0xFFFFFFFFLL, 0xFFFFFFFFLL};

    V2i64 x1 = load128(p), x2 = load128(p + 16), x3 = load128(p + 32), x4 = load128(p + 48);
    x1 ^= V2i64{static_cast<long long>(c), 0};
    p += 64;
    n -= 64;
    for (; n >= 64; n -= 64, p += 64) {
        x1 = fold(x1, k1k2, load128(p));
        x2 = fold(x2, k1k2, load128(p + 16));
        x3 = fold(x3, k1k2, load128(p + 32));
        x4 = fold(x4, k1k2, load128(p + 48));
    }
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    for (; n >= 16; n -= 16, p += 16) x1 = fold(x1, k3k4, load128(p));

    // 128 bits to 64: the low half times k4 into the high half.
    V2i64 t = __builtin_ia32_pclmulqdq128(x1, k3k4, 0x10);
    x1 = V2i64{x1[1], 0} ^ t;
    // 96 bits to 64: the low 32 times k5 into the rest.
    V4u32 w = reinterpret_cast<V4u32>(x1);
    V2i64 rest = reinterpret_cast<V2i64>(V4u32{w[1], w[2], w[3], 0});
    x1 = __builtin_ia32_pclmulqdq128(x1 & V2i64{0xFFFFFFFFLL, 0}, k5, 0x00) ^ rest;
    // Barrett reduction to 32 bits.
    t = __builtin_ia32_pclmulqdq128(x1 & low32, poly, 0x10);
    t = __builtin_ia32_pclmulqdq128(t & low32, poly, 0x00);
    x1 ^= t;
    return crc_portable(reinterpret_cast<V4u32>(x1)[1], p, n);
}

// Row filters a pixel at a time, the pixel's bytes side by side in one
// register: the chain from one pixel to the next is a few vector
// operations instead of a few per byte. Pixels of 3 and 6 bytes are loaded
// 4 and 8 bytes at a time (the extra bytes, of the next pixel, are written
// back unchanged), the last one byte by byte so that nothing outside the row
// or the row above is read.
template <u32 BPP>
struct Pixel {
    static const u32 WIDTH = BPP <= 4 ? 4 : 8;  // bytes loaded
    static const u64 KEEP = BPP == 8 ? ~0ull : (1ull << (8 * BPP)) - 1;

    static inline u64 load(const u8* p, bool whole) {
        if (whole) return WIDTH == 4 ? load32le(p) : load64le(p);
        u64 v = 0;
        for (u32 k = 0; k < BPP; ++k) v |= static_cast<u64>(p[k]) << (8 * k);
        return v;
    }
    static inline void store(u8* p, u64 v, bool whole) {
        if (!whole) {
            for (u32 k = 0; k < BPP; ++k) p[k] = static_cast<u8>(v >> (8 * k));
        } else if (WIDTH == 4) {
            p[0] = static_cast<u8>(v), p[1] = static_cast<u8>(v >> 8), p[2] = static_cast<u8>(v >> 16),
            p[3] = static_cast<u8>(v >> 24);
        } else {
            store64le(p, v);
        }
    }
};

template <u32 BPP>
__attribute__((target("sse2"))) void unfilter_sse2(u32 type, u8* row, const u8* prior, usize n) {
    typedef Pixel<BPP> P;
    if (type == 2 || type > 4 || type == 0) return unfilter_portable<BPP>(type, row, prior, n);
    const V8i16 byteMask = {255, 255, 255, 255, 255, 255, 255, 255};
    usize i = 0;
    if (type == 1 && P::WIDTH == BPP) {
        // Whole pixels only: no byte of the next one is loaded.
        V16u8 a = {};
        for (; i < n; i += BPP) {
            a += bytes_of(P::load(row + i, true));
            P::store(row + i, reinterpret_cast<V2u64>(a)[0], true);
        }
    } else if (type == 1) {
        V16u8 a = {};
        const V16u8 keep = bytes_of(P::KEEP);
        for (; i < n; i += BPP) {
            const bool whole = i + P::WIDTH <= n;
            V16u8 x = bytes_of(P::load(row + i, whole)) + a;
            P::store(row + i, reinterpret_cast<V2u64>(x)[0], whole);  // lanes past the pixel: a's are 0
            a = x & keep;
        }
    } else if (type == 3) {
        V8i16 a = {};
        for (; i < n; i += BPP) {
            const bool whole = i + P::WIDTH <= n;
            const u64 raw = P::load(row + i, whole);
            V8i16 b = widen(bytes_of(P::load(prior + i, whole)));
            a = (widen(bytes_of(raw)) + ((a + b) >> 1)) & byteMask;
            P::store(row + i, (narrow(a) & P::KEEP) | (raw & ~P::KEEP), whole);
        }
    } else {
        V8i16 a = {}, c = {};
        for (; i < n; i += BPP) {
            const bool whole = i + P::WIDTH <= n;
            const u64 raw = P::load(row + i, whole);
            V8i16 b = widen(bytes_of(P::load(prior + i, whole)));
            V8i16 pa = b - c, pb = a - c;
            V8i16 pc = pa + pb;
            pa = (pa ^ (pa >> 15)) - (pa >> 15);
            pb = (pb ^ (pb >> 15)) - (pb >> 15);
            pc = (pc ^ (pc >> 15)) - (pc >> 15);
            V8i16 takeA = (pa <= pb) & (pa <= pc);
            V8i16 takeB = ~takeA & (pb <= pc);
            V8i16 pick = (a & takeA) | (b & takeB) | (c & ~(takeA | takeB));
            a = (widen(bytes_of(raw)) + pick) & byteMask;
            c = b;
            P::store(row + i, (narrow(a) & P::KEEP) | (raw & ~P::KEEP), whole);
        }
    }
}

#endif

}  // namespace

u32 crc32(const u8* p, usize n, u32 features) {
#if defined(__x86_64__) || defined(__i386__)
    if ((features & (cpu::SSE2 | cpu::PCLMUL)) == (cpu::SSE2 | cpu::PCLMUL)) return ~crc_pclmul(0xFFFFFFFFu, p, n);
#else
    (void)features;
#endif
    return ~crc_portable(0xFFFFFFFFu, p, n);
}

u32 adler32(const u8* p, usize n, u32 features) {
#if defined(__x86_64__) || defined(__i386__)
    if (features & cpu::AVX2) return adler_avx2(1, p, n);
    if (features & cpu::SSE2) return adler_sse2(1, p, n);
#else
    (void)features;
#endif
    return adler_portable(1, p, n);
}

Unfilter pick_unfilter(u32 bitsPerPixel, u32 features) {
#if defined(__x86_64__) || defined(__i386__)
    if (features & cpu::SSE2) {
        switch (bitsPerPixel) {
            case 24: return unfilter_sse2<3>;
            case 32: return unfilter_sse2<4>;
            case 48: return unfilter_sse2<6>;
            case 64: return unfilter_sse2<8>;
            default: break;
        }
    }
#else
    (void)features;
#endif
    return portable_unfilter(bitsPerPixel);
}

}  // namespace png
