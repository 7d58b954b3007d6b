// Hostile files that once made a load take minutes or gigabytes: each one
// must now end with a stated answer after a stated amount of work, counted
// in bytes read through a counting stream and in pages made.
#include <gtest/gtest.h>

#include "tests/kit/builder.h"
#include "tests/kit/counting_stream.h"
#include "tests/kit/expect.h"
#include "tests/kit/host_kit.h"
#include "tests/kit/png_oracle.h"
#include "plugin/codes.h"
#include "plugin/loaders.h"

using kit::Bytes;
using kit::Image;

namespace {

// A 1 x 1 PNG of 71 bytes.
Bytes tiny_png() {
    pngkit::Picture p = pngkit::sample_picture(pngkit::RGBA, 8, 0, 1, 1, false);
    return pngkit::write_png(p);
}

// `entries` directory entries, all pointing at one PNG image, which the
// rest of the file (`filler` bytes) follows; every entry's dwBytesInRes is
// `bytesInRes` (0 or a length past the end make it implausible).
Bytes shared_png(uint32_t entries, uint32_t bytesInRes, size_t filler, bool iend = true) {
    Bytes png = tiny_png();
    if (!iend) png.resize(png.size() - 12);
    Image im = kit::png_image(png, 1, 1);
    im.bytesInRes = bytesInRes;
    kit::IconFile f;
    f.images = {im};
    f.idCount = uint16_t(entries);
    f.offsets = {uint32_t(6 + 16 * entries)};
    Bytes file = kit::build_icon(f);
    // The builder wrote one entry: the others repeat it.
    Bytes entry(file.begin() + 6, file.begin() + 22);
    Bytes out(file.begin(), file.begin() + 6);
    for (uint32_t i = 0; i < entries; ++i) out.insert(out.end(), entry.begin(), entry.end());
    out.insert(out.end(), file.begin() + 22, file.end());
    out.resize(out.size() + filler, 0);
    return out;
}

std::vector<uint32_t> counting(uint32_t n) {
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

// `n` chunks of one value each.
Bytes many_chunks(const std::string& id, uint32_t n) {
    Bytes out;
    for (uint32_t i = 0; i < n; ++i) {
        Bytes c = kit::chunk(id, kit::u32s({i}));
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

struct Case {
    const char* what;
    Bytes file;
    bool animated;        // loaded by the animated cursor loader, else the icon loader
    uint32_t want;        // the answer
    uint32_t wantPages;   // pages in the host's list afterwards
    uint64_t maxRead;     // bytes delivered by the stream, at most
    uint64_t maxHeap;     // bytes of the library's object allocations, freed or not, at most
                          // (a page object, a PNG decoder's tables: a few KiB each)
};

class BoundedWorkTest : public kit::PixelAccountingTest {
protected:
    void release() override { host.clear_pages(); }
    kit::TestHost host;
};

TEST_F(BoundedWorkTest, HostileFilesEndWithinTheirCounts) {
    const size_t png = tiny_png().size();
    const Bytes bigLists = kit::riff({kit::anih(1, 1, 0, 0, 0, 6), kit::chunk("rate", kit::u32s(counting(1 << 16))),
                                      kit::chunk("seq ", kit::u32s(counting(1 << 16)))});
    Bytes fullDirectory = {0, 0, 1, 0, 0xFF, 0xFF};
    const Bytes farEntry = {1, 1, 0, 0, 1, 0, 32, 0, 0, 1, 0, 0, 0, 0, 0, 0x10};  // image at 256 MiB
    for (int i = 0; i < 65535; ++i) fullDirectory.insert(fullDirectory.end(), farEntry.begin(), farEntry.end());
    const Bytes manyLists =
        kit::riff({kit::anih(1, 1, 0, 0, 0, 6), many_chunks("rate", 1 << 14), many_chunks("seq ", 1 << 14)});
    const Case cases[] = {
        // Every entry once read the whole rest of the stream: 64 x 256 KiB.
        {"PNG shared by 64 entries, no length, 256 KiB after it", shared_png(64, 0, 256 << 10), false, RCOK, 64,
         6 + 64 * 16 + 64 * 2 * png, 64 << 15},
        {"PNG without IEND shared by 64 entries, no length, 256 KiB after it", shared_png(64, 0, 256 << 10, false),
         false, RCOK, 64, 6 + 64 * 16 + 64 * 2 * png, 64 << 15},
        {"PNG shared by 64 entries, a length past the end", shared_png(64, 0xFFFFFFF0u, 256 << 10), false, RCOK, 64,
         6 + 64 * 16 + 64 * 2 * png, 64 << 15},
        // A directory that grew by 32 entries at a time copied itself 2000
        // times, 1 GiB in all.
        {"65535 directory entries, the first image past the end", fullDirectory, false, BADI, 0, 6 + 16 * 65535,
         16 * 65535 + 16 * 64},  // the whole directory, and the 64 entries it starts with
        // Lists that grew by 32 values at a time copied themselves 2000 times
        // here, 256 MiB in all; each byte is read once.
        {"rate and seq chunks of 64 Ki values each, no frame", bigLists, true, RCOK, 0, bigLists.size(), 2 << 19},
        {"16 Ki rate chunks and 16 Ki seq chunks of one value each", manyLists, true, RCOK, 0, manyLists.size(),
         4 * 4 << 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::CountingStream stream(c.file);
        const uint64_t heapBefore = plat::object_bytes_allocated();
        uint32_t have;
        if (c.animated) {
            stream.Seek(12, 0);
            have = LoadAnimatedCursor(&stream, &host.source);
        } else {
            have = LoadIconImages(&stream, &host.source, ALL_IMAGES);
        }
        EXPECT_EQ(have, c.want) << "have " << kit::fourcc(have) << ", want " << kit::fourcc(c.want);
        EXPECT_HAVE_WANT(host.page_count(), c.wantPages);
        EXPECT_LE(stream.delivered, c.maxRead) << "bytes read";
        EXPECT_LE(plat::object_bytes_allocated() - heapBefore, c.maxHeap) << "bytes allocated";
        EXPECT_EQ(host.calls.allocs, host.calls.releases);
        host.clear_pages();
        host.calls = kit::Calls();
    }
}

}  // namespace
