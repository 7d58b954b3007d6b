// The icon and cursor side of the describe path.
#pragma once

#include "formats/describe.h"
#include "formats/ico/layout.h"

namespace ico {

// Fills *out from directory entry `index` of an icon of the given idType
// whose first byte is at stream position `start`, and from the 40 bytes of
// image header the entry points at.
void describe_entry(formats::Source* stream, i64 start, const ico::ICONDIRENTRY& entry, u16 type, u32 index,
                    formats::ImageDescription* out);

// A PNG image's PLTE entries into image->pngPaletteSize (the full
// description only: the file information reads no more than it always has).
void describe_png_palette(formats::Source* stream, i64 start, formats::ImageDescription* image);

// Describes the icon or cursor file whose header `dir` (a valid one) has
// just been read at offset 0: with `full`, every entry into its list;
// without, the first one alone into the outline's summary, read as the file
// information has always read it (its entry, then a 16-byte step forward,
// then its image header), where any failure answers for the whole file.
formats::Result describe_icon_file(formats::Source* stream, const ico::ICONDIR& dir, formats::Outline* out,
                                   formats::Description* full);

}  // namespace ico
