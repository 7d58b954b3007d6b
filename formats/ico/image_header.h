// The first 40 bytes of an icon image: a BITMAPINFOHEADER, or, for the large
// images that icons have stored as PNG streams since the platform began to
// write them so, the PNG signature and IHDR chunk (which fit in those 40
// bytes). Read as a bitmap header, PNG bytes give absurd sizes and bit
// counts; every reader asks this header instead.
#pragma once

#include "formats/source.h"
#include "formats/png/png.h"
#include "formats/ico/layout.h"

namespace ico {

struct ImageHeader {
    ico::BITMAPINFOHEADER bitmap;  // the 40 bytes as a bitmap header
    bool isPng;                     // they begin with the PNG signature
    bool pngValid;                  // and hold a valid IHDR
    png::Error pngError;            // why the IHDR is not valid
    png::Header png;

    // Width, rows and bits per pixel of the image, from whichever header it
    // has; 0 for a PNG whose IHDR is not valid.
    i32 width() const;
    i32 rows() const;
    u32 bitsPerPixel() const;
};

// Reads the 40 bytes at the stream's position; false when they are not
// delivered.
bool read_image_header(formats::Source* stream, ImageHeader* out);

}  // namespace ico
