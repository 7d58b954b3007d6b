// Icon and cursor decoding through LoadImageData, over builder-made files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "formats/cpu.h"
#include "tests/kit/loaders.h"
#include "formats/ico/rows.h"
#include "formats/limits.h"
#include "tests/kit/builder.h"
#include "tests/kit/expect.h"
#include "tests/kit/host_kit.h"
#include "tests/kit/png_oracle.h"
#include "platform/linux/accounting.h"
#include "plugin/codes.h"
#include "plugin/exports.h"
#include "stream/mem_stream.h"

using kit::Bytes;
using kit::Image;
using kit::TestHost;

namespace {

// Pixel blocks live before a test; every test must end with the same.
class IcoTest : public kit::PixelAccountingTest {
protected:
    // Some tests end with pages still loaded, such as RowsAreTurnedTopRowFirst. Dropping the pages
    // here gives their pixel blocks back, so that those tests too can end with the count they
    // began with.
    void release() override { host.clear_pages(); }
    TestHost host;
};

struct DepthCase {
    uint16_t bits;
    // Rows of the picture itself. The header's biHeight counts the colour rows and the mask rows
    // together, so it is twice this.
    int32_t width, rows;
};

TEST_F(IcoTest, EveryDepthDecodesToExactPixels) {
    const DepthCase cases[] = {
        {1, 1, 1}, {1, 33, 7}, {4, 3, 5}, {4, 16, 16}, {8, 1, 1}, {8, 33, 7},
        {16, 3, 5}, {16, 16, 16}, {24, 1, 1}, {24, 33, 7}, {32, 3, 5}, {32, 48, 48},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " x " << c.rows);
        // The seed differs for each case (1 bit at width 33 gives 133, 32 bits at width 48 gives
        // 3248), so pixels left over from an earlier case would not pass for the right ones.
        Image im = kit::pattern_image(c.width, c.rows, c.bits, c.bits * 100 + c.width);
        ASSERT_EQ(host.load(kit::build_icon({im})), RCOK);
        ASSERT_EQ(host.page_count(), 1u);
        const glib::IDEPage* p = host.page(0);
        // Pages have 32 bits per pixel whatever depth the file stores.
        EXPECT_EQ(p->bitsPerPixel, 32);
        EXPECT_EQ(p->width, uint32_t(c.width));
        EXPECT_EQ(p->height, uint32_t(c.rows));
        EXPECT_FALSE(p->ownsData) << "the host owns the pixels";
        EXPECT_EQ(host.words(0), kit::expected_pixels(im));
        host.clear_pages();
    }
    // The host's counters run on over clear_pages(), so these are sums over the twelve cases, one
    // allocation for each.
    EXPECT_EQ(host.calls.allocs, 12);
    EXPECT_EQ(host.calls.releases, 12) << "one release call per allocation";
    EXPECT_EQ(host.calls.releasesNonNull, 0) << "adopted memory is released as null";
}

TEST_F(IcoTest, PixelRulesByDepth) {
    struct Case {
        const char* what;
        uint16_t bits;
        uint32_t value;
        uint8_t transparent;
        uint32_t palette0;
        // The pixel as 0xAARRGGBB. A 5-bit channel is scaled by 255/31 and cut: 16 * 255 / 31 =
        // 131.6 gives 0x83, whereas repeating the top bits would give 0x84. Bit 15 of a 16-bit
        // pixel plays no part in colour or alpha.
        uint32_t want;
    } cases[] = {
        {"16-bit white, bit 15 clear", 16, 0x7FFF, 0, 0, 0xFFFFFFFF},
        {"16-bit white, bit 15 set", 16, 0xFFFF, 0, 0, 0xFFFFFFFF},
        {"16-bit red 0 green 16 blue 16", 16, (16 << 5) | 16, 0, 0, 0xFF008383},
        {"16-bit with mask set is transparent", 16, 0x7FFF, 1, 0, 0x00FFFFFF},
        {"16-bit with mask clear is opaque", 16, 0x0000, 0, 0, 0xFF000000},
        {"24-bit with mask set is transparent", 24, 0x112233, 1, 0, 0x00112233},
        {"24-bit with mask clear is opaque", 24, 0x112233, 0, 0, 0xFF112233},
        {"32-bit keeps its stored alpha", 32, 0x281E140A, 1, 0, 0x281E140A},
        {"32-bit without alpha takes the mask: clear", 32, 0x00ABCDEF, 0, 0, 0xFFABCDEF},
        {"32-bit without alpha takes the mask: set", 32, 0x00ABCDEF, 1, 0, 0x00ABCDEF},
        {"palette colour with mask set is transparent", 1, 0, 1, 0x7F102030, 0x00102030},
        {"palette colour with mask clear is opaque", 8, 0, 0, 0x00102030, 0xFF102030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image im = kit::pattern_image(1, 1, c.bits);
        // One pixel makes the case: below 16 bits the value is an index into the palette, from 16
        // bits on it is the stored colour.
        im.values = {c.value};
        im.transparent = {c.transparent};
        // Only depths up to 8 bits have a palette to change. Both palette cases store index 0, so
        // entry 0 is the colour drawn. One of them has 0x7F in the entry's top byte, and that byte
        // must not reach the page's alpha.
        if (!im.palette.empty()) im.palette[0] = c.palette0;
        ASSERT_EQ(host.load(kit::build_icon({im})), RCOK);
        ASSERT_EQ(host.page_count(), 1u);
        EXPECT_EQ(host.words(0)[0], c.want) << std::hex << "have " << host.words(0)[0] << ", want " << c.want;
        host.clear_pages();
    }
}

TEST_F(IcoTest, HighColourDepthsTakeTheirAlphaFromTheMask) {
    // Widths around the mask's bytes and words and the converters' steps of
    // 4 and 8 pixels; 67 x 64 is large enough for the vector path.
    struct Mask {
        const char* what;
        // Captureless lambdas convert to this plain function pointer. The width is passed along
        // because the last column cannot be told from x alone.
        bool (*transparent)(int32_t x, int32_t y, int32_t width);
    } masks[] = {
        {"all set", [](int32_t, int32_t, int32_t) { return true; }},
        {"all clear", [](int32_t, int32_t, int32_t) { return false; }},
        {"checkered", [](int32_t x, int32_t y, int32_t) { return ((x + y) & 1) != 0; }},
        {"every third column", [](int32_t x, int32_t, int32_t) { return x % 3 == 0; }},
        {"last column only", [](int32_t x, int32_t, int32_t w) { return x == w - 1; }},
    };
    // Width 5 ends inside the mask's first byte and 8 fills it exactly; 31 and 33 lie on either
    // side of one 32-bit mask word.
    const int32_t sizes[][2] = {{1, 1}, {5, 3}, {8, 2}, {12, 3}, {31, 2}, {33, 3}, {67, 64}};
    for (uint16_t bits : {16, 24}) {
        for (const auto& size : sizes) {
            for (const Mask& m : masks) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << size[0] << " x " << size[1] << ", mask "
                                                << m.what);
                Image im = kit::pattern_image(size[0], size[1], bits, uint32_t(size[0]));
                // The copy is made fully opaque only to obtain the colours. The alpha wanted is
                // then worked out here from the mask function, so this test does not lean on the
                // kit's own mask rule.
                Image opaque = im;
                std::fill(opaque.transparent.begin(), opaque.transparent.end(), 0);
                const std::vector<uint32_t> colours = kit::expected_pixels(opaque);
                std::vector<uint32_t> want(colours.size());
                for (int32_t y = 0; y < im.rows; ++y)
                    for (int32_t x = 0; x < im.width; ++x) {
                        // Images in the kit hold their pixels top row first, the order in which
                        // the host's page is compared, so one index serves both.
                        const size_t i = size_t(y) * size_t(im.width) + size_t(x);
                        im.transparent[i] = m.transparent(x, y, im.width);
                        // A set mask bit clears the alpha but leaves the colour in place:
                        // 0xFF112233 becomes 0x00112233, not zero.
                        want[i] = (colours[i] & 0x00FFFFFFu) | (im.transparent[i] ? 0u : 0xFF000000u);
                    }
                ASSERT_EQ(host.load(kit::build_icon({im})), RCOK);
                const std::vector<uint32_t> have = host.words(0);
                ASSERT_EQ(have.size(), want.size());
                // ASSERT stops at the first wrong pixel. With 67 x 64 there are 4288 of them, and
                // a broken converter would otherwise report each one.
                for (size_t i = 0; i < want.size(); ++i)
                    ASSERT_EQ(have[i], want[i]) << "pixel " << i << std::hex << ": have " << have[i] << ", want "
                                                << want[i];
                host.clear_pages();
            }
        }
    }
}

TEST_F(IcoTest, OneAlphaByteAnywhereKeepsTheStoredAlpha) {
    // 67 x 63 at 32 bits is 65 of the alpha scan's 256-byte blocks and a
    // shorter tail. Pixels are counted as stored, bottom row first.
    const int32_t width = 67, rows = 63;
    const struct {
        const char* what;
        int32_t stored;  // the one pixel with alpha, or -1
    } cases[] = {
        {"none: the mask gives alpha", -1},   {"the first pixel", 0},
        {"the last of the first block", 63},  {"the first of the second block", 64},
        {"the last of the last block", 4159}, {"the first of the tail", 4160},
        {"the last pixel", width * rows - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image im = kit::pattern_image(width, rows, 32, 5);
        // The stored alpha is cleared everywhere, so the one pixel changed below is the only one
        // that can decide the case.
        for (uint32_t& v : im.values) v &= 0x00FFFFFFu;
        if (c.stored >= 0) {
            // Turns a position in stored order into the kit's top-down order. Stored pixel 64 has
            // 64 / 67 = 0 and so lies in the bottom row, y = 62, x = 64. Stored pixel 4160 has
            // 4160 / 67 = 62 and so lies in the top row, y = 0, x = 6.
            const int32_t y = rows - 1 - c.stored / width, x = c.stored % width;
            // Alpha 1 is the smallest that counts, so a scan that looks only at the high bits of
            // the byte would miss it.
            im.values[size_t(y) * size_t(width) + size_t(x)] |= 0x01000000u;
        }
        ASSERT_EQ(host.load(kit::build_icon({im})), RCOK);
        const std::vector<uint32_t> have = host.words(0);
        ASSERT_EQ(have.size(), im.values.size());
        for (size_t i = 0; i < have.size(); ++i) {
            // One pixel with alpha settles the whole image: the others keep their stored alpha of
            // 0 and the mask is ignored. Without such a pixel, the mask makes each pixel opaque or
            // transparent.
            const uint32_t want =
                c.stored >= 0 ? im.values[i] : im.values[i] | (im.transparent[i] ? 0u : 0xFF000000u);
            ASSERT_EQ(have[i], want) << "pixel " << i << std::hex << ": have " << have[i] << ", want " << want;
        }
        host.clear_pages();
    }
}

// Every vector converter gives the portable converter's pixels, for each
// instruction set level the processor has (so that a machine with AVX2 still
// checks its SSSE3 paths), on random rows, masks and palettes of every width
// from 1 to a few vector steps. The rows and masks are exactly as long as
// their pixels need, so a read past them shows under the sanitizers.
TEST(RowConverters, VectorPathsGiveThePortablePixels) {
    const struct {
        uint32_t bits;
        bool alphaFromMask;
    } depths[] = {{1, false}, {4, false}, {8, false}, {16, false}, {24, false}, {32, false}, {32, true}};
    // Each level includes the ones before it, as a processor with AVX2 also has the older sets.
    // Passing a level in place of the machine's own features is what makes the older paths run on
    // a newer machine.
    const uint32_t levels[] = {cpu::SSE2, cpu::SSE2 | cpu::SSSE3, cpu::SSE2 | cpu::SSSE3 | cpu::SSE41,
                               cpu::SSE2 | cpu::SSSE3 | cpu::SSE41 | cpu::AVX2};
    const uint32_t machine = cpu::features();
    // A fixed seed gives the same bytes on each run on a given machine, so a failure can be
    // repeated.
    std::mt19937 random(15);
    auto bytes = [&](size_t n) {
        std::vector<uint8_t> v(n);
        for (uint8_t& b : v) b = uint8_t(random());
        return v;
    };
    int vectorPaths = 0;
    for (const auto& d : depths) {
        // A feature mask of 0 selects the portable converter, the reference for the depth.
        const ico::RowConverter portable = ico::row_converter(d.bits, d.alphaFromMask, 0);
        for (uint32_t level : levels) {
            // A level the processor lacks only in part is skipped too, since running its code
            // would stop the test with an illegal instruction.
            if ((machine & level) != level) continue;
            const ico::RowConverter vector = ico::row_converter(d.bits, d.alphaFromMask, level);
            // The same converter comes back where a depth has nothing faster at this level, and
            // comparing it with itself would prove nothing.
            if (vector == portable) continue;
            // Counts pairs of depth and level, so one depth can add several.
            ++vectorPaths;
            for (uint32_t width = 1; width <= 70; ++width) {
                for (int trial = 0; trial < 4; ++trial) {
                    // Sizes are rounded up to whole bytes without the file's 4-byte padding: 9
                    // pixels at 1 bit take (9 + 7) / 8 = 2 bytes, 1 pixel at 24 bits takes 3.
                    const std::vector<uint8_t> row = bytes((size_t(d.bits) * width + 7) / 8),
                                               mask = bytes((width + 7) / 8), table = bytes(1024);
                    // A full 256 entries at each depth keep any random index in range. The
                    // entries' top bytes are random as well, so a path that lets them through into
                    // the alpha differs from the portable one.
                    std::vector<uint32_t> palette(256);
                    std::memcpy(palette.data(), table.data(), 1024);
                    std::vector<uint32_t> have(width), want(width);
                    vector(have.data(), row.data(), mask.data(), palette.data(), width);
                    portable(want.data(), row.data(), mask.data(), palette.data(), width);
                    // Looks for the first pixel that differs, so that the message can name its
                    // position; x equal to width means the rows agree.
                    size_t x = 0;
                    while (x < width && have[x] == want[x]) ++x;
                    if (x < width) {
                        FAIL() << d.bits << " bits" << (d.alphaFromMask ? " with the mask's alpha" : "")
                               << ", features " << level << ", width " << width << ": pixel " << x << " have "
                               << std::hex << have[x] << ", want " << want[x];
                    }
                }
            }
        }
    }
    // Without this the test would pass even if row_converter() handed out the portable converter
    // for each depth and level.
    if (machine & cpu::SSSE3) {
        EXPECT_GE(vectorPaths, 5) << "the vector paths this processor runs";
    }
}

// Every whole-image converter, portable and at each instruction set level the
// processor has, gives the portable row converter's rows, top row first, from
// rows stored bottom-up and padded to 4 bytes as a file has them (random
// padding, so a converter that reads into it or into the next row shows).
// Widths take every loop's exit: the 32-, 16- and 8-pixel steps and the tails.
TEST(RowConverters, WholeImagesGiveThePortableRows) {
    const struct {
        uint32_t bits;
        bool alphaFromMask;
    } depths[] = {{1, false}, {4, false}, {8, false}, {16, false}, {24, false}, {32, false}, {32, true}};
    // Level 0 is in the list here, unlike in the row test: the portable image converter is
    // separate code and is itself checked against the portable row converter.
    const uint32_t levels[] = {0, cpu::SSE2, cpu::SSE2 | cpu::SSSE3, cpu::SSE2 | cpu::SSSE3 | cpu::SSE41,
                               cpu::SSE2 | cpu::SSSE3 | cpu::SSE41 | cpu::AVX2};
    // 57 is 32 + 16 + 8 + 1 and so can pass through each step and the tail, 31 is 16 + 8 + 7
    // without a 32-pixel step, and 100 repeats the 32-pixel step three times.
    const uint32_t widths[] = {1, 7, 8, 9, 15, 16, 24, 31, 32, 33, 40, 47, 57, 72, 100};
    // Three rows give a first, a middle and a last one, so a wrong stride or a wrong row order
    // cannot cancel out.
    const uint32_t rows = 3;
    const uint32_t machine = cpu::features();
    std::mt19937 random(16);
    auto bytes = [&](size_t n) {
        std::vector<uint8_t> v(n);
        for (uint8_t& b : v) b = uint8_t(random());
        return v;
    };
    for (const auto& d : depths) {
        const ico::RowConverter portable = ico::row_converter(d.bits, d.alphaFromMask, 0);
        for (uint32_t level : levels) {
            if ((machine & level) != level) continue;
            const ico::ImageConverter convert = ico::image_converter(d.bits, d.alphaFromMask, level);
            for (uint32_t width : widths) {
                // Bytes from one stored row to the next, rounded up to 4. At 24 bits and width 7
                // the pixels take 21 bytes and the row 24; the mask needs 1 byte and takes 4.
                const uint32_t colourRow = (d.bits * width + 31) / 32 * 4, maskRow = (width + 31) / 32 * 4;
                const std::vector<uint8_t> colour = bytes(size_t(colourRow) * rows), mask = bytes(size_t(maskRow) * rows),
                                           table = bytes(1024);
                std::vector<uint32_t> palette(256);
                std::memcpy(palette.data(), table.data(), 1024);
                // The output has no padding: row y starts at pixel y * width.
                std::vector<uint32_t> have(size_t(width) * rows), want(size_t(width) * rows);
                for (uint32_t y = 0; y < rows; ++y) {
                    // Output row y comes from stored row rows - 1 - y, so with three rows the top
                    // one is read from stored row 2. The mask is stored upside down in the same
                    // way.
                    const size_t stored = rows - 1 - y;
                    portable(&want[size_t(y) * width], &colour[stored * colourRow], &mask[stored * maskRow],
                             palette.data(), width);
                }
                // The image is described by plain pointers into the vectors above, which have to
                // outlive the call.
                convert(have.data(), ico::StoredImage{colour.data(), mask.data(), palette.data(), width, rows,
                                                      colourRow, maskRow});
                size_t i = 0;
                while (i < have.size() && have[i] == want[i]) ++i;
                if (i < have.size()) {
                    FAIL() << d.bits << " bits" << (d.alphaFromMask ? " with the mask's alpha" : "") << ", features "
                           << level << ", width " << width << ": pixel " << i % width << " of row " << i / width
                           << " have " << std::hex << have[i] << ", want " << want[i];
                }
            }
        }
    }
}

TEST_F(IcoTest, RowsAreTurnedTopRowFirst) {
    // One distinct colour per row: the first stored row is the bottom one.
    Image im = kit::pattern_image(2, 3, 24);
    im.values = {0x000001, 0x000001, 0x000002, 0x000002, 0x000003, 0x000003};
    ASSERT_EQ(host.load(kit::build_icon({im})), RCOK);
    std::vector<uint32_t> have = host.words(0);
    // Only the colour is compared, since the alpha comes from the pattern's mask. Index 0 is the
    // left pixel of the top row and index 5 the right pixel of the bottom row.
    EXPECT_EQ(have[0] & 0xFFFFFF, 1u);
    EXPECT_EQ(have[5] & 0xFFFFFF, 3u);
}

TEST_F(IcoTest, OddBiHeightRoundsRowsDown) {
    Image im = kit::pattern_image(4, 16, 32);
    // A 16-row image would have 32 here, for colour and mask rows together. Half of 33 is cut to
    // 16, so the extra row is neither refused nor decoded.
    im.biHeight = 33;
    ASSERT_EQ(host.load(kit::build_icon({im})), RCOK);
    EXPECT_EQ(host.page(0)->height, 16u);
}

TEST_F(IcoTest, ColourTableSizeFollowsTheBitCount) {
    // biClrUsed says 16, yet 256 entries are stored and read.
    Image im = kit::pattern_image(5, 3, 8);
    // A reader that believed this number would start on the pixels (256 - 16) * 4 = 960 bytes too
    // early, and the comparison below would fail.
    im.biClrUsed = 16;
    ASSERT_EQ(host.load(kit::build_icon({im})), RCOK);
    EXPECT_EQ(host.words(0), kit::expected_pixels(im));
}

TEST_F(IcoTest, AlphaIsTakenFromTheMaskOnlyWhenNoPixelHasAny) {
    Image im = kit::pattern_image(4, 4, 32);
    for (auto& v : im.values) v &= 0x00FFFFFF;
    ASSERT_EQ(host.load(kit::build_icon({im})), RCOK);
    EXPECT_EQ(host.words(0), kit::expected_pixels(im));
    // Checks the alpha bytes once more straight from the mask, apart from the kit's
    // expected_pixels().
    for (size_t i = 0; i < im.values.size(); ++i)
        EXPECT_EQ(host.words(0)[i] >> 24, im.transparent[i] ? 0u : 255u) << "pixel " << i;
    host.clear_pages();

    im.values[5] |= 0x01000000;  // one pixel with alpha: every byte stays as stored
    ASSERT_EQ(host.load(kit::build_icon({im})), RCOK);
    for (size_t i = 0; i < im.values.size(); ++i) EXPECT_EQ(host.words(0)[i], im.values[i]) << "pixel " << i;
}

TEST_F(IcoTest, LaterHeaderVersionsAreSkippedWhole) {
    struct Case {
        // The smallest header accepted is 40 bytes. 41 is no known version and still loads, so a
        // larger size is skipped by its number and not looked up in a list; 39, 12 and 0 are too
        // small to hold the fields.
        uint32_t biSize;
        uint32_t want;
    } cases[] = {{108, RCOK}, {124, RCOK}, {41, RCOK}, {39, BADI}, {12, BADI}, {0, BADI}, {100000, BADI}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "biSize " << c.biSize);
        Image im = kit::pattern_image(5, 3, 8);
        im.biSize = c.biSize;
        if (c.biSize > 1000) im.keepBytes = 40;  // a size beyond the data, not a 100 kB file
        ASSERT_EQ(host.load(kit::build_icon({im})), c.want);
        if (c.want == RCOK) {
            // Right pixels show that the colour table was looked for biSize bytes in and not at a
            // fixed 40.
            EXPECT_EQ(host.words(0), kit::expected_pixels(im));
        }
        host.clear_pages();
    }
}

// A bit count with no pixel encoding (the format has 1, 4, 8, 16, 24 and
// 32) is refused alike by the check and the decoder, before any memory is
// asked for: the decoder once left the host's memory as it came.
TEST_F(IcoTest, BitCountsWithoutEncodingAreRefusedBeforeAnyAllocation) {
    for (uint16_t bits : {2, 3, 7, 12, 33, 64}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        Image im = kit::pattern_image(3, 2, 8);
        im.bitCount = bits;
        // Counts up to 8 get the table their number implies, for instance 8 entries for 3 bits, so
        // the refusal comes from the bit count and not from a table that is too short.
        im.palette.resize(bits <= 8 ? size_t{1} << bits : 0);
        Bytes file = kit::build_icon({im});
        EXPECT_HAVE_WANT(host.load(file), u32{BADI});
        EXPECT_HAVE_WANT(host.page_count(), 0u);
        VMemStream stream(file.data(), u32(file.size()));
        // The two ways in agree on refusing but not on the code: loading reports BADI, while the
        // format check reports NSUP.
        EXPECT_HAVE_WANT(CheckImageFormat(&stream, FORMAT_ICO), u32{NSUP});
    }
    // Summed over all the bit counts, so an allocation for any one of them shows here.
    EXPECT_EQ(host.calls.allocs, 0);
}

TEST_F(IcoTest, AllImagesInDirectoryOrder) {
    kit::IconFile f;
    f.images = {kit::pattern_image(16, 16, 4), kit::pattern_image(32, 32, 8), kit::pattern_image(48, 48, 32)};
    f.dataOrder = {2, 0, 1};  // data blocks in another order than the directory
    ASSERT_EQ(host.load(kit::build_icon(f)), RCOK);
    ASSERT_EQ(host.page_count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // The three sizes and depths all differ, so a page in the wrong place fails on its width
        // before its pixels are compared.
        EXPECT_EQ(host.page(i)->width, uint32_t(f.images[i].width));
        EXPECT_EQ(host.words(i), kit::expected_pixels(f.images[i]));
    }
}

TEST_F(IcoTest, DirectoriesOfAnySizeKeepTheirOrder) {
    // Around the entries a load keeps on the stack (16) and far past them.
    for (int32_t n : {15, 16, 17, 40}) {
        SCOPED_TRACE(testing::Message() << n << " entries");
        std::vector<Image> images;
        // Each width is the entry's index plus one, so a page's width tells which entry it came
        // from.
        for (int32_t i = 0; i < n; ++i) images.push_back(kit::pattern_image(i + 1, 2, 8, uint32_t(i)));
        const Bytes file = kit::build_icon(images);
        ASSERT_EQ(host.load(file), RCOK);
        ASSERT_EQ(host.page_count(), uint32_t(n));
        for (int32_t i = 0; i < n; ++i) EXPECT_HAVE_WANT(host.page(uint32_t(i))->width, uint32_t(i + 1));
        host.clear_pages();
        glib::ANILoad sized;
        // The distance compared is that of width + rows from twice the size asked. For n = 15 the
        // size is 7, and the image of width 12 gives 12 + 2 = 14, an exact match.
        sized.preferredSize = uint32_t(n / 2);  // width + 2 rows is exactly twice that for one image
        ASSERT_EQ(host.load(file, &sized), RCOK);
        ASSERT_EQ(host.page_count(), 1u);
        EXPECT_HAVE_WANT(host.page(0)->width, uint32_t(2 * (n / 2) - 2));
        host.clear_pages();
    }
}

TEST_F(IcoTest, OneImageFromMemoryAllocatesOnlyItsPage) {
    // The page and its string and two byte arrays: the stream object and a
    // small directory cost no heap block.
    const Bytes file = kit::build_icon({kit::pattern_image(16, 16, 8)});
    // Failing with 3 allowed and loading with 4 pins the number at exactly four: one more heap
    // block in the loader breaks the last round, one fewer breaks the round before it.
    for (long n = 0; n <= 4; ++n) {
        SCOPED_TRACE(testing::Message() << n << " allocations succeed");
        plat::objects_fail_after(n);
        const uint32_t r = host.load(file);
        // Switches the failing off again before anything else allocates. The file was built before
        // the loop for the same reason.
        plat::objects_fail_after(-1);
        EXPECT_HAVE_WANT(kit::fourcc(r), kit::fourcc(n < 4 ? OMEM : RCOK));
        host.clear_pages();
    }
}

TEST_F(IcoTest, NearestSizeChoosesOneImage) {
    struct Case {
        std::vector<int32_t> sizes;
        uint32_t preferred;
        // The distance is |width + rows - 2 * preferred|. For 24 and 40 with 32 asked it is |48 -
        // 64| = 16 and |80 - 64| = 16, a tie; for 48 and 16 with 20 asked it is 56 against 8.
        int32_t want;  // width of the one page
    } cases[] = {
        {{16, 32, 48}, 32, 32},   // distances 32, 0, 32
        {{24, 40}, 32, 24},       // a tie goes to the first
        {{48, 16}, 20, 16},
        {{64}, 16, 64},           // a single image is always taken
        {{16, 32, 256}, 0, 16},
        {{16, 32, 256}, 1000, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preferred " << c.preferred);
        std::vector<Image> images;
        for (int32_t s : c.sizes) images.push_back(kit::pattern_image(s, s, 8, uint32_t(s)));
        glib::ANILoad request;
        request.preferredSize = c.preferred;
        ASSERT_EQ(host.load(kit::build_icon(images), &request), RCOK);
        ASSERT_EQ(host.page_count(), 1u);
        EXPECT_EQ(host.page(0)->width, uint32_t(c.want)) << "have " << host.page(0)->width << ", want " << c.want;
        host.clear_pages();
    }
}

// Images at the same distance from the size asked: the one of exactly that
// size wins, then the one with more bits per pixel, then the earliest; a
// nearer image wins whatever its depth. The images' pixels all differ, so
// the page tells which one was decoded.
TEST_F(IcoTest, NearestSizeTiesGoToTheExactSizeThenTheDeeperImage) {
    auto png = [](int colourType) {
        return kit::png_image(pngkit::write_png(pngkit::sample_picture(colourType, 8, 0, 32, 32, false)), 32, 32);
    };
    // Both are 32 x 32 like the bitmaps they compete with, so only the depth or the order can
    // decide.
    const Image rgba = png(pngkit::RGBA), rgb = png(pngkit::RGB);  // 32 and 24 bits per pixel
    auto bmp = [](int32_t width, int32_t rows, uint16_t bits, uint32_t seed = 1) {
        return kit::pattern_image(width, rows, bits, seed);
    };
    Image headerCut = bmp(16, 16, 8);
    // 20 of the header's 40 bytes remain, too few to read the image's size and depth in full.
    headerCut.keepBytes = 20;  // the last image: the file ends inside its header

    struct Case {
        const char* what;
        uint16_t type;
        std::vector<Image> images;
        uint32_t preferred;
        // 64 x 32 has the sum 96 and so distance 0 from 48, yet it is not 48 x 48 and loses to it.
        // 31 x 32 is at distance 1 and beats the deeper 48 x 48 at distance 32. A cut header fails
        // the load even after an exact match, so the loader may not stop at the first perfect
        // image.
        int want;  // index of the image decoded; -1 for a failed load
    } cases[] = {
        {"4-bit then 32-bit", 1, {bmp(32, 32, 4), bmp(32, 32, 32)}, 32, 1},
        {"32-bit then 4-bit", 1, {bmp(32, 32, 32), bmp(32, 32, 4)}, 32, 0},
        {"64 x 32 then 48 x 48", 1, {bmp(64, 32, 32), bmp(48, 48, 32)}, 48, 1},
        {"32-bit 64 x 32 then 8-bit 48 x 48: the size before the depth", 1, {bmp(64, 32, 32), bmp(48, 48, 8)}, 48, 1},
        {"24 x 24 then 40 x 40, same depth", 1, {bmp(24, 24, 8), bmp(40, 40, 8, 2)}, 32, 0},
        {"24 x 24 then a deeper 40 x 40: neither exact", 1, {bmp(24, 24, 8), bmp(40, 40, 24)}, 32, 1},
        {"two 32-bit 32 x 32", 1, {bmp(32, 32, 32, 1), bmp(32, 32, 32, 2)}, 32, 0},
        {"a 4-bit image one nearer than a 32-bit one", 1, {bmp(48, 48, 32), bmp(31, 32, 4)}, 32, 1},
        {"32-bit PNG then 32-bit bitmap", 1, {rgba, bmp(32, 32, 32)}, 32, 0},
        {"32-bit bitmap then 32-bit PNG", 1, {bmp(32, 32, 32), rgba}, 32, 0},
        {"24-bit PNG then 32-bit bitmap: the depth is the IHDR's", 1, {rgb, bmp(32, 32, 32)}, 32, 1},
        {"cursor: 4-bit then 32-bit", 2, {bmp(32, 32, 4), bmp(32, 32, 32)}, 32, 1},
        {"cursor: 64 x 32 then 48 x 48", 2, {bmp(64, 32, 32), bmp(48, 48, 32)}, 48, 1},
        {"an exact image, then one whose header is cut", 1, {bmp(32, 32, 32), headerCut}, 32, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glib::ANILoad request;
        request.preferredSize = c.preferred;
        const uint32_t r = host.load(kit::build_icon(c.images, c.type), &request);
        EXPECT_HAVE_WANT(kit::fourcc(r), kit::fourcc(c.want < 0 ? BADI : RCOK));
        EXPECT_HAVE_WANT(host.page_count(), c.want < 0 ? 0u : 1u);
        // The checks above let the test go on after a failure, so page 0 is touched only if it
        // exists.
        if (host.page_count() == 1) {
            // Every image the page could be; more than one would leave the row proving nothing.
            std::vector<int> matches;
            for (size_t i = 0; i < c.images.size(); ++i) {
                const Image& im = c.images[i];
                // Images of another size cannot be the page, and skipping them saves decoding
                // them.
                if (host.page(0)->width != uint32_t(im.width) || host.page(0)->height != uint32_t(im.rows)) continue;
                std::vector<uint32_t> pixels;
                std::string error;
                // Images with raw data are PNG files; libpng serves as an independent decoder for
                // them.
                if (!im.raw)
                    pixels = kit::expected_pixels(im);
                else if (!pngkit::libpng_decode(*im.raw, &pixels, &error))
                    ADD_FAILURE() << "libpng: " << error;
                if (host.words(0) == pixels) matches.push_back(int(i));
            }
            EXPECT_HAVE_WANT(matches, std::vector<int>{c.want});
        }
        host.clear_pages();
    }
}

TEST_F(IcoTest, OnlyAnAnimatedCursorRequestAsksForASize) {
    Bytes file = kit::build_icon({kit::pattern_image(16, 16, 8), kit::pattern_image(32, 32, 8)});
    glib::ImageLoad plain;
    glib::ANILoad everything;  // all bits set: every image
    // Both kinds of request travel as the same pointer type, so the call itself does not show
    // which one the loader is given.
    glib::ImageLoad* requests[] = {nullptr, &plain, &everything};
    for (glib::ImageLoad* r : requests) {
        ASSERT_EQ(host.load(file, r), RCOK);
        EXPECT_EQ(host.page_count(), 2u);
        host.clear_pages();
    }
}

TEST_F(IcoTest, EmbeddedIconYieldsItsFirstImageOnly) {
    Bytes icon = kit::build_icon({kit::pattern_image(8, 8, 8), kit::pattern_image(16, 16, 8),
                                  kit::pattern_image(32, 32, 8)});
    // Ten bytes of filler put the icon in the middle of the stream. Its directory still has the
    // offsets built for an icon at 0, so they have to be counted from where the icon starts.
    Bytes data = kit::concat({Bytes(10, 0xEE), icon});
    VMemStream stream(data.data(), u32(data.size()));
    ASSERT_TRUE(stream.Seek(10, 0));
    // ALL_IMAGES is asked for and still one page comes back. What sets this call apart is the
    // stream's position: EntriesSharingOneImageCannotExhaustMemory makes the same request from
    // position 0 and gets several pages.
    ASSERT_EQ(LoadIconImages(&stream, &host.source, ALL_IMAGES), RCOK);
    ASSERT_EQ(host.page_count(), 1u);
    EXPECT_EQ(host.page(0)->width, 8u);
}

TEST_F(IcoTest, EmptyDirectoryLoadsNothing) {
    // A directory without entries counts as a successful load with no pages, not as bad data.
    ASSERT_EQ(host.load(kit::build_icon(std::vector<Image>{})), RCOK);
    EXPECT_EQ(host.page_count(), 0u);
    EXPECT_EQ(host.calls.allocs, 0);
}

TEST_F(IcoTest, NoPixelMemoryForTheSecondOfThree) {
    // Counted from 1: the first image gets its memory and the second request is turned down.
    host.failAllocAt = 2;
    Bytes file = kit::build_icon({kit::pattern_image(4, 4, 8), kit::pattern_image(8, 8, 8), kit::pattern_image(16, 16, 8)});
    EXPECT_EQ(host.load(file), OMEM);
    ASSERT_EQ(host.page_count(), 1u) << "the page made before the failure stays";
    EXPECT_EQ(host.page(0)->width, 4u);
    // The refused request is counted too, and the third image is not tried.
    EXPECT_EQ(host.calls.allocs, 2);
    // The refused allocation is paired with a release call like the one that succeeded.
    EXPECT_EQ(host.calls.releases, 2);
    EXPECT_EQ(host.calls.releasesNonNull, 0);
}

TEST_F(IcoTest, TruncationAtEveryRegion) {
    Image first = kit::pattern_image(8, 8, 4);
    Image second = kit::pattern_image(8, 8, 4, 2);
    const size_t dirEnd = 6 + 2 * 16;
    // An 8 x 8 image at 4 bits has 16 palette entries of 4 bytes, 8 colour rows of 4 bytes and 8
    // mask rows padded to 4 bytes, 168 bytes in all. The second image therefore starts at 38 + 168
    // = 206.
    const size_t block = kit::image_data(first).size();  // 40 + 64 + 32 + 32
    const size_t secondAt = dirEnd + block;
    struct Case {
        const char* region;
        size_t keep;
        uint32_t want;
        // The first image is complete in the later cases, so its page stays even when the second
        // one fails. Only a cut mask lets the second load as well, because pixels without mask
        // data are taken as opaque.
        uint32_t pages;
    } cases[] = {
        {"header", 5, BADI, 0},
        {"directory", 6 + 20, BADI, 0},
        {"image header", secondAt + 39, BADI, 1},
        {"colour table", secondAt + 40 + 63, BADI, 1},
        {"colour bitmap", secondAt + 40 + 64 + 31, BADI, 1},
        {"mask", secondAt + 40 + 64 + 32 + 5, RCOK, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        kit::IconFile f;
        f.images = {first, second};
        f.keepBytes = c.keep;
        // The message's own load runs only when the check fails, and it would add pages. The pages
        // are therefore cleared and the file loaded again before they are counted.
        EXPECT_EQ(host.load(kit::build_icon(f)), c.want) << "have " << kit::fourcc(host.load(kit::build_icon(f)));
        host.clear_pages();
        EXPECT_EQ(host.load(kit::build_icon(f)), c.want);
        EXPECT_EQ(host.page_count(), c.pages);
        host.clear_pages();
    }
}

TEST_F(IcoTest, MaskCutShortIsOpaque) {
    for (uint16_t bits : {8, 16, 24}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        Image im = kit::pattern_image(8, 4, bits);
        // With each pixel marked transparent, an opaque one can only come from mask data that is
        // not there.
        for (auto& t : im.transparent) t = 1;
        // Keep the first stored mask row (the bottom row) only.
        im.keepBytes = kit::image_data(im).size() - 3 * 4;
        ASSERT_EQ(host.load(kit::build_icon({im})), RCOK);
        std::vector<uint32_t> have = host.words(0);
        for (int x = 0; x < 8; ++x) {
            // Pages are top row first, so the bottom row, the first one stored, is row 3 here.
            EXPECT_EQ(have[3 * 8 + x] >> 24, 0u) << "bottom row was in the file";
            EXPECT_EQ(have[0 * 8 + x] >> 24, 255u) << "top row was cut off";
        }
        host.clear_pages();
    }
}

TEST_F(IcoTest, HostileSizesAreRefusedBeforeAnyAllocation) {
    struct Case {
        const char* what;
        // Heights cover colour and mask, so 0x20000 means 0x10000 rows, and 0x10000 * 0x10000 * 4
        // is 2^34 bytes. 4096 x 8192 is a 4096 x 4096 image, a size that SizeLimits accepts; it is
        // refused here because the file lacks the data.
        int32_t biWidth, biHeight;
        uint16_t bits;
    } cases[] = {
        {"zero width", 0, 32, 32},
        {"zero height", 16, 0, 32},
        {"one-row height rounds to zero rows", 16, 1, 32},
        {"negative width", -16, 32, 32},
        {"negative height", 16, -32, 32},
        {"width times rows times 4 overflows 32 bits", 0x10000, 0x20000, 1},
        {"colour bitmap overflows 32 bits", 0x7FFFFFFF, 4, 32},
        {"bit count zero", 16, 32, 0},
        {"header claims far more data than the file has", 4096, 8192, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The data is that of a tiny 2 x 2 image and only the header makes the large claim, so the
        // file stays small.
        Image im = kit::pattern_image(2, 2, c.bits == 0 ? 8 : c.bits);
        im.bitCount = c.bits;
        if (c.bits == 0) im.palette.clear();
        im.biWidth = c.biWidth;
        im.biHeight = c.biHeight;
        EXPECT_EQ(host.load(kit::build_icon({im})), BADI);
        EXPECT_EQ(host.page_count(), 0u);
    }
    EXPECT_EQ(host.calls.allocs, 0) << "nothing is allocated for a refused header";
}

TEST_F(IcoTest, SizeLimits) {
    struct Case {
        const char* what;
        // The edge cases keep the other side at 1, so the limit on pixels does not interfere. 4097
        // x 4096 is one column over the most pixels allowed.
        int32_t width, rows;
        uint32_t want;
    } cases[] = {
        {"widest edge", int32_t(limits::MAX_IMAGE_EDGE), 1, RCOK},
        {"edge above the limit", int32_t(limits::MAX_IMAGE_EDGE) + 1, 1, BADI},
        {"tallest edge", 1, int32_t(limits::MAX_IMAGE_EDGE), RCOK},
        {"rows above the limit", 1, int32_t(limits::MAX_IMAGE_EDGE) + 1, BADI},
        {"most pixels", 4096, 4096, RCOK},
        {"pixels above the limit", 4097, 4096, BADI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 1-bit images keep the files small; the decoded pages are not.
        Image im = kit::pattern_image(1, 1, 1);
        im.biWidth = c.width;
        // Twice the rows, for the colour bitmap and the mask.
        im.biHeight = 2 * c.rows;
        Bytes file = kit::build_icon({im});
        // At 1 bit a colour row and a mask row have the same size, hence the 2: 4096 x 4096 needs
        // 512 * 4096 * 2 bytes, 4 MiB. Refused sizes get their full data as well, so a BADI is due
        // to the limit and not to a short file.
        file.resize(file.size() + size_t(c.rows) * ((c.width + 31) / 32 * 4) * 2, 0);
        EXPECT_EQ(host.load(file), c.want) << "have " << kit::fourcc(host.load(file));
        host.clear_pages();
    }
}

TEST_F(IcoTest, EntriesSharingOneImageCannotExhaustMemory) {
    // Every entry points at the same data: the load's page limit ends it.
    kit::IconFile f;
    f.images = std::vector<Image>(6, kit::pattern_image(16, 16, 8));
    // The first byte after the 6-byte header and six entries of 16 bytes, 102, where the one
    // shared image begins.
    f.offsets = std::vector<std::optional<uint32_t>>(6, uint32_t(6 + 6 * 16));
    Bytes file = kit::build_icon(f);
    VMemStream stream(file.data(), u32(file.size()));
    // At most three pages, so the fourth of the six entries is the one refused. The loader is
    // called directly in order to pass this budget in.
    PixelBudget budget(limits::MAX_LOAD_BYTES, 3);
    EXPECT_EQ(LoadIconImages(&stream, &host.source, ALL_IMAGES, &budget), BADI);
    EXPECT_EQ(host.page_count(), 3u);
    EXPECT_EQ(host.calls.allocs, 3) << "the host is not asked for memory beyond the budget";
}

TEST_F(IcoTest, WrongHeaderIsNotSupported) {
    kit::IconFile f;
    f.images = {kit::pattern_image(4, 4, 8)};
    // 1 is an icon and 2 a cursor. Another type means the data is not this format at all, hence
    // NSUP and not the BADI of a damaged file.
    f.type = 3;
    EXPECT_EQ(host.load(kit::build_icon(f)), NSUP);
}

TEST_F(IcoTest, ContainerOutOfMemoryBecomesOmemWithoutLeaks) {
    Bytes file = kit::build_icon({kit::pattern_image(4, 4, 8), kit::pattern_image(8, 8, 8)});
    // Fail the library's object allocations one after the other: every way
    // out must release what it holds.
    for (long n = 0; n < 12; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
        plat::objects_fail_after(n);
        uint32_t r = host.load(file);
        plat::objects_fail_after(-1);
        // Once n reaches the number of allocations a load makes, nothing fails any more and RCOK
        // is right. Any other code would mean that a lack of memory was reported as bad data.
        EXPECT_TRUE(r == OMEM || r == RCOK) << kit::fourcc(r);
        // Compared before the pages are cleared: the release calls belong to the load itself, also
        // when it gives up halfway.
        EXPECT_EQ(host.calls.allocs, host.calls.releases);
        host.clear_pages();
    }
}

// A cursor's directory entry holds the hotspot where an icon's has the planes and bit count, so
// the depth has to come from the image's own header.
TEST_F(IcoTest, CursorsLoadLikeIcons) {
    Image im = kit::pattern_image(32, 32, 1);
    ASSERT_EQ(host.load(kit::build_icon({im}, 2)), RCOK);
    EXPECT_EQ(host.words(0), kit::expected_pixels(im));
}

}  // namespace
