#include "formats/ico/check.h"

#include "plugin/codes.h"
#include "formats/ico/image_header.h"
#include "formats/ico/layout.h"

using glib::BITMAPINFOHEADER;
using glib::ICONDIR;
using glib::ICONDIRENTRY;

u32 check_icon_format(VStream* stream, u32 formatId) {
    // The stream start is the icon start, wherever the stream stood.
    stream->Seek(0, 0);

    ICONDIR dir;
    if (stream->Read(&dir, sizeof dir, 1) != 1) return BADI;
    if (dir.idReserved != 0) return NSUP;
    if (dir.idCount == 0) return NSUP;
    if (dir.idType == glib::ICON_TYPE_ICON && formatId != FORMAT_ICO) return NSUP;
    if (dir.idType == glib::ICON_TYPE_CURSOR && formatId != FORMAT_CUR) return NSUP;
    if (!glib::is_icon_or_cursor(dir)) return NSUP;

    // Only the first image is examined.
    ICONDIRENTRY entry;
    if (stream->Read(&entry, sizeof entry, 1) != 1) return BADI;
    if (!stream->Seek(16, 1)) return BADI;
    if (entry.dwImageOffset > 0x7FFFFFFFu || !stream->Seek(static_cast<i32>(entry.dwImageOffset), 0)) return BADI;

    ico::ImageHeader image;
    if (!ico::read_image_header(stream, &image)) return BADI;
    if (image.isPng) return image.pngValid ? RCOK : NSUP;  // a valid IHDR has both sizes above 0
    const BITMAPINFOHEADER& header = image.bitmap;
    if (header.biWidth == 0 || header.biHeight == 0) return NSUP;
    switch (header.biBitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: return RCOK;
        default: return NSUP;
    }
}
