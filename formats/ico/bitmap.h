// Bitmap images of icons and cursors: the sizes of their parts, checked
// once, and their decoding from the bytes after the 40-byte header.
#pragma once

#include "formats/ico/image_bytes.h"
#include "formats/ico/layout.h"
#include "formats/limits.h"
#include "formats/sink.h"

namespace ico {

// Byte counts of one bitmap image, all known to fit the 32-bit interfaces.
// Only plan_image makes one, so a plan in hand is a checked plan (or the
// empty one a refusal gives back).
class ImagePlan {
public:
    u32 width() const { return width_; }
    u32 rows() const { return rows_; }
    u32 colourRowBytes() const { return colourRowBytes_; }
    u32 colourBytes() const { return colourBytes_; }
    u32 maskRowBytes() const { return maskRowBytes_; }
    u32 maskBytes() const { return maskBytes_; }
    // Header bytes past the first 40, which a header that declares itself
    // longer has: skipped whole, never read (quirks::LONGER_BITMAP_HEADER_SKIPPED).
    u64 extraHeaderBytes() const { return extraBytes_; }
    // Where each part starts in the image's parts (colour table, colour
    // bitmap, mask), which follow the whole header.
    u32 paletteAt() const { return 0; }
    u32 colourAt() const { return paletteBytes_; }
    u64 maskAt() const { return static_cast<u64>(colourAt()) + colourBytes_; }
    u64 end() const { return maskAt() + maskBytes_; }
    u64 pixelBytes() const { return static_cast<u64>(width_) * rows_ * 4; }

private:
    ImagePlan() = default;
    friend ImagePlan plan_image(const ico::BITMAPINFOHEADER& header, formats::Reason* why);

    u32 width_ = 0, rows_ = 0;
    u64 extraBytes_ = 0;
    u32 paletteBytes_ = 0;
    u32 colourRowBytes_ = 0, colourBytes_ = 0;
    u32 maskRowBytes_ = 0, maskBytes_ = 0;
};

// Checks the header's sizes and makes the plan; *why is OK, or why the
// image cannot be decoded (BAD_HEADER_SIZE, BAD_SIZE, UNSUPPORTED_BIT_DEPTH,
// TOO_LARGE), and the plan then empty.
ImagePlan plan_image(const ico::BITMAPINFOHEADER& header, formats::Reason* why);

// Decodes the image from `bytes`, its parts (the plan's end() bytes after
// the whole header, or as many as the stream held), into pixel memory from
// the sink.
formats::Reason decode_bitmap(const ico::BITMAPINFOHEADER& header, const ImagePlan& plan, const ImageBytes& bytes,
                              formats::ImageSink* sink, PixelBudget* budget);

}  // namespace ico
