/*
 * Runs a decoder from the stream, wrapped as a byte source, into a sink over the host's record,
 * then maps its reason to a code.
 */
#include "tests/kit/loaders.h"

#include "formats/ani/loader.h"
#include "formats/ico/decode.h"
#include "plugin/host_sink.h"
#include "plugin/reason_codes.h"
#include "plugin/stream_bytes.h"

u32 LoadIconImages(VStream* stream, SourceDesc* source, u32 preferredSize, PixelBudget* budget) {
    PixelBudget own;
    HostSink sink(source);
    // The cast gives null for a stream that is no VMemStream, such as CountingStream.
    StreamBytes bytes(stream, dynamic_cast<VMemStream*>(stream));
    return code_of(ico::decode_icon(&bytes, stream->Tell(), &sink, preferredSize, budget != nullptr ? budget : &own)
                       .reason);
}

u32 LoadAnimatedCursor(VStream* stream, SourceDesc* source, PixelBudget* budget) {
    HostSink sink(source);
    StreamBytes bytes(stream, dynamic_cast<VMemStream*>(stream));
    // Unlike in LoadIconImages, a null budget is passed on as it is.
    return code_of(ani::load_animation(&bytes, &sink, budget).reason);
}
