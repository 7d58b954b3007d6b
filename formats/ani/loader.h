// The animated cursor loader.
#pragma once

#include "formats/reason.h"
#include "formats/sink.h"
#include "stream/vstream.h"

namespace ani {

// Loads the animated cursor whose 12-byte RIFF "ACON" header the stream
// stands just after into the sink: every frame decoded in file order, progress
// reported and cancelling honoured before each frame slot, then the frames'
// timing and order (ImageSink::animation) and a last report with current
// -2. A failing frame or header ends the load at once: no timing, no last
// report. A cancel answers CANCELLED, whatever the timing pass meets.
formats::Result load_animation(VStream* stream, formats::ImageSink* sink);

}  // namespace ani
