// Seeking to a position computed in 64 bits, as the readers compute them
// from 32-bit offsets and sizes: a position the 32-bit interface cannot
// reach fails like a seek past the end, never wraps.
#pragma once

#include "stream/vstream.h"

inline bool seek_absolute(VStream* stream, i64 position) {
    return position >= 0 && position <= 0x7FFFFFFF && stream->Seek(static_cast<i32>(position), 0);
}
