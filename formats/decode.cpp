// The decode path: tells an icon or cursor from an animated cursor by the
// first bytes and hands the stream to the matching decoder.
#include "formats/decode.h"

#include "formats/ani/loader.h"
#include "formats/ani/riff.h"
#include "formats/ico/decode.h"
#include "formats/ico/layout.h"
#include "gen/error.h"
#include "platform/platform.h"

namespace formats {

Result decode(formats::Source* stream, ImageSink* sink, u32 preferredSize) {
    stream->seek(0);
    ico::ICONDIR probe;
    if (stream->read(&probe, sizeof probe, 1) != 1) return fail(Reason::TRUNCATED_HEADER);
    stream->seek(0);

    if (probe.idReserved == 0) {
        if (!ico::is_icon_or_cursor(probe)) return fail(Reason::NOT_ICON_OR_CURSOR);
        PixelBudget budget;
        return ico::decode_icon(stream, 0, sink, preferredSize, &budget);
    }

    // The request's size plays no part: an animation loads every frame.
    u8 riff[ani::RIFF_HEADER_SIZE];
    if (stream->read(riff, sizeof riff, 1) != 1) return fail(Reason::NOT_ANIMATED_CURSOR);
    if (!ani::is_acon_header(riff)) return fail(Reason::NOT_ANIMATED_CURSOR);
    return ani::load_animation(stream, sink);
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

Result why_not(formats::Source* stream, u32 preferredSize) {
    DiscardingSink sink;
    try {
        return decode(stream, &sink, preferredSize);
    } catch (const gen::genlib_out_of_range&) {
        return fail(Reason::BAD_INDEX);
    } catch (...) {
        return fail(Reason::NO_MEMORY);
    }
}

}  // namespace formats
