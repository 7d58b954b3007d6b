// The one rule this host adds to the decoder's: a bitmap image whose
// biCompression is neither BI_RGB nor BI_BITFIELDS is refused. The decoder
// never looks at the field (quirks::SIXTEEN_BITS_ARE_555, as the exports
// must read), so it would show such an image as uncompressed pixels;
// GdkPixbuf's callers expect it refused as corrupt (its own test suite
// holds such a file), and no real icon uses another value.
#pragma once

#include <cstddef>

#include "formats/describe.h"

namespace gdkloader {

// The image's biCompression when the rule refuses it, else 0. iconStart is
// where the image's icon starts in the data (0 for an icon or cursor file;
// an animated cursor's frame's offset).
u32 refused_compression(const u8* data, size_t size, u64 iconStart, const formats::ImageDescription& image);

}  // namespace gdkloader
