// Byte-order helpers of the PNG decoder. Loads and stores are spelled out
// byte by byte: the compilers turn them into single moves, on every target,
// without calling the runtime's memcpy.
#pragma once

#include "platform/types.h"

namespace png {

inline u32 load32be(const u8* p) {
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

inline u32 load32le(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

inline u64 load64le(const u8* p) { return load32le(p) | (static_cast<u64>(load32le(p + 4)) << 32); }

inline void store64le(u8* p, u64 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
    p[4] = static_cast<u8>(v >> 32);
    p[5] = static_cast<u8>(v >> 40);
    p[6] = static_cast<u8>(v >> 48);
    p[7] = static_cast<u8>(v >> 56);
}

}  // namespace png
