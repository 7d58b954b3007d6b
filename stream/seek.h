// Seeking to a position computed in 64 bits, as the readers compute them
// from 32-bit offsets and sizes, never wrapped.
//
// A position of 2 GiB or more cannot be named through the 32-bit interface,
// and it lies past the end of any stream the interface can describe. So it
// is answered as each stream answers a position past its end: the seek goes
// to the first byte past the end instead, which a file accepts (its next
// read fails) and a memory stream refuses. A stream of 2^31 - 1 bytes has no
// such byte, and one whose size is unknown gives no place to go: both refuse.
#pragma once

#include "stream/vstream.h"

inline bool seek_absolute(VStream* stream, i64 position) {
    if (position < 0) return false;
    if (position <= 0x7FFFFFFF) return stream->Seek(static_cast<i32>(position), 0);
    const i64 beyond = static_cast<i64>(stream->GetSize()) + 1;
    // Never behind where the stream stands: the far position is ahead of it.
    return beyond > 0 && beyond <= 0x7FFFFFFF && beyond > stream->Tell() &&
           stream->Seek(static_cast<i32>(beyond), 0);
}
