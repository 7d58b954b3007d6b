// The animated cursor loader.
#pragma once

#include "formats/limits.h"
#include "formats/reason.h"
#include "formats/sink.h"
#include "formats/source.h"

namespace ani {

// Loads the animated cursor whose 12-byte RIFF "ACON" header the stream
// stands just after into the sink: every frame decoded in file order, progress
// reported and cancelling honoured before each frame slot, then the frames'
// timing and order (ImageSink::animation) and a last report with current
// -2. A failing frame or header ends the load at once: no timing, no last
// report. A cancel answers CANCELLED, whatever the timing pass meets.
// Frames, frame slots and steps beyond the load's budget (a fresh one when
// none is given) are refused with TOO_MANY_PAGES or OVER_BUDGET; a sequence
// refused leaves the frames in file order, timed.
formats::Result load_animation(formats::Source* stream, formats::ImageSink* sink, PixelBudget* budget = nullptr);

}  // namespace ani
