// LoadImageData: open the source and decode it into the host's page list.
#include "formats/decode.h"
#include "formats/quirks.h"
#include "plugin/boundary.h"
#include "plugin/exports.h"
#include "plugin/host_sink.h"
#include "plugin/load.h"
#include "plugin/reason_codes.h"
#include "plugin/stream_bytes.h"
#include "plugin/stream_source.h"

namespace {

// The body of both doors, inlined into each: a call between opening and
// decoding cost a small icon's load about 20 of its 1,500 instructions.
inline u32 decode_opened(VStream* stream, VMemStream* memory, SourceDesc* source, glib::ImageLoad* request) {
    // Only an icon or cursor load consults the request.
    glib::ANILoad* sized = dynamic_cast<glib::ANILoad*>(request);
    HostSink sink(source);
    StreamBytes bytes(stream, memory, true);
    const formats::Reason r =
        formats::decode(&bytes, &sink, sized != nullptr ? sized->preferredSize : formats::ALL_IMAGES).reason;
    if (quirks::SHORT_RIFF_HEADER_UNSUPPORTED_ON_LOAD && r == formats::Reason::TRUNCATED_RIFF_HEADER) return NSUP;
    return code_of(r);
}

u32 load(const char* path, SourceDesc* source, glib::ImageLoad* request) {
    StreamSource opened(path, source, "rb");
    if (opened.Failed()) return MISS;
    return decode_opened(opened.stream, opened.memoryStream, source, request);
}

}  // namespace

u32 load_stream(VStream* stream, VMemStream* memory, SourceDesc* source, glib::ImageLoad* request) {
    return decode_opened(stream, memory, source, request);
}

TAMB_EXPORT u32 LoadImageData(const char* path, SourceDesc* source, glib::ImageLoad* request) {
    return guarded([&] { return load(path, source, request); });
}
