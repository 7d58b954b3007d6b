#include "formats/ico/check.h"

#include "formats/ico/image_header.h"
#include "formats/ico/layout.h"
#include "stream/seek.h"

using formats::Reason;
using glib::BITMAPINFOHEADER;
using glib::ICONDIR;
using glib::ICONDIRENTRY;

namespace ico {

Reason check(VStream* stream, u16 wantedType) {
    // The stream start is the icon start, wherever the stream stood.
    stream->Seek(0, 0);

    ICONDIR dir;
    if (stream->Read(&dir, sizeof dir, 1) != 1) return Reason::TRUNCATED_HEADER;
    if (dir.idReserved != 0) return Reason::NOT_ICON_OR_CURSOR;
    if (dir.idCount == 0) return Reason::NO_IMAGES;
    if (!glib::is_icon_or_cursor(dir)) return Reason::NOT_ICON_OR_CURSOR;
    if (dir.idType != wantedType) return Reason::WRONG_KIND;

    // Only the first image is examined.
    ICONDIRENTRY entry;
    if (stream->Read(&entry, sizeof entry, 1) != 1) return Reason::TRUNCATED_DIRECTORY;
    if (!stream->Seek(16, 1)) return Reason::TRUNCATED_DIRECTORY;
    if (!seek_absolute(stream, entry.dwImageOffset)) return Reason::OFFSET_PAST_END;

    ImageHeader image;
    if (!read_image_header(stream, &image)) return Reason::TRUNCATED_IMAGE_HEADER;
    if (image.isPng) return image.pngValid ? Reason::OK : Reason::PNG_BAD_HEADER;  // a valid IHDR has both sizes above 0
    const BITMAPINFOHEADER& header = image.bitmap;
    if (header.biWidth == 0 || header.biHeight == 0) return Reason::BAD_SIZE;
    switch (header.biBitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: return Reason::OK;
        default: return Reason::UNSUPPORTED_BIT_DEPTH;
    }
}

}  // namespace ico
