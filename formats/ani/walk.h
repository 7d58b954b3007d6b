// The RIFF "ACON" chunk walk shared by the animated cursor loader and the
// file description.
//
// The format's compatibility quirks (the RIFF size, pad bytes, the frame
// count a list is read by, the loader's INFO word) are named in
// formats/quirks.h. What the walk itself guarantees:
// - Sizes are unsigned 32-bit and positions are computed in 64 bits, so a
//   huge size is a long step forward past the end, never a wrap back onto a
//   chunk already read: a memory source refuses the seek, a file takes it
//   and its next read fails, also past 2 GiB (formats/source.h). Skips are
//   seeks to the chunk's end computed from its first data byte, so a chunk
//   declared shorter than what was read of it moves the stream back to its
//   end, never before its header.
// - The pad byte is looked for only where the stream stands at the chunk's
//   end: not after the 1 to 3 bytes the loader leaves unread of a "rate" or
//   "seq " chunk whose size is not a multiple of 4.
#pragma once

#include "formats/source.h"

namespace ani {

struct AniHeader {
    u32 headerSize;
    u32 frameCount;
    u32 stepCount;
    u32 width;
    u32 height;
    u32 bitCount;
    u32 planes;
    u32 defaultRate;  // jiffies, 1/60 s
    u32 flags;        // bit 0: frames are icon data
};
static_assert(sizeof(AniHeader) == 36, "anih data is 36 bytes");

// AniHeader::flags: the frames are icon data (no reader shows them else).
const u32 FLAG_ICON_FRAMES = 1u;

enum : u32 {
    ID_ANIH = 0x68696E61,  // "anih"
    ID_RATE = 0x65746172,  // "rate"
    ID_SEQ = 0x20716573,   // "seq "
    ID_LIST = 0x5453494C,  // "LIST"
    ID_FRAM = 0x6D617266,  // "fram"
    ID_INFO = 0x4F464E49,  // "INFO"
    ID_ICON = 0x6E6F6369,  // "icon"
};

// What a hook answers: go on walking, or stop the whole walk (the reader
// keeps why).
enum Step : u32 { GO_ON = 0, STOP = 1 };

// What a reader answers before a frame slot: read it, read no further slot
// (the host cancelled: the walk ends at its next cancel test), or stop the
// whole walk (the reader keeps why).
enum class Slot { READ, NO_MORE, STOP };

// How a walk ended.
enum class WalkEnd {
    ENDED,           // on its own: end of data, a missing chunk header, a failed skip
    STOPPED,         // a hook answered STOP
    FRAME_PAST_END,  // an "icon" chunk runs past the end of the data
};

// What a reader does with the chunks it meets.
class ChunkReader {
public:
    virtual ~ChunkReader() {}
    // Tested before each chunk and each frame slot.
    virtual bool cancelled() { return false; }
    // A complete 36-byte "anih" header has been read.
    virtual Step header(const AniHeader& h) = 0;
    // A "rate" or "seq " chunk of `size` data bytes; the stream stands at its
    // first data byte. Answer false to end the walk.
    virtual bool values(formats::Source* stream, u32 id, u32 size) = 0;
    // How many frame slots of a list to read, given the frame count.
    virtual u32 slots(u32 frameCount) { return frameCount; }
    // Before frame slot k (1-based).
    virtual Slot before_slot(u32 k) {
        (void)k;
        return Slot::READ;
    }
    // An "icon" slot whose data start at stream position `at`.
    virtual Step icon(formats::Source* stream, i64 at, u32 size) = 0;
    // The loader reads one word more of an "INFO" list than the description.
    virtual bool reads_info_word() { return false; }
    // An "INFO" list whose contents (after the type) end at stream position
    // `end`; the walk goes to `end` afterwards, whatever the reader read.
    virtual void info(formats::Source* stream, i64 end) {
        (void)stream;
        (void)end;
    }
};

// Walks the chunks from the current position (just after the 12-byte file
// header).
WalkEnd walk_chunks(formats::Source* stream, ChunkReader* reader);

}  // namespace ani
