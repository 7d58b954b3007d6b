// Fixed-width names used across the library. Plain built-in types only: the
// library is also compiled freestanding for the 32-bit Windows target, where
// no C or C++ library header is available.
#pragma once

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef int i32;
typedef unsigned long long u64;
typedef long long i64;
typedef short i16;
typedef __SIZE_TYPE__ usize;
typedef __PTRDIFF_TYPE__ isize;
typedef __builtin_va_list plat_va_list;

#define plat_va_start(ap, last) __builtin_va_start(ap, last)
#define plat_va_end(ap) __builtin_va_end(ap)
#define plat_va_copy(dst, src) __builtin_va_copy(dst, src)

static_assert(sizeof(u8) == 1 && sizeof(u16) == 2 && sizeof(u32) == 4 && sizeof(u64) == 8,
              "fixed-width types");

// Host-facing layouts are given for the 32-bit target. On a 64-bit build the
// same structs exist with wider pointers, so every layout check is conditional.
#define TAMB_LAYOUT_32 (sizeof(void*) == 4)
// offsetof of a polymorphic class is conditionally supported; both compilers
// the project uses support it, so their warning is silenced for the check.
#define TAMB_ASSERT_OFFSET(type, member, offset)                                                     \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")          \
        static_assert(!TAMB_LAYOUT_32 || __builtin_offsetof(type, member) == (offset), #type "::" #member); \
    _Pragma("GCC diagnostic pop")
#define TAMB_ASSERT_SIZE(type, size) \
    static_assert(!TAMB_LAYOUT_32 || sizeof(type) == (size), "sizeof " #type)
