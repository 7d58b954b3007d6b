// The 12-byte file header of an animated cursor: "RIFF", a size that is
// never looked at (quirks::RIFF_SIZE_IGNORED), and the form type "ACON".
#pragma once

#include "platform/platform.h"

namespace ani {

const u32 RIFF_HEADER_SIZE = 12;

inline bool is_acon_header(const u8* header) {
    return plat::memcmp(header, "RIFF", 4) == 0 && plat::memcmp(header + 8, "ACON", 4) == 0;
}

}  // namespace ani
