// The describe path: tells an icon or cursor from an animated cursor by the
// first bytes, as the loader does, and lists what the headers say.
#include "formats/describe.h"

#include "formats/ani/describe.h"
#include "formats/ani/riff.h"
#include "formats/ico/describe.h"
#include "gen/error.h"

namespace formats {

namespace {

void clear(Description* out) {
    out->images.count = 0;
    out->frames.count = 0;
    out->steps.count = 0;
    out->title.assign("", 0);
    out->author.assign("", 0);
}

// Into the outline, and with `full` into its lists too.
Result describe_any(formats::Source* stream, Outline* out, Description* full) {
    *out = Outline();
    stream->seek(0);
    ico::ICONDIR dir;
    if (stream->read(&dir, sizeof dir, 1) != 1) return fail(Reason::TRUNCATED_HEADER);
    if (dir.idReserved == 0) {
        if (!ico::is_icon_or_cursor(dir)) return fail(Reason::NOT_ICON_OR_CURSOR);
        return ico::describe_icon_file(stream, dir, out, full);
    }

    stream->seek(0);
    u8 riff[ani::RIFF_HEADER_SIZE];
    if (stream->read(riff, sizeof riff, 1) != 1) return fail(Reason::TRUNCATED_HEADER);
    if (!ani::is_acon_header(riff)) return fail(Reason::NOT_ANIMATED_CURSOR);
    return ani::describe_animation(stream, out, full);
}

template <class Body>
Result guarded(Body body) {
    try {
        return body();
    } catch (const gen::genlib_out_of_range&) {
        return fail(Reason::BAD_INDEX);
    } catch (...) {
        return fail(Reason::NO_MEMORY);
    }
}

}  // namespace

Result describe(formats::Source* stream, Description* out, Depth depth) {
    return guarded([&] {
        clear(out);
        return describe_any(stream, out, depth == Depth::SUMMARY ? nullptr : out);
    });
}

Result outline(formats::Source* stream, Outline* out) {
    return guarded([&] { return describe_any(stream, out, nullptr); });
}

}  // namespace formats
