// VStream: the abstract byte stream every reader works through.
//
// The order of the virtual operations is shared with the host, which hands
// the format check streams of its own: do not reorder, insert or remove.
#pragma once

#include "platform/types.h"

class VStream {
public:
    VStream() : swapBytes(false), flag2(false), flag3(false) {}

    virtual ~VStream() {}
    virtual bool Open(const char* name, const char* mode);
    virtual bool Seek(i32 offset, i32 origin) = 0;  // origin 0 start, 1 current, 2 end
    virtual bool IsEOF() = 0;
    virtual bool IsNull() = 0;
    virtual bool IsError();
    virtual i32 Tell() = 0;
    virtual i32 GetSize() = 0;
    virtual u32 GetTime();
    virtual char GetC() = 0;
    virtual u16 Read16() = 0;
    virtual u32 Read32() = 0;
    virtual u64 Read64() = 0;
    virtual u32 Read(void* destination, u32 size, u32 count) = 0;
    virtual char* GetS(char* destination, i32 n) = 0;
    virtual i32 PutC(i32 ch) = 0;
    virtual i32 Write16(u16 value) = 0;
    virtual i32 Write32(u32 value) = 0;
    virtual i32 Write64(u64 value) = 0;
    virtual u32 Write(const void* source, u32 size, u32 count) = 0;
    virtual i32 PutS(const char* text) = 0;
    virtual i32 Printf(const char* format, ...) = 0;
    virtual void Close();

    bool swapBytes;  // typed reads and writes reverse their bytes
    bool flag2;      // carried for the host; unused here
    bool flag3;

protected:
    // Byte-order reversal of the typed values. A 64-bit value is two 32-bit
    // halves in stream order, each reversed in place.
    static u16 swap16(u16 v) { return static_cast<u16>((v >> 8) | (v << 8)); }
    static u32 swap32(u32 v) {
        return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }
    static u64 swap64(u64 v) {
        return static_cast<u64>(swap32(static_cast<u32>(v))) |
               (static_cast<u64>(swap32(static_cast<u32>(v >> 32))) << 32);
    }

private:
    VStream(const VStream&) = delete;
    VStream& operator=(const VStream&) = delete;
};
