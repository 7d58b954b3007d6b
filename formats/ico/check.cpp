#include "formats/ico/check.h"
#include "formats/quirks.h"

#include "formats/ico/image_header.h"
#include "formats/ico/layout.h"
#include "formats/source.h"

using formats::Reason;
using ico::BITMAPINFOHEADER;
using ico::ICONDIR;
using ico::ICONDIRENTRY;

namespace ico {

namespace {

// The check is asked through a stream interface whose positions are signed
// 32-bit: an offset past that names no place a stream can be asked for, so
// it is refused as lying past the end, without a call.
const u32 FARTHEST_OFFSET = 0x7FFFFFFF;

}  // namespace

Reason check(formats::Source* stream, u16 wantedType) {
    // The stream start is the icon start, wherever the stream stood.
    stream->seek(0);

    ICONDIR dir;
    if (stream->read(&dir, sizeof dir, 1) != 1) return Reason::TRUNCATED_HEADER;
    if (dir.idReserved != 0) return Reason::NOT_ICON_OR_CURSOR;
    if (dir.idCount == 0) return Reason::NO_IMAGES;
    if (!ico::is_icon_or_cursor(dir)) return Reason::NOT_ICON_OR_CURSOR;
    if (dir.idType != wantedType) return Reason::WRONG_KIND;

    // Only the first image is examined.
    ICONDIRENTRY entry;
    if (stream->read(&entry, sizeof entry, 1) != 1) return Reason::TRUNCATED_DIRECTORY;
    // A step from where the entry left the stream, not a position: no call
    // to ask where that is.
    if (!stream->skip(quirks::STEP_AFTER_FIRST_ENTRY)) return Reason::TRUNCATED_DIRECTORY;
    if (entry.dwImageOffset > FARTHEST_OFFSET || !stream->seek(entry.dwImageOffset)) return Reason::OFFSET_PAST_END;

    ImageHeader image;
    if (!read_image_header(stream, &image)) return Reason::TRUNCATED_IMAGE_HEADER;
    if (image.isPng) return image.pngValid ? Reason::OK : Reason::PNG_BAD_HEADER;  // a valid IHDR has both sizes above 0
    const BITMAPINFOHEADER& header = image.bitmap;
    if (header.biWidth == 0 || header.biHeight == 0) return Reason::BAD_SIZE;
    return has_pixel_encoding(header.biBitCount) ? Reason::OK : Reason::UNSUPPORTED_BIT_DEPTH;
}

}  // namespace ico
