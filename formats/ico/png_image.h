// Icon images held as PNG streams.
#pragma once

#include "formats/ico/image_header.h"
#include "formats/limits.h"
#include "formats/sink.h"

namespace ico {

// Decodes the PNG image whose first 40 bytes (signature and IHDR, in
// `image`) start at stream position `at`. `entryBytes` is the directory's
// length of the image.
formats::Result decode_png(formats::Source* stream, i64 at, const ImageHeader& image, u32 entryBytes,
                           formats::ImageSink* sink, PixelBudget* budget);

}  // namespace ico
