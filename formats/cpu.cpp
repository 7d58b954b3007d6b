#include "formats/cpu.h"

namespace cpu {
namespace {

// Bit 31 marks the answer as known, so that a processor without any of the
// features is asked once too.
const u32 KNOWN = 1u << 31;
u32 kept = 0;

#if defined(__x86_64__) || defined(__i386__)
struct Registers {
    u32 a, b, c, d;
};

Registers cpuid(u32 leaf, u32 subleaf) {
    Registers r;
    __asm__("cpuid" : "=a"(r.a), "=b"(r.b), "=c"(r.c), "=d"(r.d) : "a"(leaf), "c"(subleaf));
    return r;
}

// The register state the system saves on a switch (XCR0); only to be read
// when the processor says the system has enabled the instruction.
u32 saved_state() {
    u32 low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0u));
    (void)high;
    return low;
}
#endif

}  // namespace

u32 query_features() {
#if defined(__x86_64__) || defined(__i386__)
    const u32 maxLeaf = cpuid(0, 0).a;
    if (maxLeaf < 1) return 0;
    const Registers one = cpuid(1, 0);
    u32 f = 0;
    if ((one.d >> 26) & 1u) f |= SSE2;
    if ((f & SSE2) && ((one.c >> 9) & 1u)) f |= SSSE3;
    if ((f & SSSE3) && ((one.c >> 19) & 1u)) f |= SSE41;
    if ((f & SSE2) && ((one.c >> 1) & 1u)) f |= PCLMUL;
    // AVX2 needs the system to save the SSE and AVX halves of the registers.
    const bool osSaves = ((one.c >> 27) & 1u) && ((one.c >> 28) & 1u) && (saved_state() & 6u) == 6u;
    if ((f & SSE41) && osSaves && maxLeaf >= 7 && ((cpuid(7, 0).b >> 5) & 1u)) f |= AVX2;
    return f;
#else
    return 0;
#endif
}

u32 features() {
    u32 f = __atomic_load_n(&kept, __ATOMIC_RELAXED);
    if (f == 0) {
        f = query_features() | KNOWN;
        __atomic_store_n(&kept, f, __ATOMIC_RELAXED);
    }
    return f & ~KNOWN;
}

}  // namespace cpu
