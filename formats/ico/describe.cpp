// Describing an icon or cursor file from its directory and image headers.
#include "formats/ico/describe.h"
#include "formats/quirks.h"

#include "formats/grow.h"
#include "formats/ico/image_header.h"
#include "formats/ico/png_reason.h"
#include "formats/source.h"

using formats::fail;
using formats::ImageDescription;
using formats::Reason;
using formats::Result;
using ico::ICONDIR;
using ico::ICONDIRENTRY;

namespace ico {

namespace {

Result at_image(Reason reason, u32 index) {
    Result r = fail(reason);
    r.image = static_cast<i32>(index);
    return r;
}

}  // namespace

// Fills the directory fields before it touches the stream, so they stand even when the image
// header cannot be read; that failure goes into out->header with the image's index instead of
// being returned. It moves the stream, so a caller reading the directory in sequence must have
// finished before calling it.
void describe_entry(formats::Source* stream, i64 start, const ICONDIRENTRY& entry, u16 type, u32 index,
                    ImageDescription* out) {
    *out = ImageDescription();
    out->index = index;
    out->entryWidth = quirks::entry_size(entry.bWidth);
    out->entryHeight = quirks::entry_size(entry.bHeight);
    out->entryColours = entry.bColorCount;
    out->cursor = type == ico::ICON_TYPE_CURSOR;
    if (out->cursor) {  // quirks::CURSOR_ENTRY_HOLDS_HOTSPOT
        out->hotspotX = entry.wPlanes;
        out->hotspotY = entry.wBitCount;
    } else {
        out->planes = entry.wPlanes;
        out->bitCount = entry.wBitCount;
    }
    out->bytes = entry.dwBytesInRes;
    out->offset = entry.dwImageOffset;

    if (!stream->seek(start + entry.dwImageOffset)) {
        out->header = at_image(Reason::OFFSET_PAST_END, index);
        return;
    }
    ImageHeader header;
    if (!read_image_header(stream, &header)) {
        out->header = at_image(Reason::TRUNCATED_IMAGE_HEADER, index);
        return;
    }
    // The sizes and depth keep their initial values here, since a refused IHDR gives none to
    // report; the bytes were still recognised as a PNG, so that much is told.
    if (header.isPng && !header.pngValid) {
        out->png = true;
        out->header = png_result(header.pngError);
        out->header.image = static_cast<i32>(index);
        return;
    }
    out->png = header.isPng;
    out->width = header.width();
    out->rows = header.rows();
    out->bitsPerPixel = header.bitsPerPixel();
    if (!header.isPng && header.bitmap.biBitCount != 0) out->paletteSize = quirks::palette_entries(header.bitmap.biBitCount);
    if (!header.isPng) {
        out->compression = header.bitmap.biCompression;
        out->coloursUsed = header.bitmap.biClrUsed;
    }
}

// Works from what describe_entry left in the description (png, offset, bytes and an OK header), so
// it must run after it. When no PLTE turns up, pngPaletteSize is left untouched.
void describe_png_palette(formats::Source* stream, i64 start, formats::ImageDescription* image) {
    if (!image->png || !image->header.ok()) return;
    // After the signature (8 bytes) and the IHDR chunk (25), within the
    // entry's length and the stream.
    const i64 first = start + static_cast<i64>(image->offset);
    const i64 end = first + static_cast<i64>(image->bytes);
    i64 at = first + 33;
    // A chunk's length and type take 8 bytes and must lie inside the entry; the cap on chunks
    // bounds the seeks that a long run of tiny chunks could cause.
    for (u32 n = 0; n < formats::MAX_PNG_CHUNKS_BEFORE_PALETTE && at + 8 <= end; ++n) {
        u8 head[8];
        if (!stream->seek(at) || !stream->read_one(head, sizeof head)) return;
        const u32 length = u32(head[0]) << 24 | u32(head[1]) << 16 | u32(head[2]) << 8 | head[3];
        const u32 type = u32(head[4]) << 24 | u32(head[5]) << 16 | u32(head[6]) << 8 | head[7];
        if (type == 0x504C5445u) {  // PLTE
            // Each palette entry is 3 bytes, so a length of 768 gives 256 colours. The declared
            // length alone is used; the colours are not read.
            image->pngPaletteSize = length / 3;
            return;
        }
        if (type == 0x49444154u || type == 0x49454E44u) return;  // IDAT, IEND: no palette came first
        // Length, type and CRC take 4 bytes each around the data: a chunk at 33 with 4 data bytes
        // puts the next at 49. The sum is 64-bit, so a huge length ends the loop instead of
        // wrapping back.
        at += 12 + static_cast<i64>(length);
    }
}

// Expects the stream just after the 6-byte directory header, as the entries are read from there
// without a seek. A null `full` selects the short summary.
Result describe_icon_file(formats::Source* stream, const ICONDIR& dir, formats::Outline* out, formats::Description* full) {
    const bool firstOnly = full == nullptr;
    out->format = dir.idType == ico::ICON_TYPE_ICON ? formats::Format::ICON : formats::Format::CURSOR;
    out->count = dir.idCount;
    if (dir.idCount == 0) {
        if (firstOnly) out->summary.imageCount = 0;  // an empty icon: nothing more to tell
        return Result();
    }

    if (firstOnly) {
        // The first entry alone, and nothing kept but the summary: the
        // file information pays for no list.
        ICONDIRENTRY entry;
        if (stream->read(&entry, sizeof entry, 1) != 1) return at_image(Reason::TRUNCATED_DIRECTORY, 0);
        // The file information has always stepped over a second entry's worth.
        if (!stream->skip(quirks::STEP_AFTER_FIRST_ENTRY)) return at_image(Reason::TRUNCATED_DIRECTORY, 1);
        ImageDescription first;
        describe_entry(stream, 0, entry, dir.idType, 0, &first);
        // A PNG whose IHDR is not valid still describes, with sizes of 0.
        const Reason unread = first.header.reason;
        if (unread == Reason::OFFSET_PAST_END || unread == Reason::TRUNCATED_IMAGE_HEADER) return first.header;
        out->summary.width = first.width;
        out->summary.height = first.rows;
        out->summary.bitsPerPixel = first.bitsPerPixel;
        out->summary.imageCount = dir.idCount;
        return Result();
    }

    gen::array<ICONDIRENTRY> directory(0, 0);
    // One reservation covers the claimed count: 20 entries get room for 20, a single one gets the
    // minimum of 16.
    formats::make_room(&directory, dir.idCount);
    for (u32 i = 0; i < dir.idCount; ++i) {
        ICONDIRENTRY entry;
        // A short directory ends the reading but not the description: the entries that did arrive
        // are still described below.
        if (stream->read(&entry, sizeof entry, 1) != 1) break;
        directory.add(entry);
    }
    Result whole;
    // The count read is also the index of the first missing entry: 5 claimed and 3 present reports
    // image 3.
    if (directory.count < dir.idCount) whole = at_image(Reason::TRUNCATED_DIRECTORY, directory.count);

    formats::make_room(&full->images, directory.count);
    for (u32 i = 0; i < directory.count; ++i) {
        ImageDescription image;
        describe_entry(stream, 0, directory.data[i], dir.idType, i, &image);
        describe_png_palette(stream, 0, &image);
        // An image whose header failed is added too, carrying its own reason, so list positions
        // match directory indexes and `whole` reports only the directory.
        full->images.add(image);
    }
    return whole;
}

}  // namespace ico
