// The vector instruction sets the processor offers, for the fast paths of
// the icon row converters and the PNG decoder. tamb.dll runs on any x86 its
// host runs on, so the fast paths are chosen at run time from this, never
// assumed at build time.
#pragma once

#include "platform/types.h"

namespace cpu {

enum Feature : u32 {
    SSE2 = 1u << 0,
    SSSE3 = 1u << 1,   // byte shuffles
    SSE41 = 1u << 2,
    AVX2 = 1u << 3,    // only when the system also saves the 256-bit registers
    PCLMUL = 1u << 4,  // carry-less multiplication, for CRC-32
};

// The features of this processor, asked once per process and kept: the
// question costs about a microsecond under a hypervisor. Safe from any
// thread: threads that meet the empty answer together each ask and store
// the same value. 0 on processors other than x86.
u32 features();

// The processor's answer, asked now (what features() keeps).
u32 query_features();

}  // namespace cpu
