// Limits on what one animated cursor load may ask for.
#pragma once

#include "../../platform/types.h"

namespace ani {

// Pixel memory of the finished page list (every step's page, the copies made
// for repeated frames included). A "seq " chunk of a few kilobytes could
// otherwise ask for gigabytes of copies. 256 MiB holds a thousand steps of
// 256 x 256 frames.
const u64 MAX_SEQUENCE_PIXEL_BYTES = 256ull << 20;

}  // namespace ani
