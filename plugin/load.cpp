// LoadImageData: open the source, tell an icon or cursor from an animated
// cursor by its first bytes, and hand the stream to the matching loader.
#include "formats/ani/loader.h"
#include "formats/ani/riff.h"
#include "formats/ico/decode.h"
#include "formats/ico/layout.h"
#include "plugin/boundary.h"
#include "plugin/exports.h"
#include "plugin/stream_source.h"

namespace {

u32 load(const char* path, SourceDesc* source, glib::ImageLoad* request) {
    StreamSource opened(path, source, "rb");
    if (opened.Failed()) return MISS;
    VStream* stream = opened.stream;

    glib::ICONDIR probe;
    if (stream->Read(&probe, sizeof probe, 1) != 1) return BADI;
    stream->Seek(0, 0);

    if (probe.idReserved == 0) {
        if (!glib::is_icon_or_cursor(probe)) return NSUP;
        glib::ANILoad* sized = dynamic_cast<glib::ANILoad*>(request);
        return LoadIconImages(stream, source, sized != nullptr ? sized->preferredSize : ALL_IMAGES);
    }

    u8 riff[ani::RIFF_HEADER_SIZE];
    if (stream->Read(riff, sizeof riff, 1) != 1) return NSUP;
    if (!ani::is_acon_header(riff)) return NSUP;
    return LoadAnimatedCursor(stream, source);
}

}  // namespace

TAMB_EXPORT u32 LoadImageData(const char* path, SourceDesc* source, glib::ImageLoad* request) {
    return guarded([&] { return load(path, source, request); });
}
