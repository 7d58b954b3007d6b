#include "formats/ani/walk.h"
#include "formats/quirks.h"

namespace ani {

namespace {

struct ChunkHeader {
    u32 id;
    u32 size;
};

// Skips the pad byte that RIFF puts after a chunk of odd size, when the
// stream stands at the chunk's end and the byte there is 0. No chunk id
// begins with a zero byte, so anything else starts the next id: that file
// does not pad, and the byte is left for the next read.
void skip_pad(formats::Source* stream, i64 end, u32 size) {
    if ((size & 1u) == 0 || stream->tell() != end) return;
    u8 pad;
    if (stream->read(&pad, 1, 1) == 1 && !quirks::is_pad_byte(pad)) stream->seek(end);
}

// Reads the slots of a frame list; the stream stands after the list type.
WalkEnd read_frame_slots(formats::Source* stream, ChunkReader* reader, u32 frameCount) {
    u32 slots = reader->slots(frameCount);
    for (u32 k = 1; k <= slots && k != 0; ++k) {
        const Slot answer = reader->before_slot(k);
        if (answer == Slot::NO_MORE) break;
        if (answer == Slot::STOP) return WalkEnd::STOPPED;
        u32 id;
        if (stream->read(&id, 4, 1) != 1) break;  // the list ends early
        if (id != ID_ICON) continue;              // nothing else of the slot is consumed
        u32 size = 0;
        stream->read(&size, 4, 1);
        i64 at = stream->tell();
        if (reader->icon(stream, at, size) != GO_ON) return WalkEnd::STOPPED;
        if (!stream->seek(at + size)) return WalkEnd::FRAME_PAST_END;
        skip_pad(stream, at + size, size);
    }
    return WalkEnd::ENDED;
}

}  // namespace

WalkEnd walk_chunks(formats::Source* stream, ChunkReader* reader) {
    bool haveHeader = false;
    u32 frameCount = 0;

    if (stream->at_end()) return WalkEnd::ENDED;
    for (;;) {
        if (reader->cancelled()) return WalkEnd::ENDED;
        ChunkHeader chunk;
        if (stream->read(&chunk, sizeof chunk, 1) != 1) return WalkEnd::ENDED;
        if (stream->at_end()) return WalkEnd::ENDED;
        const i64 data = stream->tell();
        const i64 end = data + chunk.size;

        switch (chunk.id) {
            case ID_ANIH: {
                AniHeader h;
                // A header cut off by the end of the data counts as absent.
                if (stream->read(&h, sizeof h, 1) == 1) {
                    haveHeader = true;
                    frameCount = h.frameCount;
                    if (reader->header(h) != GO_ON) return WalkEnd::STOPPED;
                }
                // A refused seek leaves the stream where it was: the full
                // size is tried from there.
                if (!stream->seek(end) && !stream->seek(stream->tell() + chunk.size)) return WalkEnd::ENDED;
                break;
            }
            case ID_RATE:
            case ID_SEQ:
                if (!reader->values(stream, chunk.id, chunk.size)) return WalkEnd::ENDED;
                break;
            case ID_LIST: {
                u32 type = 0;
                stream->read(&type, 4, 1);
                if (type == ID_FRAM) {
                    // quirks::FRAME_LIST_READS_HEADER_COUNT
                    WalkEnd slots = read_frame_slots(stream, reader, haveHeader ? frameCount : 0);
                    if (slots != WalkEnd::ENDED) return slots;
                    if (!stream->seek(end)) return WalkEnd::ENDED;
                } else {
                    if (type == ID_INFO && reader->reads_info_word()) {
                        u32 word;
                        stream->read(&word, 4, 1);
                    }
                    if (type == ID_INFO) reader->info(stream, end);
                    stream->seek(end);  // unchecked, as for every list skip
                }
                break;
            }
            default:
                if (!stream->seek(end)) return WalkEnd::ENDED;
                break;
        }
        skip_pad(stream, end, chunk.size);
        if (stream->at_end()) return WalkEnd::ENDED;
    }
}

}  // namespace ani
