#pragma once

#include "plugin/host.h"
#include "stream/vstream.h"

// Loads an animated cursor into source->pages, the stream standing just after
// the 12-byte RIFF "ACON" header: every frame decoded, timed from the rates,
// rebuilt in sequence order; progress reported and cancelling honoured.
u32 LoadAnimatedCursor(VStream* stream, SourceDesc* source);
