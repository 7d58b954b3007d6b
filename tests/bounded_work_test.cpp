// Hostile files that once made a load take minutes or gigabytes: each one
// must now end with a stated answer and a stated number of pages, after no
// more work than the cost model allows: bytes read through a counting
// stream and bytes allocated, against the file's size and what the load's
// budget was charged.
#include <gtest/gtest.h>
#include <zlib.h>

#include "formats/describe.h"
#include "formats/limits.h"
#include "formats/png/png.h"
#include "formats/source.h"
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

// A 1 x 1 bitmap whose header claims `extra` bytes past the 40 it has.
Image long_header(uint32_t extra) {
    Image im = kit::pattern_image(1, 1, 32);
    im.biSize = 40 + extra;
    return im;
}

// A formats::Source over memory that counts the bytes it hands out, read
// or lent in place.
class CountingSource : public formats::Source {
public:
    explicit CountingSource(const Bytes& b) : inner_(b.data(), b.size()) {}
    bool seek(i64 position) override { return inner_.seek(position); }
    i64 tell() override { return inner_.tell(); }
    i64 size() override { return inner_.size(); }
    u32 read(void* out, u32 itemSize, u32 count) override {
        const i64 before = inner_.tell();
        const u32 n = inner_.read(out, itemSize, count);
        delivered += uint64_t(inner_.tell() - before);
        return n;
    }
    bool at_end() override { return inner_.at_end(); }
    const u8* view(u32 count) override {
        const u8* p = inner_.view(count);
        if (p != nullptr) delivered += count;
        return p;
    }
    uint64_t delivered = 0;

private:
    formats::MemorySource inner_;
};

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

// Each hostile file is a loading question with a stated answer. The
// setters name every field at its row; a row leaves a field unset when its
// default (the full budget) is what it asks for.
struct Case {
    explicit Case(const char* what_) : what(what_) {}
    Case&& icon(Bytes f) && { return load(std::move(f), false); }
    Case&& animation(Bytes f) && { return load(std::move(f), true); }
    // Described (formats::describe, every image), not loaded: no page, no
    // budget, only the bytes its walk reads.
    Case&& description(Bytes f) && {
        described = true;
        return load(std::move(f), true);
    }
    Case&& budget(uint64_t bytes) && {
        budgetBytes = bytes;
        return std::move(*this);
    }
    Case&& answer(uint32_t code) && {
        want = code;
        return std::move(*this);
    }
    Case&& pages(uint32_t exactly) && { return std::move(*this).pages(exactly, exactly); }
    Case&& pages(uint32_t least, uint32_t most) && {
        minPages = least;
        maxPages = most;
        return std::move(*this);
    }

    const char* what;
    Bytes file;
    bool animated = false;  // loaded by the animated cursor loader, else the icon loader
    bool described = false;
    uint64_t budgetBytes = BUDGET;
    uint32_t want = RCOK;
    uint32_t minPages = 0, maxPages = 0;  // pages in the host's list afterwards

private:
    Case&& load(Bytes f, bool animated_) {
        file = std::move(f);
        animated = animated_;
        return std::move(*this);
    }
};

// The cost model as one bound. A load's work is every byte the stream
// delivered, every byte of the library's object allocations, every byte
// of pixel memory and every unit of inflating (png::work_meter: block
// headers, tables built, output bytes). Each byte of it is a byte of the
// file's structure or a byte charged to the budget, touched at most this
// many times: delivered once and held once (a directory is read into a
// buffer, and charged once).
const uint64_t WORK_PER_BYTE = 2;

class BoundedWorkTest : public kit::PixelAccountingTest {
protected:
    void release() override { host.clear_pages(); }
    kit::TestHost host;
};

TEST_F(BoundedWorkTest, HostileFilesEndWithinTheirCounts) {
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
        Case("PNG shared by 64 entries, no length, 256 KiB after it")
            .icon(shared(64, png_entry(0), 256 * KiB))
            .answer(RCOK)
            .pages(64),
        Case("PNG without IEND shared by 64 entries, no length, 256 KiB after it")
            .icon(shared(64, png_entry(0, false), 256 * KiB))
            .answer(RCOK)
            .pages(64),
        Case("PNG shared by 64 entries, a length past the end")
            .icon(shared(64, png_entry(0xFFFFFFF0u), 256 * KiB))
            .answer(RCOK)
            .pages(64),
        // Entries sharing a large image read it again each, against the
        // budget: twice its size each (read, and the decoder's copy).
        Case("PNG of 256 KiB shared by 100 entries, a budget of 8 MiB")
            .icon(shared(100, png_entry(0, true, 256 * KiB)))
            .budget(8 * MiB)
            .answer(BADI)
            .pages(1, 16),
        Case("2049 entries sharing one 1 x 1 bitmap")
            .icon(shared(PAGES + 1, kit::pattern_image(1, 1, 32)))
            .answer(BADI)
            .pages(PAGES),
        // A directory that grew by 32 entries at a time copied itself 2000
        // times, 1 GiB in all.
        Case("65535 directory entries, the first image past the end").icon(fullDirectory).answer(BADI).pages(0),
        // Lists that grew by 32 values at a time copied themselves 2000 times
        // here, 256 MiB in all; each byte is read once, and a list keeps no
        // more values than a load may make pages.
        Case("rate and seq chunks of 64 Ki values each, no frame").animation(bigLists).answer(RCOK).pages(0),
        Case("16 Ki rate chunks and 16 Ki seq chunks of one value each").animation(manyLists).answer(RCOK).pages(0),
        // A million steps over one frame made a million pages.
        Case("256 Ki steps over one 1 x 1 frame").animation(longSequence).answer(BADI).pages(1),
        Case("2048 steps over one 1 x 1 frame: the most pages a load makes")
            .animation(steps(PAGES))
            .answer(RCOK)
            .pages(PAGES),
        Case("2049 steps over one 1 x 1 frame").animation(steps(PAGES + 1)).answer(BADI).pages(1),
        Case("2049 frames of 1 x 1").animation(manyFrames).answer(BADI).pages(PAGES),
        // Each entry inflated 200 empty dynamic blocks, 600 tables built
        // for one pixel, charged as 2.3 KB: 55 M units of work for 4.5 MB
        // charged. Now each block is charged its tables: 9 decodes fit.
        Case("1 x 1 PNG of 200 empty dynamic blocks shared by 64 entries, a budget of 8 MiB")
            .icon(shared(64, kit::png_image(pngkit::empty_blocks_png(200), 1, 1)))
            .budget(8 * MiB)
            .answer(BADI)
            .pages(1, 9),
        // Each entry read and copied the 64 KiB its header claimed past 40
        // bytes, uncharged: 4 MiB read for a 64 KiB file.
        Case("1 x 1 bitmap with a header of 40 + 64 KiB shared by 64 entries")
            .icon(shared(64, long_header(64 * KiB)))
            .answer(RCOK)
            .pages(64),
        // The walk read each list's slots on through the lists after it
        // and came back: 2000 lists of 12 bytes read 11 MB.
        Case("2000 frame lists declared 4 bytes long, described")
            .description(kit::riff({kit::anih(1, 1, 0, 0, 0, 6),
                                    repeated(kit::concat({{'L', 'I', 'S', 'T', 4, 0, 0, 0}, {'f', 'r', 'a', 'm'}}), 2000)}))
            .answer(RCOK),
        // 1000 lists, each reading 20000 slots: 80 MB.
        Case("1000 frame lists read past their end").animation(emptyLists).answer(BADI).pages(0),
        Case("64 frames whose directories cover 1 MiB each, a budget of 8 MiB")
            .animation(wideFrames)
            .budget(8 * MiB)
            .answer(BADI)
            .pages(1, 8),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.described) {
            CountingSource source(c.file);
            formats::Description d;
            const formats::Result r = formats::describe(&source, &d);
            EXPECT_EQ(r.ok(), c.want == RCOK) << "reason " << int(r.reason);
            EXPECT_LE(source.delivered, WORK_PER_BYTE * c.file.size()) << "bytes read";
            continue;
        }
        kit::CountingStream stream(c.file);
        PixelBudget budget(c.budgetBytes);
        const uint64_t heapBefore = plat::object_bytes_allocated();
        const plat::VirtualStats pixelsBefore = plat::virtual_stats();
        const uint64_t inflatedBefore = png::work_meter().units;
        uint32_t have;
        if (c.animated) {
            stream.Seek(12, 0);
            have = LoadAnimatedCursor(&stream, &host.source, &budget);
        } else {
            have = LoadIconImages(&stream, &host.source, ALL_IMAGES, &budget);
        }
        const uint64_t heap = plat::object_bytes_allocated() - heapBefore;
        const plat::VirtualStats pixelsAfter = plat::virtual_stats();
        EXPECT_HAVE_WANT(kit::fourcc(have), kit::fourcc(c.want));
        EXPECT_GE(host.page_count(), c.minPages) << "pages";
        EXPECT_LE(host.page_count(), c.maxPages) << "pages";
        EXPECT_LE(budget.pages(), PAGES) << "pages made";
        // A load gives no pixel block back: what it made is what its pages hold.
        const uint64_t pixels = pixelsAfter.bytesLive - pixelsBefore.bytesLive;
        const uint64_t inflated = png::work_meter().units - inflatedBefore;
        const uint64_t work = stream.delivered + heap + pixels + inflated;
        // Against what was charged, not the budget's limit: under 256 MiB the
        // old faults (64 re-reads of the rest of a file, 80 MB of slots read,
        // lists copied 2000 times) all fit.
        EXPECT_LE(work, WORK_PER_BYTE * (c.file.size() + budget.used()))
            << "work: " << stream.delivered << " bytes read, " << heap << " allocated, " << pixels << " of pixels, "
            << inflated << " units inflated; " << budget.used() << " charged";
        EXPECT_LE(inflated, budget.used()) << "inflating is charged";
        EXPECT_EQ(host.calls.allocs, host.calls.releases);
        host.clear_pages();
        host.calls = kit::Calls();
    }
}

}  // namespace
