// LoadImageData: open the source, tell an icon or cursor from an animated
// cursor by its first bytes, and hand the stream to the matching loader.
#include "formats/ani/loader.h"
#include "formats/ico/decode.h"
#include "formats/ico/layout.h"
#include "plugin/boundary.h"
#include "plugin/exports.h"
#include "plugin/stream_source.h"

namespace {

const u8 kRiff[4] = {'R', 'I', 'F', 'F'};
const u8 kAcon[4] = {'A', 'C', 'O', 'N'};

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

    u8 riff[12];
    if (stream->Read(riff, sizeof riff, 1) != 1) return NSUP;
    if (plat::memcmp(riff, kRiff, 4) != 0 || plat::memcmp(riff + 8, kAcon, 4) != 0) return NSUP;
    return LoadAnimatedCursor(stream, source);
}

}  // namespace

TAMB_EXPORT u32 LoadImageData(const char* path, SourceDesc* source, glib::ImageLoad* request) {
    return guarded([&] { return load(path, source, request); });
}
