// VStdioFileStream: VStream over the runtime's buffered file functions. Each
// operation is one runtime call, so buffering, the end-of-file and error
// indicators and seeks past the end behave as the runtime's do.
#pragma once

#include "platform/platform.h"
#include "stream/vstream.h"

class VStdioFileStream : public VStream {
public:
    VStdioFileStream(const char* name, const char* mode);
    ~VStdioFileStream() override;

    bool Open(const char* name, const char* mode) override;
    bool Seek(i32 offset, i32 origin) override;
    bool IsEOF() override;
    bool IsNull() override;
    bool IsError() override;
    i32 Tell() override;
    i32 GetSize() override;
    u32 GetTime() override;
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

    plat::File* file;
};
