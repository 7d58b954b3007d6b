// Hostile files that once made a load take minutes or gigabytes: each one
// must now end with a stated answer after a stated amount of work, counted
// in bytes read through a counting stream, bytes allocated, pages made and
// what the load's budget was charged.
#include <gtest/gtest.h>
#include <zlib.h>

#include "formats/limits.h"
#include "plugin/codes.h"
#include "tests/kit/loaders.h"
#include "tests/kit/builder.h"
#include "tests/kit/counting_stream.h"
#include "tests/kit/expect.h"
#include "tests/kit/host_kit.h"
#include "tests/kit/png_oracle.h"

using kit::Bytes;
using kit::Image;

namespace {

const uint32_t PAGES = limits::MAX_LOAD_PAGES;
const uint64_t BUDGET = limits::MAX_LOAD_BYTES;
const uint64_t KiB = 1024, MiB = 1024 * KiB;

// A 1 x 1 PNG of 71 bytes; with `padding` > 0, an ancillary chunk of that
// many bytes after IHDR, which the decoder skips unread.
Bytes tiny_png(size_t padding = 0) {
    pngkit::Picture p = pngkit::sample_picture(pngkit::RGBA, 8, 0, 1, 1, false);
    Bytes png = pngkit::write_png(p);
    if (padding == 0) return png;
    Bytes chunk = {uint8_t(padding >> 24), uint8_t(padding >> 16), uint8_t(padding >> 8), uint8_t(padding),
                   't', 'E', 'X', 't'};
    chunk.resize(chunk.size() + padding, 'p');
    uint32_t crc = uint32_t(crc32(0, chunk.data() + 4, uInt(padding + 4)));
    chunk.insert(chunk.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

// `entries` directory entries, all pointing at one image, which `filler`
// bytes follow.
Bytes shared(uint32_t entries, const Image& im, size_t filler = 0) {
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

// A PNG image whose every entry's dwBytesInRes is `bytesInRes` (0, or a
// length past the end, make it implausible).
Image png_entry(uint32_t bytesInRes, bool iend = true, size_t padding = 0) {
    Bytes png = tiny_png(padding);
    if (!iend) png.resize(png.size() - 12);
    Image im = kit::png_image(png, 1, 1);
    im.bytesInRes = bytesInRes;
    return im;
}

// A 1 x 1 frame; with `entries`, its directory claims that many entries
// (the first one true, the others whatever follows it).
Bytes dot(uint16_t entries = 1) {
    Bytes icon = kit::build_icon({kit::pattern_image(1, 1, 32)});
    icon[4] = uint8_t(entries);
    icon[5] = uint8_t(entries >> 8);
    return icon;
}

std::vector<uint32_t> counting(uint32_t n) {
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

Bytes repeated(const Bytes& part, uint32_t n) {
    Bytes out;
    for (uint32_t i = 0; i < n; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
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
    bool animated;             // loaded by the animated cursor loader, else the icon loader
    uint64_t budget;           // the load's budget in bytes
    uint32_t want;             // the answer
    uint32_t minPages, maxPages;  // pages in the host's list afterwards
    uint64_t maxRead;          // bytes delivered by the stream, at most
    uint64_t maxHeap;          // bytes of the library's object allocations, freed or not, at most
                               // (a page object, a PNG decoder's tables: a few KiB each)
    uint64_t maxTaken;         // bytes the budget was charged, at most
};

class BoundedWorkTest : public kit::PixelAccountingTest {
protected:
    void release() override { host.clear_pages(); }
    kit::TestHost host;
};

TEST_F(BoundedWorkTest, HostileFilesEndWithinTheirCounts) {
    const uint64_t dotPage = limits::page_cost(1, 1) + 4 + 4 + 16;  // and its bitmap, mask and directory
    const uint64_t png = tiny_png().size();
    const Bytes bigLists = kit::riff({kit::anih(1, 1, 0, 0, 0, 6), kit::chunk("rate", kit::u32s(counting(1 << 16))),
                                      kit::chunk("seq ", kit::u32s(counting(1 << 16)))});
    const Bytes manyLists =
        kit::riff({kit::anih(1, 1, 0, 0, 0, 6), many_chunks("rate", 1 << 14), many_chunks("seq ", 1 << 14)});
    const Bytes farEntry = {1, 1, 0, 0, 1, 0, 32, 0, 0, 1, 0, 0, 0, 0, 0, 0x10};  // image at 256 MiB
    const Bytes fullDirectory = kit::concat({{0, 0, 1, 0, 0xFF, 0xFF}, repeated(farEntry, 65535)});
    const Bytes longSequence = kit::riff({kit::anih(1, 1 << 18, 0, 0, 0, 6),
                                          kit::chunk("seq ", kit::u32s(std::vector<uint32_t>(1 << 18, 0))),
                                          kit::frame_list({dot()})});
    auto steps = [&](uint32_t n) {
        return kit::riff({kit::anih(1, n, 0, 0, 0, 6), kit::chunk("seq ", kit::u32s(std::vector<uint32_t>(n, 0))),
                          kit::frame_list({dot()})});
    };
    const Bytes manyFrames = kit::riff({kit::anih(PAGES + 1, PAGES + 1, 0, 0, 0, 6),
                                        kit::frame_list(std::vector<Bytes>(PAGES + 1, dot()))});
    // Frame lists of no slot while the header asks for a million: each list
    // reads its slots on through everything after it.
    const Bytes emptyLists = kit::riff({kit::anih(1 << 20, 1, 0, 0, 0, 6), repeated(kit::list("fram", {}), 1000),
                                        kit::chunk("junk", Bytes(64 * KiB, 'x'))});
    // Frames whose directories claim 65535 entries over the megabyte after
    // them: every frame reads that megabyte.
    const Bytes wideFrames = kit::riff({kit::anih(64, 64, 0, 0, 0, 6),
                                        kit::frame_list(std::vector<Bytes>(64, dot(65535))),
                                        kit::chunk("junk", Bytes(MiB, 'x'))});

    const Case cases[] = {
        // Every entry once read the whole rest of the stream: 64 x 256 KiB.
        {"PNG shared by 64 entries, no length, 256 KiB after it", shared(64, png_entry(0), 256 * KiB), false,
         BUDGET, RCOK, 64, 64, 6 + 64 * 16 + 64 * 2 * png, 64 * 32 * KiB, 64 * (limits::page_cost(1, 1) + 3 * png)},
        {"PNG without IEND shared by 64 entries, no length, 256 KiB after it",
         shared(64, png_entry(0, false), 256 * KiB), false, BUDGET, RCOK, 64, 64, 6 + 64 * 16 + 64 * 2 * png,
         64 * 32 * KiB, 64 * (limits::page_cost(1, 1) + 3 * png)},
        {"PNG shared by 64 entries, a length past the end", shared(64, png_entry(0xFFFFFFF0u), 256 * KiB), false,
         BUDGET, RCOK, 64, 64, 6 + 64 * 16 + 64 * 2 * png, 64 * 32 * KiB, 64 * (limits::page_cost(1, 1) + 3 * png)},
        // Entries sharing a large image read it again each, against the
        // budget: twice its size each (read, and the decoder's copy).
        {"PNG of 256 KiB shared by 100 entries, a budget of 8 MiB", shared(100, png_entry(0, true, 256 * KiB)), false,
         8 * MiB, BADI, 1, 16, 4 * MiB + 64 * KiB, 4 * MiB + 1 * MiB, 8 * MiB},
        {"2049 entries sharing one 1 x 1 bitmap", shared(PAGES + 1, kit::pattern_image(1, 1, 32)), false, BUDGET,
         BADI, PAGES, PAGES, 6 + 16 * (PAGES + 1) + (PAGES + 1) * (40 + 8), PAGES * 2 * KiB + 64 * KiB,
         16 * (PAGES + 1) + PAGES * (limits::page_cost(1, 1) + 8)},
        // A directory that grew by 32 entries at a time copied itself 2000
        // times, 1 GiB in all.
        {"65535 directory entries, the first image past the end", fullDirectory, false, BUDGET, BADI, 0, 0,
         6 + 16 * 65535, 16 * 65535 + 16 * 64, 16 * 65535},  // the whole directory, and the 64 entries it starts with
        // Lists that grew by 32 values at a time copied themselves 2000 times
        // here, 256 MiB in all; each byte is read once, and a list keeps no
        // more values than a load may make pages.
        {"rate and seq chunks of 64 Ki values each, no frame", bigLists, true, BUDGET, RCOK, 0, 0, bigLists.size(),
         64 * KiB, 0},
        {"16 Ki rate chunks and 16 Ki seq chunks of one value each", manyLists, true, BUDGET, RCOK, 0, 0,
         manyLists.size(), 64 * KiB, 0},
        // A million steps over one frame made a million pages.
        {"256 Ki steps over one 1 x 1 frame", longSequence, true, BUDGET, BADI, 1, 1, longSequence.size(),
         64 * KiB + 8 * KiB, dotPage},
        {"2048 steps over one 1 x 1 frame: the most pages a load makes", steps(PAGES), true, BUDGET, RCOK, PAGES,
         PAGES, steps(PAGES).size(), PAGES * 2 * KiB + 64 * KiB, PAGES * dotPage},
        {"2049 steps over one 1 x 1 frame", steps(PAGES + 1), true, BUDGET, BADI, 1, 1, steps(PAGES + 1).size(),
         64 * KiB, dotPage},
        {"2049 frames of 1 x 1", manyFrames, true, BUDGET, BADI, PAGES, PAGES, manyFrames.size(),
         PAGES * 3 * KiB + 64 * KiB, PAGES * dotPage},  // a page object and a directory of 64 entries each
        // 1000 lists, each reading 20000 slots: 80 MB.
        {"1000 frame lists read past their end", emptyLists, true, BUDGET, BADI, 0, 0, 12 + 44 + 12 + 4 * PAGES,
         8 * KiB, 0},
        {"64 frames whose directories cover 1 MiB each, a budget of 8 MiB", wideFrames, true, 8 * MiB, BADI, 1, 8,
         8 * MiB + 64 * KiB, 8 * MiB + 64 * KiB, 8 * MiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::CountingStream stream(c.file);
        PixelBudget budget(c.budget);
        const uint64_t heapBefore = plat::object_bytes_allocated();
        uint32_t have;
        if (c.animated) {
            stream.Seek(12, 0);
            have = LoadAnimatedCursor(&stream, &host.source, &budget);
        } else {
            have = LoadIconImages(&stream, &host.source, ALL_IMAGES, &budget);
        }
        const uint64_t heap = plat::object_bytes_allocated() - heapBefore;
        EXPECT_HAVE_WANT(kit::fourcc(have), kit::fourcc(c.want));
        EXPECT_GE(host.page_count(), c.minPages) << "pages";
        EXPECT_LE(host.page_count(), c.maxPages) << "pages";
        EXPECT_LE(budget.pages(), PAGES) << "pages made";
        EXPECT_LE(stream.delivered, c.maxRead) << "bytes read";
        EXPECT_LE(heap, c.maxHeap) << "bytes allocated";
        EXPECT_LE(budget.used(), c.maxTaken) << "bytes charged";
        EXPECT_EQ(host.calls.allocs, host.calls.releases);
        host.clear_pages();
        host.calls = kit::Calls();
    }
}

}  // namespace
