// VMemStream: VStream over a block of memory.
//
// Fixed mode reads (and may overwrite in place) someone else's block, which
// never grows and is never freed. Growable mode owns a buffer from the
// allocation callbacks, grows it as data is written (by at least growBy
// bytes, by exactly what is needed for a larger write) and can hand it over
// with Detach.
#pragma once

#include "platform/platform.h"
#include "stream/vstream.h"

class VMemStream : public VStream {
public:
    typedef void* (*AllocateFn)(usize bytes);
    typedef void (*ReleaseFn)(void* block);
    typedef void* (*ReallocateFn)(void* block, usize bytes);

    // Fixed mode over the caller's block.
    VMemStream(void* block, u32 length);
    // Growable mode. A null allocate selects malloc, realloc and a free that
    // skips null; a size or step of 0 means 65535.
    VMemStream(AllocateFn allocate, ReleaseFn release, ReallocateFn reallocate, u32 initialSize, u32 growStep);
    ~VMemStream() override;

    bool Seek(i32 offset, i32 origin) override;
    bool IsEOF() override;
    bool IsNull() override;
    bool IsError() override;
    i32 Tell() override;
    i32 GetSize() override;
    char GetC() override;
    u16 Read16() override;
    u32 Read32() override;
    u64 Read64() override;
    u32 Read(void* destination, u32 size, u32 count) override;
    char* GetS(char* destination, i32 n) override;
    i32 PutC(i32 ch) override;
    i32 Write16(u16 value) override;
    i32 Write32(u32 value) override;
    i32 Write64(u64 value) override;
    u32 Write(const void* source, u32 size, u32 count) override;
    i32 PutS(const char* text) override;
    i32 Printf(const char* format, ...) override;
    void Close() override;

    // Takes the growable buffer out of the stream (null in fixed mode). The
    // size stays readable; the stream releases nothing afterwards.
    u8* Detach();

    // The next `count` bytes in place, as Read would deliver them, and the
    // position moved past them; null (and nothing moved) when fewer remain.
    // Lets a reader of a memory source skip copying what it only reads.
    const u8* View(u32 count);

    bool fixed;
    bool eof;
    bool error;
    u8* buffer;
    u32 dataSize;
    u32 position;
    AllocateFn allocate;
    ReleaseFn release;
    ReallocateFn reallocate;
    u32 growBy;
    u32 capacity;

private:
    // Bytes behind the position that can be read. A stream without a buffer
    // (detached, or a fixed one over a null block) holds none, whatever
    // dataSize says, so no read reaches for memory that is not there.
    u32 left() const { return buffer != nullptr && position < dataSize ? dataSize - position : 0; }
    bool has(u32 bytes) const { return bytes <= left(); }
    bool holds(const void* p) const;
    bool grow(u32 extra);
    void drop();
};
