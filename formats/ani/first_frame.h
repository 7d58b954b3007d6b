// The few values a file's information takes from an animated cursor's first
// frame: its size and depth, from the icon's first entry or its image header.
//
// History: a cursor directory entry holds the hot spot where an icon entry
// holds planes and bit count, so cursor frames were once described with the
// hot spot's y as their depth (19 bits, 12 bits); and an entry size of 0,
// which means 256, was described as 0.
#pragma once

#include "formats/ico/layout.h"
#include "formats/reason.h"
#include "formats/source.h"

namespace ani {

struct FrameSummary {
    i32 width;
    i32 height;
    u32 bitsPerPixel;
};

// Updates *s, which holds what earlier chunks gave (0 where nothing did),
// from the first frame of type `type` (1 icon, 2 cursor) whose icon data
// start at `at` and whose first directory entry is `entry`. An icon frame
// takes the entry's bit count when it is not 0; a cursor frame, or an icon
// frame whose depth is still unknown, reads its image header (bitmap or PNG)
// for the depth, and then takes width and height from it too. Otherwise
// they come from the entry, whose 0 byte means 256 where nothing else gave
// a size. Answers OFFSET_PAST_END or TRUNCATED_IMAGE_HEADER when that image
// header cannot be read.
formats::Reason summarise_first_frame(formats::Source* stream, i64 at, u16 type, const ico::ICONDIRENTRY& entry,
                                      FrameSummary* s);

}  // namespace ani
