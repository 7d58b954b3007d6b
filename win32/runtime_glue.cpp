// Symbols the compiler expects from a static runtime that msvcrt.dll does
// not export; linked into the DLL and into the conformance host alike.
#include "platform/types.h"

extern "C" __declspec(dllimport) void __cdecl abort();

// Referenced by every object that uses floating point.
extern "C" int _fltused = 0;

// Called where an exception would leave a noexcept function.
extern "C" void __std_terminate() { abort(); }

// The virtual table of type_info, which every run-time type descriptor
// points to. Only its address matters: type tests compare names.
namespace {
void type_info_destructor() {}
}  // namespace
extern "C" const void* const tamb_type_info_vftable[1] __asm__("??_7type_info@@6B@");
extern "C" const void* const tamb_type_info_vftable[1] = {reinterpret_cast<const void*>(&type_info_destructor)};

// 64-bit division helpers the compiler calls on x86. The system runtime
// does not reliably provide them (Wine's msvcrt.dll leaves them as stubs),
// so they are the project's own: __stdcall-like, dividend and divisor on
// the stack, result in EDX:EAX, the callee pops 16 bytes.
namespace {
u64 udivmod64(u64 n, u64 d, u64* remainder) {
    u64 q = 0, r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        r = (r << 1) | ((n >> bit) & 1);
        if (r >= d) {
            r -= d;
            q |= 1ull << bit;
        }
    }
    if (remainder != nullptr) *remainder = r;
    return q;
}
}  // namespace

extern "C" u64 __cdecl tamb_udiv64(u64 n, u64 d) { return udivmod64(n, d, nullptr); }
extern "C" u64 __cdecl tamb_urem64(u64 n, u64 d) {
    u64 r;
    udivmod64(n, d, &r);
    return r;
}
extern "C" i64 __cdecl tamb_sdiv64(i64 n, i64 d) {
    u64 un = n < 0 ? 0 - static_cast<u64>(n) : static_cast<u64>(n);
    u64 ud = d < 0 ? 0 - static_cast<u64>(d) : static_cast<u64>(d);
    u64 q = udivmod64(un, ud, nullptr);
    return static_cast<i64>((n < 0) != (d < 0) ? 0 - q : q);
}
extern "C" i64 __cdecl tamb_srem64(i64 n, i64 d) {
    u64 un = n < 0 ? 0 - static_cast<u64>(n) : static_cast<u64>(n);
    u64 ud = d < 0 ? 0 - static_cast<u64>(d) : static_cast<u64>(d);
    u64 r;
    udivmod64(un, ud, &r);
    return static_cast<i64>(n < 0 ? 0 - r : r);
}

#define TAMB_DIV_HELPER(name, target)                                         \
    extern "C" __attribute__((naked)) void name() {                           \
        __asm__ volatile(                                                     \
            "pushl 16(%esp)\n\t"                                              \
            "pushl 16(%esp)\n\t"                                              \
            "pushl 16(%esp)\n\t"                                              \
            "pushl 16(%esp)\n\t"                                              \
            "calll _" #target "\n\t"                                          \
            "addl $16, %esp\n\t"                                              \
            "retl $16\n\t");                                                  \
    }
TAMB_DIV_HELPER(_aulldiv, tamb_udiv64)
TAMB_DIV_HELPER(_aullrem, tamb_urem64)
TAMB_DIV_HELPER(_alldiv, tamb_sdiv64)
TAMB_DIV_HELPER(_allrem, tamb_srem64)
