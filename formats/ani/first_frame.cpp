/*
 * Settles a first frame's size and depth from its directory entry, going to the image header only
 * for cursors or a depth still at 0.
 */
#include "formats/ani/first_frame.h"

#include "formats/ico/image_header.h"
#include "formats/source.h"

namespace ani {

namespace {

// A 0 byte with 48 already known gives 48; with nothing known, 256.
i32 entry_size(u8 size, i32 known) { return size != 0 ? size : known != 0 ? known : 256; }

}  // namespace

formats::Reason summarise_first_frame(formats::Source* stream, i64 at, u16 type, const ico::ICONDIRENTRY& entry,
                                      FrameSummary* s) {
    const bool cursor = type == ico::ICON_TYPE_CURSOR;
    if (!cursor && entry.wBitCount != 0) s->bitsPerPixel = entry.wBitCount;
    if (cursor || s->bitsPerPixel == 0) {
        // The entry's offset counts from the start of the icon data.
        if (!stream->seek(at + entry.dwImageOffset)) return formats::Reason::OFFSET_PAST_END;
        ico::ImageHeader image;
        if (!ico::read_image_header(stream, &image)) return formats::Reason::TRUNCATED_IMAGE_HEADER;
        if (image.bitsPerPixel() != 0) s->bitsPerPixel = image.bitsPerPixel();
        // Without a positive size the header still gives its depth, and the size falls to the
        // entry.
        if (image.width() > 0 && image.rows() > 0) {
            s->width = image.width();
            s->height = image.rows();
            return formats::Reason::OK;
        }
    }
    s->width = entry_size(entry.bWidth, s->width);
    s->height = entry_size(entry.bHeight, s->height);
    return formats::Reason::OK;
}

}  // namespace ani
