/*
 * Decodes an already open stream into the host's page list through a sink that lives for one call,
 * and answers with a host code.
 */
#include "plugin/loaders.h"

#include "formats/ani/loader.h"
#include "formats/ico/decode.h"
#include "plugin/host_sink.h"
#include "plugin/reason_codes.h"

u32 LoadIconImages(VStream* stream, SourceDesc* source, u32 preferredSize, PixelBudget* budget) {
    // Used when the caller passes no budget; it covers this call alone.
    PixelBudget own;
    HostSink sink(source);
    return code_of(ico::decode_icon(stream, stream->Tell(), &sink, preferredSize, budget != nullptr ? budget : &own)
                       .reason);
}

u32 LoadAnimatedCursor(VStream* stream, SourceDesc* source, PixelBudget* budget) {
    HostSink sink(source);
    return code_of(ani::load_animation(stream, &sink, budget).reason);
}
