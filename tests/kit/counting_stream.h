// A VStream over a memory block that counts every byte it delivers. It is
// not a VMemStream, so the library reads it as it reads a file: through
// Read, never in place.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/mem_stream.h"

namespace kit {

class CountingStream : public VStream {
public:
    explicit CountingStream(const std::vector<uint8_t>& bytes)
        : inner(const_cast<uint8_t*>(bytes.data()), static_cast<u32>(bytes.size())) {}

    bool Seek(i32 offset, i32 origin) override { return inner.Seek(offset, origin); }
    bool IsEOF() override { return inner.IsEOF(); }
    bool IsNull() override { return inner.IsNull(); }
    bool IsError() override { return inner.IsError(); }
    i32 Tell() override { return inner.Tell(); }
    i32 GetSize() override { return inner.GetSize(); }
    char GetC() override { return counted([&] { return inner.GetC(); }); }
    u16 Read16() override { return counted([&] { return inner.Read16(); }); }
    u32 Read32() override { return counted([&] { return inner.Read32(); }); }
    u64 Read64() override { return counted([&] { return inner.Read64(); }); }
    u32 Read(void* destination, u32 size, u32 count) override {
        ++reads;
        return counted([&] { return inner.Read(destination, size, count); });
    }
    char* GetS(char* destination, i32 n) override { return counted([&] { return inner.GetS(destination, n); }); }
    // A source being read is never written.
    i32 PutC(i32) override { return -1; }
    i32 Write16(u16) override { return 0; }
    i32 Write32(u32) override { return 0; }
    i32 Write64(u64) override { return 0; }
    u32 Write(const void*, u32, u32) override { return 0; }
    i32 PutS(const char*) override { return -1; }
    i32 Printf(const char*, ...) override { return 0; }

    VMemStream inner;
    uint64_t delivered = 0;  // bytes
    uint64_t reads = 0;      // calls of Read

private:
    template <typename F>
    auto counted(F read) -> decltype(read()) {
        i32 before = inner.Tell();
        auto result = read();
        delivered += static_cast<uint64_t>(inner.Tell() - before);
        return result;
    }
};

}  // namespace kit
