// The animated cursor side of the describe path.
#pragma once

#include "formats/describe.h"

namespace ani {

// Describes the animated cursor whose 12-byte RIFF "ACON" header has just
// been read; the stream stands after it.
formats::Result describe_animation(VStream* stream, formats::Depth depth, formats::Description* out);

}  // namespace ani
