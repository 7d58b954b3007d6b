// Hostile files that once made a load take minutes or gigabytes: each one
// must now end with a stated answer after a stated amount of work, counted
// in bytes read through a counting stream and in pages made.
#include <gtest/gtest.h>

#include "formats/ani/loader.h"
#include "formats/ico/decode.h"
#include "kit/builder.h"
#include "kit/counting_stream.h"
#include "kit/expect.h"
#include "kit/host_kit.h"
#include "kit/png_oracle.h"
#include "plugin/codes.h"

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

struct Case {
    const char* what;
    Bytes file;
    bool animated;        // loaded by the animated cursor loader, else the icon loader
    uint32_t want;        // the answer
    uint32_t wantPages;   // pages in the host's list afterwards
    uint64_t maxRead;     // bytes delivered by the stream, at most
};

class BoundedWorkTest : public kit::PixelAccountingTest {
protected:
    void release() override { host.clear_pages(); }
    kit::TestHost host;
};

TEST_F(BoundedWorkTest, HostileFilesEndWithinTheirCounts) {
    const size_t png = tiny_png().size();
    const Case cases[] = {
        // Every entry once read the whole rest of the stream: 64 x 256 KiB.
        {"PNG shared by 64 entries, no length, 256 KiB after it", shared_png(64, 0, 256 << 10), false, RCOK, 64,
         6 + 64 * 16 + 64 * 2 * png},
        {"PNG without IEND shared by 64 entries, no length, 256 KiB after it", shared_png(64, 0, 256 << 10, false),
         false, RCOK, 64, 6 + 64 * 16 + 64 * 2 * png},
        {"PNG shared by 64 entries, a length past the end", shared_png(64, 0xFFFFFFF0u, 256 << 10), false, RCOK, 64,
         6 + 64 * 16 + 64 * 2 * png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::CountingStream stream(c.file);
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
        EXPECT_EQ(host.calls.allocs, host.calls.releases);
        host.clear_pages();
        host.calls = kit::Calls();
    }
}

}  // namespace
