// The decoders' byte source over a host's VStream: the one place where the
// rules of seeking in the host's streams live.
//
// A position of 2 GiB or more cannot be named through the 32-bit interface,
// and it lies past the end of any stream the interface can describe. So it
// is answered as each stream answers a position past its end: the seek goes
// to the first byte past the end instead, which a file accepts (its next
// read fails) and a memory stream refuses. A stream of 2^31 - 1 bytes has no
// such byte, and one whose size is unknown gives no place to go: both refuse.
#pragma once

#include "formats/source.h"
#include "stream/mem_stream.h"
#include "stream/vstream.h"

class StreamBytes : public formats::Source {
public:
    // `memory` is the same stream when it is a VMemStream the library made,
    // whose bytes can then be viewed in place; null for any other stream.
    // `opened`: the caller has just opened the stream, which stands at its
    // start, so a seek there before anything else is asked of it is not
    // passed on (a host's stream, which may stand anywhere, is not opened).
    explicit StreamBytes(VStream* stream, VMemStream* memory = nullptr, bool opened = false)
        : stream_(stream), memory_(memory), atStart_(opened) {}

    bool seek(i64 position) override;
    // The stream's own relative seek; a step it cannot name in 32 bits goes
    // by the position instead, under the rules above.
    bool skip(i64 count) override;
    i64 tell() override { return stream_->Tell(); }
    // Asked of the stream once: nothing writes to a stream being read, and
    // the bounds that need it ask for every image.
    i64 size() override;
    u32 read(void* out, u32 itemSize, u32 count) override {
        atStart_ = false;
        return stream_->Read(out, itemSize, count);
    }
    bool at_end() override { return stream_->IsEOF(); }
    const u8* view(u32 count) override {
        atStart_ = false;
        return memory_ != nullptr ? memory_->View(count) : nullptr;
    }

private:
    VStream* stream_;
    VMemStream* memory_;
    bool atStart_;  // nothing has moved the opened stream yet
    bool sized_ = false;
    i64 size_ = 0;
};
