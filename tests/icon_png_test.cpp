// Icons whose images are PNG streams, as current tools write the large
// ones: loading, choosing, checking and describing, mixed with bitmaps and
// inside animated cursor frames. libpng decodes the same streams as oracle.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/png/png.h"
#include "tests/kit/builder.h"
#include "tests/kit/expect.h"
#include "tests/kit/host_kit.h"
#include "tests/kit/png_oracle.h"
#include "plugin/codes.h"
#include "stream/mem_stream.h"

using kit::Bytes;
using kit::Image;

namespace {

// Pairs a PNG stream with the pixels libpng gets from it, which the tests compare with what the
// loader stores. The pixels stay empty when no oracle decode was asked for.
struct Png {
    Bytes file;
    std::vector<uint32_t> pixels;  // as libpng decodes it
    uint32_t width, height;
};

// Writes a sample picture as a PNG and decodes it again with libpng. A failed decode is recorded
// without stopping the test, so the caller goes on with whatever pixels there are and later
// comparisons may fail too.
Png make_png(int colourType, int bitDepth, uint32_t width, uint32_t height, int interlace = 0, bool trns = false,
             bool oracle = true) {
    pngkit::Picture p = pngkit::sample_picture(colourType, bitDepth, interlace, width, height, trns);
    Png out{pngkit::write_png(p), {}, width, height};
    std::string error;
    if (oracle && !pngkit::libpng_decode(out.file, &out.pixels, &error)) ADD_FAILURE() << "libpng: " << error;
    return out;
}

// Gives each test its own host, so pages and call counts start fresh. The base class reaches the
// host's pages through release().
class IconPngTest : public kit::PixelAccountingTest {
protected:
    void release() override { host.clear_pages(); }
    kit::TestHost host;
};

TEST_F(IconPngTest, MixedIconLoadsBitmapsAndPngs) {
    Png big = make_png(pngkit::RGBA, 8, 256, 256);
    // At 33 pixels of 4 bits a full row is 132 bits, so it ends in the middle of a byte;
    // interlacing and tRNS come on top of that.
    Png odd = make_png(pngkit::PALETTE, 4, 33, 17, 1, true);
    Image bitmap = kit::pattern_image(32, 32, 8);
    ASSERT_EQ(host.load(kit::build_icon({bitmap, kit::png_image(big.file, 256, 256), kit::png_image(odd.file, 33, 17)})),
              RCOK);
    ASSERT_EQ(host.page_count(), 3u);
    EXPECT_EQ(host.words(0), kit::expected_pixels(bitmap));
    EXPECT_EQ(host.page(1)->width, 256u);
    EXPECT_EQ(host.page(1)->height, 256u);
    EXPECT_TRUE(host.words(1) == big.pixels) << "the 256 x 256 PNG differs from libpng's decode";
    EXPECT_TRUE(host.words(2) == odd.pixels) << "the interlaced palette PNG differs from libpng's decode";
    // One pixel buffer is allocated per image. On success none of them is released with its pixels
    // still attached, since the pages keep them.
    EXPECT_EQ(host.calls.allocs, 3);
    EXPECT_EQ(host.calls.releasesNonNull, 0);
}

// The two sizes are 32 and 256, so the halfway point is 144: 48 is 16 away from the bitmap and 208
// from the PNG, while 200 is 168 and 56 away.
TEST_F(IconPngTest, NearestSizeUsesThePngSize) {
    Png big = make_png(pngkit::RGB, 8, 256, 256);
    Bytes file = kit::build_icon({kit::pattern_image(32, 32, 32), kit::png_image(big.file, 256, 256)});
    for (uint32_t preferred : {32u, 48u, 200u, 256u}) {
        glib::ANILoad request;
        request.preferredSize = preferred;
        ASSERT_EQ(host.load(file, &request), RCOK);
        ASSERT_EQ(host.page_count(), 1u);
        uint32_t want = preferred >= 200 ? 256 : 32;
        EXPECT_EQ(host.page(0)->width, want) << "preferred " << preferred;
        // The next round expects exactly one page, so this round's page has to go first.
        host.clear_pages();
    }
}

// A complete PNG takes at least 57 bytes (signature 8, IHDR 25, one IDAT 12, IEND 12), so 0 and 39
// cannot be true lengths, and 0xFFFFFFFF runs past the file. The bitmap stored behind the PNG
// means that reading on to the end of the file meets foreign bytes, which must not disturb either
// image.
TEST_F(IconPngTest, DirectoryLengthIsUsedOnlyWhenPlausible) {
    Png png = make_png(pngkit::GRAY_ALPHA, 8, 20, 20);
    for (uint32_t bytesInRes : {uint32_t(png.file.size()), 0u, 39u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "dwBytesInRes " << bytesInRes);
        Image im = kit::png_image(png.file, 20, 20);
        im.bytesInRes = bytesInRes;
        ASSERT_EQ(host.load(kit::build_icon({im, kit::pattern_image(4, 4, 8)})), RCOK);
        ASSERT_EQ(host.page_count(), 2u);
        EXPECT_TRUE(host.words(0) == png.pixels);
        host.clear_pages();
    }
}

TEST_F(IconPngTest, BrokenPngsAreRefusedAndTheirMemoryReturned) {
    Png png = make_png(pngkit::RGBA, 8, 16, 16);
    Bytes badCrc = png.file;
    // IHDR fills bytes 8 to 32, so the next chunk has its length at 33 to 36 and its type at 37 to
    // 40. This changes the last letter of the type, which the chunk's CRC covers.
    badCrc[40] ^= 0x55;  // inside the first chunk after IHDR
    Bytes badIhdr = png.file;
    // The width is big-endian in bytes 16 to 19, so 16 pixels are stored in byte 19 alone;
    // clearing it gives zero.
    badIhdr[16 + 3] = 0;  // width 0 (the IHDR CRC no longer matches either)
    badIhdr[16 + 2] = 0;
    // The allocs member counts the buffers allocated for the PNG before it is refused: one when
    // IHDR was good and the fault lies further on, none when the header itself is unusable.
    struct Case {
        const char* what;
        Bytes data;
        uint32_t want;
        int allocs;
    } cases[] = {
        {"bad CRC after IHDR", badCrc, BADI, 1},
        {"cut inside the image data", kit::cut(png.file, png.file.size() - 40), BADI, 1},
        {"invalid IHDR", badIhdr, BADI, 0},
        {"signature only", kit::cut(png.file, 8), BADI, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A host per case keeps the counts of one case out of the next.
        kit::TestHost h;
        uint32_t r = h.load(kit::build_icon({kit::pattern_image(4, 4, 8), kit::png_image(c.data, 16, 16)}));
        EXPECT_EQ(r, c.want) << "have " << kit::fourcc(r);
        EXPECT_EQ(h.page_count(), 1u) << "the bitmap before it stays";
        EXPECT_EQ(h.calls.allocs, 1 + c.allocs);
        // The counts match although the bitmap's page stays, so a release call also comes for a
        // page that is kept, but without pixels. With a bad CRC there are 2 allocations and 2
        // releases, and 1 of these carries pixels.
        EXPECT_EQ(h.calls.releases, h.calls.allocs);
        EXPECT_EQ(h.calls.releasesNonNull, c.allocs) << "pixels of a refused PNG go back to the host";
    }
}

// A PNG image is shown once its zlib stream has ended with a valid Adler-32
// and every row is decoded, whatever follows the IDAT chunk in which the
// stream ends; whatever guards the pixels before that still refuses it.
TEST_F(IconPngTest, CompleteImageIsShownWhateverFollowsItsData) {
    using pngkit::Chunk;
    typedef std::vector<Chunk> Chunks;
    // A palette image with tRNS, its stream over three IDAT chunks.
    pngkit::Picture picture = pngkit::sample_picture(pngkit::PALETTE, 8, 0, 24, 24, true, 17);
    Chunks base;
    for (const Chunk& c : pngkit::parse_chunks(pngkit::write_png(picture))) {
        if (c.type != "IDAT") {
            base.push_back(c);
            continue;
        }
        // The last piece takes the remainder of the division: 100 bytes become 33, 33 and 34.
        size_t third = c.body.size() / 3;
        base.push_back({"IDAT", Bytes(c.body.begin(), c.body.begin() + third)});
        base.push_back({"IDAT", Bytes(c.body.begin() + third, c.body.begin() + 2 * third)});
        base.push_back({"IDAT", Bytes(c.body.begin() + 2 * third, c.body.end())});
    }
    // The fixed indices below hold only for the order IHDR, PLTE, tRNS, three IDATs, IEND. A
    // writer that split the data itself or added a chunk would shift them, so the test stops here.
    ASSERT_EQ(base.size(), 7u);
    ASSERT_EQ(base[1].type + base[2].type + base[6].type, "PLTEtRNSIEND");
    const size_t IDAT1 = 3, IDAT3 = 5, IEND = 6;
    // Works on a copy of the chunks, so that each case differs from the base by its own change
    // only.
    auto edit = [&](const std::function<void(Chunks&)>& f) {
        Chunks c = base;
        f(c);
        return pngkit::png_file(c);
    };
    auto bytes = [](Bytes b, const std::string& more) { return b.insert(b.end(), more.begin(), more.end()), b; };
    // The tEXt chunk takes 112 bytes: 8 of header, 100 of text and 4 of CRC. Cutting 60 leaves its
    // header and 44 bytes of text, with the image data before it untouched.
    Bytes cutChunk = edit([&](Chunks& c) { c[IEND] = {"tEXt", Bytes(100, 'x')}; });
    cutChunk = kit::cut(cutChunk, cutChunk.size() - 60);
    Bytes tallerIhdr = base[0].body;
    // The height is in bytes 4 to 7 of the IHDR body, low byte last. The stream still holds 24
    // rows, so the last row never comes.
    tallerIhdr[7] += 1;  // 25 rows

    // The shown member is the answer expected from both libpng and the loader. For the invalid
    // stream, byte 2 of the first IDAT follows the two-byte zlib header and starts the first
    // deflate block; setting bits 1 and 2 there selects the reserved block type.
    struct Case {
        const char* what;
        Bytes png;
        bool shown;
    } cases[] = {
        {"as written", pngkit::png_file(base), true},
        {"no IEND", edit([&](Chunks& c) { c.pop_back(); }), true},
        {"IEND with a bad CRC", edit([&](Chunks& c) { c[IEND].badCrc = true; }), true},
        {"bytes after IEND", bytes(pngkit::png_file(base), "not a chunk"), true},
        {"no IEND, bytes that are no chunk", bytes(edit([&](Chunks& c) { c.pop_back(); }), "\xff\xff\xff\xffno"), true},
        {"a chunk cut short after the image data", cutChunk, true},
        {"an IDAT with a bad CRC after the stream's end", edit([&](Chunks& c) {
             c.insert(c.begin() + IEND, {"IDAT", {1, 2, 3}, true});
         }), true},
        {"an unknown critical chunk after the image data", edit([&](Chunks& c) {
             // Inserting at the IEND index puts the chunk between the last IDAT and IEND. The
             // capital first letter makes the type critical; the lower-case one in teXt below
             // makes that chunk ancillary.
             c.insert(c.begin() + IEND, {"CRIT", {}});
         }), true},
        {"an ancillary chunk with a bad CRC before the image data", edit([&](Chunks& c) {
             c.insert(c.begin() + IDAT1, {"teXt", {1, 2}, true});
         }), true},
        {"IHDR with a bad CRC", edit([&](Chunks& c) { c[0].badCrc = true; }), false},
        {"PLTE with a bad CRC", edit([&](Chunks& c) { c[1].badCrc = true; }), false},
        {"tRNS with a bad CRC", edit([&](Chunks& c) { c[2].badCrc = true; }), false},
        {"first IDAT with a bad CRC", edit([&](Chunks& c) { c[IDAT1].badCrc = true; }), false},
        {"the IDAT in which the stream ends with a bad CRC", edit([&](Chunks& c) { c[IDAT3].badCrc = true; }), false},
        {"an invalid zlib stream", edit([&](Chunks& c) { c[IDAT1].body[2] |= 6; }), false},  // block type 3
        {"a wrong Adler-32", edit([&](Chunks& c) { c[IDAT3].body.back() ^= 1; }), false},
        {"too few rows", edit([&](Chunks& c) { c[0].body = tallerIhdr; }), false},
        {"the stream cut short, no IEND", edit([&](Chunks& c) { c.resize(IDAT3); }), false},
        {"an unknown critical chunk before the image data", edit([&](Chunks& c) {
             c.insert(c.begin() + IDAT1, {"CRIT", {}});
         }), false},
        {"bytes after the Adler-32 in its chunk", edit([&](Chunks& c) { c[IDAT3].body.push_back(0); }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> want;
        std::string error;
        // Checks the table itself against libpng before the loader is judged by it, and fetches
        // the rows to compare with.
        EXPECT_HAVE_WANT(pngkit::libpng_rows(c.png, &want, &error), c.shown);
        for (bool directoryLength : {true, false}) {
            // Without a plausible directory length the image runs to the end
            // of the file.
            Image im = kit::png_image(c.png, 24, 24);
            if (!directoryLength) im.bytesInRes = 0;
            kit::TestHost h;
            // The PNG comes last in the file, so with a length of 0 the range up to the end of the
            // file holds exactly its own bytes, including those a case has appended.
            uint32_t r = h.load(kit::build_icon({kit::pattern_image(4, 4, 8), im}));
            EXPECT_HAVE_WANT(kit::fourcc(r), kit::fourcc(c.shown ? RCOK : BADI));
            ASSERT_EQ(h.page_count(), c.shown ? 2u : 1u);
            if (c.shown) {
                EXPECT_TRUE(h.words(1) == want) << "the pixels differ from libpng's rows";
            }
            EXPECT_HAVE_WANT(h.calls.releases, h.calls.allocs);
            h.clear_pages();
        }
    }
}

// A small PNG whose IHDR claims another size (with its CRC made to match).
Bytes resized(Bytes file, uint32_t width, uint32_t height) {
    // Both sizes are written high byte first: 4097 is 0x1001 and becomes 00 00 10 01.
    for (int i = 0; i < 4; ++i) {
        file[16 + i] = uint8_t(width >> (24 - 8 * i));
        file[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // A chunk's CRC covers its type and body but not its length: 4 + 13 = 17 bytes from offset 12,
    // with the result stored at 29.
    uint32_t crc = uint32_t(crc32(0, file.data() + 12, 17));
    for (int i = 0; i < 4; ++i) file[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return file;
}

TEST_F(IconPngTest, PngBeyondTheLimitsIsRefusedBeforeAllocation) {
    Bytes small = make_png(pngkit::GRAY, 1, 8, 8).file;
    // The first case has 4096 pixels more than 4096 x 4096, the second has few pixels but a very
    // long row, and the third has the greatest height PNG allows.
    const uint32_t cases[][2] = {{4097, 4096}, {16385, 1}, {1, 0x7FFFFFFF}};
    for (const auto& c : cases) {
        Bytes big = resized(small, c[0], c[1]);
        png::Header h{};
        ASSERT_TRUE(png::read_header(big.data(), big.size(), &h)) << "a valid IHDR, refused for its size only";
        // The directory entry says 0 x 0, so only IHDR tells the claimed size.
        EXPECT_EQ(host.load(kit::build_icon({kit::png_image(big, 0, 0)})), BADI) << c[0] << " x " << c[1];
    }
    EXPECT_EQ(host.calls.allocs, 0);
}

TEST_F(IconPngTest, CheckAndDescription) {
    Png rgba = make_png(pngkit::RGBA, 8, 256, 256);
    Png gray16 = make_png(pngkit::GRAY, 16, 48, 40);
    Png palette = make_png(pngkit::PALETTE, 4, 64, 64);
    Bytes badIhdr = rgba.file;
    // No PNG colour type allows a depth of 3.
    badIhdr[16 + 8] = 3;  // bit depth 3
    // The expected bits are depth times channels from IHDR, so RGBA 8 gives 32. The directory
    // entries of all the PNGs say 32, so the 16 and the 4 cannot come from there.
    struct Case {
        const char* what;
        Bytes file;
        uint32_t check;
        int32_t width, height;
        uint32_t bits;
    } cases[] = {
        {"RGBA 8", kit::build_icon({kit::png_image(rgba.file, 256, 256)}), RCOK, 256, 256, 32},
        {"gray 16", kit::build_icon({kit::png_image(gray16.file, 48, 40)}), RCOK, 48, 40, 16},
        {"palette 4", kit::build_icon({kit::png_image(palette.file, 64, 64), kit::pattern_image(8, 8, 2)}), RCOK, 64,
         64, 4},
        {"invalid IHDR", kit::build_icon({kit::png_image(badIhdr, 256, 256)}), NSUP, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes copy = c.file;
        VMemStream stream(copy.data(), u32(copy.size()));
        EXPECT_HAVE_WANT(kit::fourcc(CheckImageFormat(&stream, FORMAT_ICO)), kit::fourcc(c.check));
        kit::Info info;
        // The description succeeds even where the check refuses the file; the invalid header then
        // shows as zeros.
        EXPECT_EQ(host.info(c.file, &info), RCOK);
        EXPECT_HAVE_WANT(info.width, c.width);
        EXPECT_HAVE_WANT(info.height, c.height);
        EXPECT_HAVE_WANT(info.bitsPerPixel, c.bits);
    }
}

TEST_F(IconPngTest, AnimatedCursorFramesMayBePngs) {
    Png a = make_png(pngkit::RGBA, 8, 32, 32);
    Png b = make_png(pngkit::RGB, 16, 32, 32, 1);
    Image frameA = kit::png_image(a.file, 32, 32);
    frameA.wBitCount = 0;  // the description then reads the frame's own header
    // Three steps play two stored frames in the order 1, 0, 1, so the second frame fills pages 0
    // and 2. The header gives width, height and depth as 0, which leaves them to the frame.
    Bytes file = kit::riff({kit::anih(2, 3, 0, 0, 0, 6), kit::chunk("seq ", kit::u32s({1, 0, 1})),
                            kit::frame_list({kit::build_icon({frameA}), kit::build_icon({kit::png_image(b.file, 32, 32)})})});
    ASSERT_EQ(host.load(file), RCOK);
    ASSERT_EQ(host.page_count(), 3u);
    EXPECT_TRUE(host.words(0) == b.pixels);
    EXPECT_TRUE(host.words(1) == a.pixels);
    EXPECT_TRUE(host.words(2) == b.pixels);
    kit::Info info;
    ASSERT_EQ(host.info(file, &info), RCOK);
    EXPECT_EQ(info.width, 32);
    // The first stored frame counts here, not the first one played: that one is 16-bit RGB and
    // would give 48.
    EXPECT_EQ(info.bitsPerPixel, 32u) << "from the first frame's IHDR";
    EXPECT_EQ(info.imageCount, 3u);
}

}  // namespace
