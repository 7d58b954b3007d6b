// formats::describe on a whole input, icon, cursor or animated cursor
// alike: once from a source that lends its bytes in place (as memory is
// read) and once from one that only copies them (as a file is read). Both
// must give the same answer and the same lists, the lists must point only
// inside themselves, nothing may be inflated, and each walk must read no
// more than a bounded number of bytes and make a bounded number of calls
// per byte of the input: a walk that reads a byte again and again is a
// finding, found by its counts, before it is slow enough for -timeout.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "formats/describe.h"
#include "formats/png/png.h"
#include "formats/source.h"
#include "fuzz/harness.h"

namespace {

// What one walk may read, per byte of the input, and beyond it. The walks
// read a file's structure a bounded number of times per byte: 4 leaves
// room for reading a directory entry and then the header it points at.
// Beyond that, the describer's own budget: a frame's directory is read as
// far as the data hold it, over the frames after it, so that the frame
// images of a file are capped (MAX_DESCRIBED_IMAGES), not its bytes; each
// is an entry and the start of its image (at most 64 bytes), in at most 8
// calls.
const uint64_t BYTES_PER_BYTE = 4;
const uint64_t BYTES_BESIDE = 4096 + uint64_t(formats::MAX_DESCRIBED_IMAGES) * 64;
// Calls (seek, read, view, tell, size) per byte: the smallest part a walk
// reads on its own is a 4-byte value, and each takes a seek and a read.
const uint64_t CALLS_PER_BYTE = 2;
const uint64_t CALLS_BESIDE = 1024 + uint64_t(formats::MAX_DESCRIBED_IMAGES) * 8;

// A memory source that counts what it hands out.
class CountingSource : public formats::Source {
public:
    CountingSource(const uint8_t* data, size_t size, bool lends) : inner_(data, size), lends_(lends) {}

    bool seek(i64 position) override {
        ++calls;
        return inner_.seek(position);
    }
    i64 tell() override {
        ++calls;
        return inner_.tell();
    }
    i64 size() override {
        ++calls;
        return inner_.size();
    }
    u32 read(void* out, u32 itemSize, u32 count) override {
        ++calls;
        const i64 before = inner_.tell();
        const u32 n = inner_.read(out, itemSize, count);
        bytes += uint64_t(inner_.tell() - before);
        return n;
    }
    bool at_end() override { return inner_.at_end(); }
    const u8* view(u32 count) override {
        ++calls;
        if (!lends_) return nullptr;
        const u8* p = inner_.view(count);
        if (p != nullptr) bytes += count;
        return p;
    }

    uint64_t bytes = 0;
    uint64_t calls = 0;

private:
    formats::MemorySource inner_;
    bool lends_;
};

// The lists of one description point inside themselves.
void check_lists(const formats::Description& d) {
    for (u32 i = 0; i < d.frames.count; ++i) {
        const formats::FrameDescription& f = d.frames.data[i];
        fuzz::expect(f.firstImage <= d.frameImages.count && f.imageCount <= d.frameImages.count - f.firstImage,
                     "a frame's images lie in the list of frame images");
    }
    for (u32 i = 0; i < d.steps.count; ++i)
        fuzz::expect(d.frames.count == 0 || d.steps.data[i].frame < d.frames.count, "a step shows a frame listed");
    fuzz::expect(d.frames.count <= formats::MAX_DESCRIBED_FRAMES && d.steps.count <= formats::MAX_DESCRIBED_FRAMES,
                 "no more frames or steps than a description records");
}

void check_bounded(const CountingSource& s, size_t size) {
    if (s.bytes > BYTES_PER_BYTE * size + BYTES_BESIDE || s.calls > CALLS_PER_BYTE * size + CALLS_BESIDE) {
        std::fprintf(stderr, "%zu bytes of input: %llu bytes read in %llu calls\n", size,
                     static_cast<unsigned long long>(s.bytes), static_cast<unsigned long long>(s.calls));
        fuzz::violated("a walk reads each byte a bounded number of times, in a bounded number of calls");
    }
}

bool same(const formats::Result& a, const formats::Result& b) {
    return a.reason == b.reason && a.frame == b.frame && a.image == b.image && a.chunk == b.chunk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint64_t inflated = png::work_meter().units;
    CountingSource lent(data, size, true), copied(data, size, false);
    formats::Description fromMemory, fromFile;
    const formats::Result a = formats::describe(&lent, &fromMemory);
    const formats::Result b = formats::describe(&copied, &fromFile);
    fuzz::expect(same(a, b), "the same answer whether the bytes are lent or copied");
    fuzz::expect(fromMemory.images.count == fromFile.images.count && fromMemory.frames.count == fromFile.frames.count &&
                     fromMemory.frameImages.count == fromFile.frameImages.count &&
                     fromMemory.steps.count == fromFile.steps.count,
                 "the same lists whether the bytes are lent or copied");
    check_lists(fromMemory);
    check_bounded(lent, size);
    check_bounded(copied, size);
    fuzz::expect(png::work_meter().units == inflated, "describing inflates nothing");
    return 0;
}
