// The ICO/CUR file layout as the readers see it.
//
// A 6-byte header, idCount 16-byte directory entries, and per entry a block
// of device-independent bitmap data: a BITMAPINFOHEADER (always read as 40
// bytes), a colour table of 2^bits RGBQUADs for 8 bits or less, the colour
// (XOR) bitmap and the 1-bit transparency (AND) mask, both stored bottom-up
// with rows padded to 32 bits. Offsets count from the icon start: the first
// byte of the header, which is not stream offset 0 for an icon embedded in
// an animated cursor.
//
// History worth knowing before changing anything here:
// - biHeight counts the colour bitmap and the mask together, so the image
//   has biHeight / 2 rows.
// - The colour table size follows from the bit count alone; biClrUsed and
//   biCompression are not consulted (a 16-bit image is always 5-5-5).
// - In a cursor directory, wPlanes and wBitCount hold the hot spot; no reader
//   here treats them as one.
#pragma once

#include "platform/types.h"

namespace ico {

struct ICONDIR {
    u16 idReserved;  // 0
    u16 idType;      // 1 icon, 2 cursor
    u16 idCount;     // directory entries
};

struct ICONDIRENTRY {
    u8 bWidth;
    u8 bHeight;
    u8 bColorCount;
    u8 bReserved;
    u16 wPlanes;    // cursor: hot spot x
    u16 wBitCount;  // cursor: hot spot y
    u32 dwBytesInRes;
    u32 dwImageOffset;  // from the icon start
};

struct BITMAPINFOHEADER {
    u32 biSize;
    i32 biWidth;
    i32 biHeight;  // twice the rows: colour bitmap and mask together
    u16 biPlanes;
    u16 biBitCount;
    u32 biCompression;
    u32 biSizeImage;
    i32 biXPelsPerMeter;
    i32 biYPelsPerMeter;
    u32 biClrUsed;
    u32 biClrImportant;
};

static_assert(sizeof(ICONDIR) == 6, "ICONDIR is 6 bytes");
static_assert(sizeof(ICONDIRENTRY) == 16, "ICONDIRENTRY is 16 bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

enum : u16 { ICON_TYPE_ICON = 1, ICON_TYPE_CURSOR = 2 };

inline bool is_icon_or_cursor(const ICONDIR& dir) {
    return dir.idType == ICON_TYPE_ICON || dir.idType == ICON_TYPE_CURSOR;
}

}  // namespace ico
