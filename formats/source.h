// Where the decoders read from: a byte source of their own, so that they
// know nothing of any host's stream classes. A host adapts whatever it
// reads from (the exports adapt their VStream in plugin/stream_bytes.h);
// callers that hold the whole file in memory use MemorySource.
//
// Positions are 64-bit and absolute: the readers compute them from 32-bit
// offsets and sizes without wrapping, and a source answers a position past
// its end as its own rules say (memory refuses it; a file may take it and
// fail at its next read).
#pragma once

#include "platform/types.h"

namespace formats {

class Source {
public:
    virtual ~Source() {}

    // Moves to `position` bytes from the start; false when refused.
    virtual bool seek(i64 position) = 0;
    // Moves `count` bytes on from where the source stands (back when
    // negative); false when refused, the position then unchanged. A source
    // that is told positions by its owner steps without asking where it is.
    virtual bool skip(i64 count) { return seek(tell() + count); }
    virtual i64 tell() = 0;
    // Bytes the source holds; negative when it cannot tell.
    virtual i64 size() = 0;
    // Reads up to `count` items of `itemSize` bytes and answers how many
    // whole items were delivered. A read cut short consumes what it got and
    // marks the end (at_end) until the next seek.
    virtual u32 read(void* out, u32 itemSize, u32 count) = 0;
    // Whether a read has met the end since the last seek.
    virtual bool at_end() = 0;
    // The next `count` bytes in place, with the position moved past them, or
    // null (nothing moved) when the source holds its bytes elsewhere or fewer
    // remain: a memory source spares the readers a copy.
    virtual const u8* view(u32 count) {
        (void)count;
        return nullptr;
    }

    // One item of `itemSize` bytes, whole.
    bool read_one(void* out, u32 itemSize) { return read(out, itemSize, 1) == 1; }
    // Bytes held from `at` on (0 past the end).
    u64 available(i64 at) {
        const i64 n = size();
        return n > at && at >= 0 ? static_cast<u64>(n - at) : 0;
    }
};

// A source over bytes the caller holds (and keeps for as long as the source
// is used).
class MemorySource : public Source {
public:
    MemorySource(const void* data, u64 size) : data_(static_cast<const u8*>(data)), size_(data != nullptr ? size : 0) {}

    bool seek(i64 position) override;
    bool skip(i64 count) override;
    i64 tell() override { return static_cast<i64>(at_); }
    i64 size() override { return static_cast<i64>(size_); }
    u32 read(void* out, u32 itemSize, u32 count) override;
    bool at_end() override { return end_; }
    const u8* view(u32 count) override;

private:
    const u8* data_;
    u64 size_;
    u64 at_ = 0;
    bool end_ = false;
};

}  // namespace formats
