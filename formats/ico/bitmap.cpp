// Bitmap images: the header's sizes checked once, then the colour table,
// colour bitmap and mask taken from the image's bytes and converted row by
// row into 32-bit pixels.
//
// Transparency: every depth below 32 (palette, 16 and 24 bits) takes its
// alpha from the AND mask, set bit transparent; the mask was once read and
// ignored for 16 and 24 bits, which showed their transparent area opaque.
// 32-bit images carry their own alpha, unless every alpha byte is 0 (made
// before alpha existed): then the mask counts. A mask cut short by the end
// of the data is opaque where it is missing.
#include "formats/ico/bitmap.h"
#include "formats/quirks.h"

#include "formats/ico/pixels.h"
#include "formats/ico/rows.h"
#include "gen/owned_ptr.h"
#include "platform/platform.h"

using formats::Reason;
using ico::BITMAPINFOHEADER;

namespace ico {

// Widths and row counts of 0 or below are refused (an empty bitmap cannot be
// delivered, and negative sizes have no meaning in an icon), as is any image
// beyond the size limits or whose colour bitmap, mask or 32-bit pixels would
// not fit in 32 bits. A header that declares itself larger than 40 bytes
// (the later versions, 108 or 124 bytes, some followed by a colour profile)
// has its colour table after all of it.
ImagePlan plan_image(const BITMAPINFOHEADER& h, Reason* why) {
    ImagePlan plan;
    *why = Reason::OK;
    if (h.biSize < sizeof h) {
        *why = Reason::BAD_HEADER_SIZE;
        return plan;
    }
    const i32 rows = quirks::rows_of(h.biHeight);
    if (h.biWidth <= 0 || rows <= 0) {
        *why = Reason::BAD_SIZE;
        return plan;
    }
    if (!has_pixel_encoding(h.biBitCount)) {
        *why = Reason::UNSUPPORTED_BIT_DEPTH;
        return plan;
    }
    const u64 w = static_cast<u64>(h.biWidth);
    const u64 r = static_cast<u64>(rows);
    const u64 colourRow = ((h.biBitCount * w + 31) / 32) * 4;
    const u64 maskRow = ((w + 31) / 32) * 4;
    const u64 limit = 0xFFFFFFFFu;
    if (w > limits::MAX_IMAGE_EDGE || r > limits::MAX_IMAGE_EDGE || w * r > limits::MAX_IMAGE_PIXELS ||
        colourRow * r > limit || maskRow * r > limit || w * r * 4 > limit) {
        *why = Reason::TOO_LARGE;
        return plan;
    }
    plan.width_ = static_cast<u32>(w);
    plan.rows_ = static_cast<u32>(r);
    plan.extraBytes_ = h.biSize - sizeof h;
    plan.paletteBytes_ = 4 * quirks::palette_entries(h.biBitCount);
    plan.colourRowBytes_ = static_cast<u32>(colourRow);
    plan.colourBytes_ = static_cast<u32>(colourRow * r);
    plan.maskRowBytes_ = static_cast<u32>(maskRow);
    plan.maskBytes_ = static_cast<u32>(maskRow * r);
    return plan;
}

Reason decode_bitmap(const BITMAPINFOHEADER& header, const ImagePlan& plan, const ImageBytes& bytes,
                     formats::ImageSink* sink, PixelBudget* budget) {
    const u64 size = bytes.size();
    if (size < plan.colourAt()) return Reason::TRUNCATED_PALETTE;
    if (size < plan.maskAt()) return Reason::TRUNCATED_BITMAP;
    // The page, and every byte of the parts read (in place or copied),
    // whichever entries share them.
    const u64 read = size;
    const Reason taken = budget->take_page(plan.width(), plan.rows(), read);
    if (taken != Reason::OK) return taken;

    u32 palette[256];
    if (header.biBitCount <= 8) plat::memcpy(palette, bytes.data() + plan.paletteAt(), plan.colourAt() - plan.paletteAt());
    const u8* colour = bytes.data() + plan.colourAt();

    // The mask in place when it is whole, else what there is of it followed
    // by zeros (quirks::SHORT_MASK_IS_OPAQUE).
    const u8* mask = bytes.data() + plan.maskAt();
    gen::owned_ptr<u8> padded(nullptr);
    if (size < plan.end()) {
        padded.reset(static_cast<u8*>(plat::alloc_object(plan.maskBytes())));
        if (padded.get() == nullptr) return Reason::NO_MEMORY;
        const usize have = static_cast<usize>(size - plan.maskAt());
        plat::memcpy(padded.get(), mask, have);
        plat::memset(padded.get() + have, 0, plan.maskBytes() - have);
        mask = padded.get();
    }

    SinkPixels pixels(sink, plan.width(), plan.rows());
    if (pixels.get() == nullptr) return Reason::NO_PIXEL_MEMORY;

    // Stored rows run bottom-up; the image gets the top row first.
    const bool alphaFromMask =
        quirks::ZERO_ALPHA_TAKES_MASK && header.biBitCount == 32 && alpha_all_zero(colour, plan.colourBytes());
    ImageConverter convert = image_converter(header.biBitCount, alphaFromMask);
    if (convert != nullptr)
        convert(pixels.get(), StoredImage{colour, mask, palette, plan.width(), plan.rows(), plan.colourRowBytes(),
                                          plan.maskRowBytes()});
    return pixels.hand_over();
}

}  // namespace ico
