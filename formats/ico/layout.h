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
// How the readers take the fields that history made odd (rows from half
// of biHeight, the colour table's size, the cursor's hot spot in the
// entry) is named in formats/quirks.h.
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

// The bit counts a bitmap image can hold: 1, 4 and 8 with a colour table,
// 16 (5-5-5), 24 and 32. Any other has no pixel encoding: the format check
// refuses it, the decoder refuses it before asking for memory (it once left
// the host's memory as it came, uninitialised), and no host chooses it.
inline bool has_pixel_encoding(u32 bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

inline bool is_icon_or_cursor(const ICONDIR& dir) {
    return dir.idType == ICON_TYPE_ICON || dir.idType == ICON_TYPE_CURSOR;
}

}  // namespace ico
