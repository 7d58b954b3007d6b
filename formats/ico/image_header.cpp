/*
 * Reads an image's first 40 bytes once and settles there whether they are a bitmap header or the
 * start of a PNG; the size and depth getters then choose their source by the flags set at that
 * time.
 */
#include "formats/ico/image_header.h"
#include "formats/quirks.h"

namespace ico {

bool read_image_header(formats::Source* stream, ImageHeader* out) {
    if (stream->read(&out->bitmap, sizeof out->bitmap, 1) != 1) return false;
    const u8* bytes = reinterpret_cast<const u8*>(&out->bitmap);
    out->isPng = png::has_signature(bytes, sizeof out->bitmap);
    out->pngError = out->isPng ? png::check_header(bytes, sizeof out->bitmap, &out->png) : png::OK;
    // pngError is OK for a bitmap too, so pngValid needs both tests.
    out->pngValid = out->isPng && out->pngError == png::OK;
    return true;
}

i32 ImageHeader::width() const {
    if (isPng) return pngValid ? static_cast<i32>(png.width) : 0;
    return bitmap.biWidth;
}

i32 ImageHeader::rows() const {
    if (isPng) return pngValid ? static_cast<i32>(png.height) : 0;
    return quirks::rows_of(bitmap.biHeight);
}

u32 ImageHeader::bitsPerPixel() const {
    if (isPng) return pngValid ? png.bitsPerPixel() : 0;
    return bitmap.biBitCount;
}

}  // namespace ico
