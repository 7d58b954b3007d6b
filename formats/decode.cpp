// The decode path: tells an icon or cursor from an animated cursor by the
// first bytes and hands the stream to the matching decoder.
#include "formats/decode.h"

#include "formats/ani/loader.h"
#include "formats/describe.h"
#include "formats/guard.h"
#include "formats/ico/decode.h"
#include "formats/sniff.h"
#include "platform/platform.h"

namespace formats {

Result decode(Source* stream, ImageSink* sink, u32 preferredSize) {
    FileStart start;
    const Result sniffed = sniff(stream, &start);
    if (!sniffed.ok()) return sniffed;
    if (start.format == Format::ANIMATED_CURSOR) {
        // The request's size plays no part: an animation loads every frame.
        return ani::load_animation(stream, sink);
    }
    // The format test has read and checked the icon header: the directory
    // follows where the stream stands.
    PixelBudget budget;
    return ico::decode_after_header(stream, 0, start.count, sink, preferredSize, &budget);
}

Result decode_chosen(Source* stream, ImageChoice* choices, u32 count, ImageSink* sink, OnFailure onFailure) {
    PixelBudget budget;
    return decode_chosen_within(stream, choices, count, sink, onFailure, &budget);
}

Result decode_chosen_within(Source* stream, ImageChoice* choices, u32 count, ImageSink* sink, OnFailure onFailure,
                            PixelBudget* budget) {
    for (u32 i = 0; i < count; ++i) choices[i].result = fail(Reason::NOT_REACHED);
    FileStart start;
    const Result sniffed = sniff(stream, &start);
    if (!sniffed.ok()) {
        for (u32 i = 0; i < count; ++i) choices[i].result = sniffed;
        return sniffed;
    }
    // An animated cursor's frames are found as the description finds them,
    // so that a frame number means the same to both.
    const bool animated = start.format == Format::ANIMATED_CURSOR;
    Description d;
    Result described;
    if (animated) {
        described = describe(stream, &d);
        if (d.hasHeader && !d.header.iconFrames) described = fail(Reason::FRAMES_NOT_ICONS);
    }

    Result first;
    for (u32 i = 0; i < count; ++i) {
        ImageChoice& c = choices[i];
        sink->next_choice(i);
        Result r;
        if (!animated) {
            r = c.frame < 0 ? ico::decode_entry(stream, 0, c.image, sink, budget) : fail(Reason::NO_SUCH_FRAME);
        } else if (d.hasHeader && !d.header.iconFrames) {
            r = described;
        } else if (c.frame < 0 || static_cast<u32>(c.frame) >= d.frames.count) {
            // Past the frames described: the reason the description stopped, if it did.
            r = described.ok() ? fail(Reason::NO_SUCH_FRAME) : described;
        } else {
            r = ico::decode_entry(stream, static_cast<i64>(d.frames.data[c.frame].offset), c.image, sink, budget);
        }
        if (animated) r.frame = c.frame;
        c.result = r;
        if (r.ok()) continue;
        if (first.ok()) first = r;
        if (onFailure == OnFailure::STOP) break;
    }
    return first;
}

u32* DiscardingSink::pixels(u32 width, u32 rows) {
    return static_cast<u32*>(plat::alloc_object(static_cast<usize>(width) * rows * 4));
}

Reason DiscardingSink::finished(u32* pixels, u32, u32) {
    plat::free_object(pixels);
    ++images;
    return Reason::OK;
}

void DiscardingSink::discard(u32* pixels) { plat::free_object(pixels); }

Result why_not(Source* stream, u32 preferredSize) {
    DiscardingSink sink;
    return guarded([&] { return decode(stream, &sink, preferredSize); });
}

}  // namespace formats
