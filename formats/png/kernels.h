// The PNG decoder's inner loops over bytes: CRC-32, Adler-32 and the undoing
// of row filters. Each has a portable form and, on x86 processors that have
// the instructions, a vector form that gives the very same results, chosen
// once per image from the features the processor reports. The tests hold
// every vector form to the portable one.
#pragma once

#include "platform/types.h"

namespace png {

// features: cpu::Feature bits, as cpu::features() gives them; the vector
// forms use SSE2 and, for CRC-32, PCLMUL, for Adler-32, AVX2 where it is
// there (0: the portable forms alone).

// CRC-32 of PNG chunks and Adler-32 of zlib streams, using what features
// allows of the vector forms.
u32 crc32(const u8* p, usize n, u32 features);
u32 adler32(const u8* p, usize n, u32 features);

// Undoes one row's filter in place: type 1 (Sub) to 4 (Paeth), anything else
// leaves the row. prior is the row above, already restored (zeros above the
// first row of an image or pass); n the row's bytes, a multiple of the
// pixel's bytes when a pixel has more than one.
typedef void (*Unfilter)(u32 type, u8* row, const u8* prior, usize n);

// The unfilter for pixels of bitsPerPixel bits (1 to 64; below 8 they are
// taken a byte at a time), using what features allows of the vector forms.
Unfilter pick_unfilter(u32 bitsPerPixel, u32 features);

}  // namespace png
