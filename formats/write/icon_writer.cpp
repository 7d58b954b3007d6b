/*
 * Writes a directory of fixed-size entries, then the images' bytes in the same order. image_bytes
 * supplies the entry sizes, the offsets and the total of icon_size, so write_bitmap must put
 * exactly that many bytes or later offsets point wrong. write_icon runs check_icon first, and the
 * steps after it rely on the edges, depths and palettes having passed.
 */
#include "formats/write/icon_writer.h"

#include "formats/write/palette.h"

namespace formats {
namespace write {
namespace {

const u32 HEADER_BYTES = 6, ENTRY_BYTES = 16, INFO_HEADER_BYTES = 40;

// Rows are padded to four bytes: 17 pixels at 4 bits are 68 bits, and 99 / 32 * 4 gives 12 bytes.
u32 xor_row_bytes(const Image& im) { return (im.width * im.bits + 31) / 32 * 4; }
u32 mask_row_bytes(const Image& im) { return (im.width + 31) / 32 * 4; }
u32 palette_entries(const Image& im) { return im.bits <= 8 ? 1u << im.bits : 0; }

// At 32 bits a 16 x 16 bitmap takes 40 + (64 + 4) * 16 = 1128 bytes. Edges up to MAX_EDGE keep the
// products far within 32 bits.
u32 image_bytes(const Image& im) {
    if (im.png) return im.pngSize;
    return INFO_HEADER_BYTES + palette_entries(im) * 4 + (xor_row_bytes(im) + mask_row_bytes(im)) * im.height;
}

Status check_image(FileType type, const Image& im) {
    // Comes first because the palette's pixel count and write_bitmap's row buffer depend on these
    // limits; a PNG image is held to them too, by the edges the caller states.
    if (im.width == 0 || im.height == 0 || im.width > MAX_EDGE || im.height > MAX_EDGE) return Status::BAD_SIZE;
    if (type == FileType::CURSOR && (im.hotspotX >= im.width || im.hotspotY >= im.height))
        return Status::HOTSPOT_OUTSIDE;
    if (im.png) return im.pngData == nullptr || im.pngSize == 0 ? Status::NO_PNG_STREAM : Status::OK;
    if (im.bgra == nullptr) return Status::NO_IMAGES;
    if (im.bits != 32 && im.bits != 8 && im.bits != 4 && im.bits != 1) return Status::BAD_DEPTH;
    if (im.bits == 32) return Status::OK;
    u32 colours = 0;
    return palette_fits(im.bgra, im.width, im.height, im.bits, &colours);
}

void write_entry(FileType type, const Image& im, u32 offset, FieldWriter* w) {
    // A byte cannot hold 256, so 0 stands for it.
    w->u8_(u8(im.width == 256 ? 0 : im.width));
    w->u8_(u8(im.height == 256 ? 0 : im.height));
    w->u8_(u8(!im.png && im.bits < 8 ? 1u << im.bits : 0));
    w->u8_(0);
    if (type == FileType::CURSOR) {
        w->u16_(im.hotspotX);
        w->u16_(im.hotspotY);
    } else {
        w->u16_(1);
        w->u16_(u16(im.png ? 32 : im.bits));
    }
    w->u32_(image_bytes(im));
    w->u32_(offset);
}

void write_bitmap(const Image& im, FieldWriter* w) {
    const u32 xorRow = xor_row_bytes(im), maskRow = mask_row_bytes(im);
    w->u32_(INFO_HEADER_BYTES);
    w->u32_(im.width);
    w->u32_(im.height * 2);  // colour bitmap and mask together
    w->u16_(1);
    w->u16_(u16(im.bits));
    w->u32_(0);  // no compression
    w->u32_((xorRow + maskRow) * im.height);
    w->u32_(0);
    w->u32_(0);
    w->u32_(0);
    w->u32_(0);

    Palette palette;
    if (im.bits <= 8) {
        // The status can be dropped: check_image built the same table from the same pixels with
        // the same limit.
        palette.build(im.bgra, im.width * im.height, palette_entries(im));
        // The table is written at full length, as image_bytes counts it, with zeros past the
        // colours found.
        for (u32 i = 0; i < palette_entries(im); ++i) w->u32_(i < palette.count ? palette.colours[i] : 0);
    }
    u8 row[MAX_EDGE * 4];
    for (u32 y = im.height; y-- > 0;) {
        const u8* src = im.bgra + u64(y) * im.width * 4;
        // Clears the padding bytes and gives the ORs below an empty row to start from.
        for (u32 i = 0; i < xorRow; ++i) row[i] = 0;
        if (im.bits == 32) {
            for (u32 i = 0; i < im.width * 4; ++i) row[i] = src[i];
        } else {
            for (u32 x = 0; x < im.width; ++x) {
                const u32 index = palette.index_of(src + x * 4);
                const u32 bit = x * im.bits;
                // The leftmost pixel takes the high bits: at 4 bits, x = 3 starts at bit 12, which
                // is byte 1 with a shift of 8 - 4 - 4 = 0, its low half.
                row[bit / 8] |= u8(index << (8 - im.bits - bit % 8));
            }
        }
        w->bytes(row, xorRow);
    }
    for (u32 y = im.height; y-- > 0;) {
        const u8* src = im.bgra + u64(y) * im.width * 4;
        for (u32 i = 0; i < maskRow; ++i) row[i] = 0;
        for (u32 x = 0; x < im.width; ++x)
            if (src[x * 4 + 3] == 0) row[x / 8] |= u8(0x80 >> (x % 8));
        w->bytes(row, maskRow);
    }
}

}  // namespace

// After a failure colours holds the count reached when build stopped, not the image's total. bits
// may be at most 8, as a Palette has room for 256 entries.
Status palette_fits(const u8* bgra, u32 width, u32 height, u32 bits, u32* colours) {
    Palette palette;
    const Status s = palette.build(bgra, width * height, 1u << bits);
    *colours = palette.count;
    return s;
}

Status check_icon(FileType type, const Image* images, u32 count) {
    if (count == 0) return Status::NO_IMAGES;
    if (count > MAX_IMAGES) return Status::TOO_MANY_IMAGES;
    for (u32 i = 0; i < count; ++i) {
        const Status s = check_image(type, images[i]);
        if (s != Status::OK) return s;
    }
    if (icon_size(images, count) > 0xFFFFFFFFu) return Status::TOO_LARGE;
    return Status::OK;
}

u64 icon_size(const Image* images, u32 count) {
    u64 size = HEADER_BYTES + u64(ENTRY_BYTES) * count;
    for (u32 i = 0; i < count; ++i) size += image_bytes(images[i]);
    return size;
}

Status write_icon(FileType type, const Image* images, u32 count, Output* out) {
    const Status s = check_icon(type, images, count);
    if (s != Status::OK) return s;
    FieldWriter w(out);
    w.u16_(0);
    w.u16_(u16(type));
    w.u16_(u16(count));
    // With two images the first starts at 6 + 32 = 38; if it takes 1128 bytes, the second lies at
    // 1166. check_icon's size limit keeps the sum within 32 bits.
    u32 offset = HEADER_BYTES + ENTRY_BYTES * count;
    for (u32 i = 0; i < count; ++i) {
        write_entry(type, images[i], offset, &w);
        offset += image_bytes(images[i]);
    }
    for (u32 i = 0; i < count && w.ok(); ++i) {
        if (images[i].png)
            w.bytes(images[i].pngData, images[i].pngSize);
        else
            write_bitmap(images[i], &w);
    }
    return w.ok() ? Status::OK : Status::OUTPUT_FAILED;
}

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new Status without words here.
const char* status_text(Status status) {
    switch (status) {
        case Status::OK: return "written";
        case Status::NO_IMAGES: return "there is nothing to write";
        case Status::TOO_MANY_IMAGES: return "more images or frames than the format holds";
        case Status::BAD_SIZE: return "an image edge must be 1 to 256 pixels";
        case Status::BAD_DEPTH: return "a bitmap holds 1, 4, 8 or 32 bits per pixel";
        case Status::TOO_MANY_COLOURS: return "the image has more colours than the palette depth holds";
        case Status::PARTIAL_ALPHA: return "the image has partly transparent pixels, which a palette image cannot hold";
        case Status::HOTSPOT_OUTSIDE: return "the hot spot lies outside the image";
        case Status::NO_PNG_STREAM: return "an image to store as PNG has no PNG stream";
        case Status::SEQUENCE_OUTSIDE: return "the sequence names a frame that does not exist";
        case Status::ZERO_DELAY: return "a step must show for at least one jiffy (1/60 s)";
        case Status::TOO_LARGE: return "the file would be larger than the format's 4 GiB";
        case Status::OUTPUT_FAILED: return "the output did not take the bytes";
    }
    return "unknown";
}

}  // namespace write
}  // namespace formats
