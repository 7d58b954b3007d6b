// The icon and cursor decoder: the directory, the choice of images, and
// each image through the bitmap or the PNG reader into a sink.
#pragma once

#include "formats/limits.h"
#include "formats/reason.h"
#include "formats/sink.h"
#include "formats/source.h"

namespace ico {

// Decodes the images of the icon or cursor whose first byte is at stream
// position `start`, where the stream stands (the walk has just asked it
// where that is; a seek there would be one more call): every image, or with a preferredSize other than
// formats::ALL_IMAGES the one nearest that many pixels. Icon data that
// does not start at offset 0 (an animated cursor's frame) yields its first
// image only. Images beyond the size limits or the load's budget are
// refused before the sink is asked for memory; images finished before a
// failure stay with the sink.
formats::Result decode_icon(formats::Source* stream, i64 start, formats::ImageSink* sink, u32 preferredSize,
                            PixelBudget* budget);

// decode_icon for a caller that has read and checked the 6-byte header at
// `start` itself (the decode path's format test reads it first): the stream
// stands just after it, and `idCount` is its entry count.
formats::Result decode_after_header(formats::Source* stream, i64 start, u16 idCount, formats::ImageSink* sink,
                                    u32 preferredSize, PixelBudget* budget);

// Decodes directory entry `index` alone of the icon or cursor whose first
// byte is at stream position `start`, wherever the icon is: NO_SUCH_IMAGE
// when its directory has no such entry. Charged to the budget as a load.
formats::Result decode_entry(formats::Source* stream, i64 start, u32 index, formats::ImageSink* sink,
                             PixelBudget* budget);

}  // namespace ico
