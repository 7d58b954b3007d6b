// The decoders over the host's records: what LoadImageData does with an
// icon or cursor and with an animated cursor, for the tests and benchmarks
// that hold a SourceDesc. Pages go to source->pages,
// the answer is the host's code.
#pragma once

#include "formats/decode.h"
#include "formats/limits.h"
#include "plugin/host.h"
#include "stream/vstream.h"

using formats::ALL_IMAGES;

// The icon or cursor file that starts at the stream's position: every
// image, or the one nearest preferredSize; an icon that does not start at
// offset 0 yields its first image only. RCOK, BADI, NSUP or OMEM; pages made
// before a failure stay in the list. The load's budget is a fresh one
// when none is given.
u32 LoadIconImages(VStream* stream, SourceDesc* source, u32 preferredSize, PixelBudget* budget = nullptr);

// The animated cursor whose 12-byte RIFF "ACON" header the stream stands
// just after: every frame, timed and rebuilt in sequence order, progress
// reported and cancelling honoured. The load's budget is a fresh one when
// none is given.
u32 LoadAnimatedCursor(VStream* stream, SourceDesc* source, PixelBudget* budget = nullptr);
