// The describe path: tells an icon or cursor from an animated cursor by the
// first bytes, as the loader does, and lists what the headers say.
#include "formats/describe.h"

#include "formats/ani/describe.h"
#include "formats/guard.h"
#include "formats/ico/describe.h"
#include "formats/sniff.h"

namespace formats {

namespace {

void clear(Description* out) {
    out->images.count = 0;
    out->frames.count = 0;
    out->frameImages.count = 0;
    out->steps.count = 0;
    out->title.assign("", 0);
    out->author.assign("", 0);
}

// Into the outline, and with `full` into its lists too.
Result describe_any(Source* stream, Outline* out, Description* full) {
    *out = Outline();
    FileStart start;
    const Result sniffed = sniff(stream, &start);
    if (!sniffed.ok()) return sniffed;
    if (start.format == Format::ANIMATED_CURSOR) return ani::describe_animation(stream, out, full);
    ico::ICONDIR dir;
    dir.idReserved = 0;
    dir.idType = start.format == Format::ICON ? ico::ICON_TYPE_ICON : ico::ICON_TYPE_CURSOR;
    dir.idCount = start.count;
    return ico::describe_icon_file(stream, dir, out, full);
}

}  // namespace

Result describe(Source* stream, Description* out, Depth depth) {
    return guarded([&] {
        clear(out);
        return describe_any(stream, out, depth == Depth::SUMMARY ? nullptr : out);
    });
}

Result outline(Source* stream, Outline* out) {
    return guarded([&] { return describe_any(stream, out, nullptr); });
}

}  // namespace formats
