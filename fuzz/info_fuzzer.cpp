// GetFileInfo from a memory source: the record reaches the caller and is
// destroyed cleanly through its base, and nothing is decoded.
#include "formats/png/png.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> file(data, data + size);
    plat::VirtualStats before = plat::virtual_stats();
    const uint64_t inflated = png::work_meter().units;
    host::Host h(fuzz::linked());
    host::Info info;
    u32 r = h.info(file, &info);
    fuzz::expect(r == RCOK || r == BADI || r == NSUP, "a description answers with a result code");
    fuzz::expect(info.handedOut, "the record reaches the caller");
    fuzz::expect(info.fileSize == int32_t(size), "the file size is the source's");
    if (r == RCOK) fuzz::expect(info.hasName, "a described file has a format name");
    fuzz::expect(h.calls.allocs == 0, "describing decodes nothing");
    fuzz::expect(plat::virtual_stats().blocksLive == before.blocksLive, "no pixel memory");
    fuzz::expect(png::work_meter().units == inflated, "describing inflates nothing");
    return 0;
}
