// The animated cursor side of the describe path.
#pragma once

#include "formats/describe.h"

namespace ani {

// Describes the animated cursor whose 12-byte RIFF "ACON" header has just
// been read; the stream stands after it.
// With `full`, every frame, step and text into its lists; without, the
// outline's summary alone (the first frame slot of each frame list).
formats::Result describe_animation(formats::Source* stream, formats::Outline* out, formats::Description* full);

}  // namespace ani
