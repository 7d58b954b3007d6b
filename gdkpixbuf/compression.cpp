/*
 * Reads one header field straight from the file's bytes, answering 0 when the field cannot be read
 * or is accepted.
 */
#include "gdkpixbuf/compression.h"

namespace gdkloader {

u32 refused_compression(const u8* data, size_t size, u64 iconStart, const formats::ImageDescription& image) {
    if (image.png || !image.header.ok()) return 0;
    const u64 at = iconStart + image.offset + 16;  // biCompression in BITMAPINFOHEADER
    if (at + 4 > size) return 0;
    // Stored little-endian: bytes 4, 0, 0, 0 read as 4.
    const u32 value = u32(data[at]) | u32(data[at + 1]) << 8 | u32(data[at + 2]) << 16 | u32(data[at + 3]) << 24;
    const u32 BI_RGB = 0, BI_BITFIELDS = 3;
    return value == BI_RGB || value == BI_BITFIELDS ? 0 : value;
}

}  // namespace gdkloader
