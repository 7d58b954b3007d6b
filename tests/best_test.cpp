// The public face's choice: the best image for a size, decoded with its
// fallbacks under one budget, never an image the limits would refuse, and
// the helpers hosts would otherwise each repeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/pixel_order.h"
#include "tests/fixtures/audit.h"
#include "tests/kit/builder.h"
#include "tests/kit/expect.h"
#include "tests/kit/png_oracle.h"
#include "tests/kit/reason_print.h"
#include "tests/kit/vector_sink.h"

namespace {

using formats::Reason;
using kit::Bytes;
using kit::Image;

// Counts the tries decode_best makes (one next_choice before each).
class TriesSink : public kit::VectorSink {
public:
    // The recorded place depends on the caller: decode_best reports the index of the image tried,
    // while decode_best_frames reports the index of the frame, so the lists the tests expect read
    // differently.
    void next_choice(u32 place) override { places.push_back(place); }
    std::vector<u32> places;
};

// The source is built from the pointer and size of the struct's own copy of the file, so bytes
// must stay declared before source: members are initialised in declaration order. A describe that
// reports a failure is accepted as long as the format was recognised, which lets files with a
// damaged frame or entry through.
struct Described {
    explicit Described(const Bytes& b) : bytes(b), source(bytes.data(), bytes.size()) {
        EXPECT_TRUE(formats::describe(&source, &d).ok() || d.format != formats::Format::UNKNOWN);
    }
    Bytes bytes;
    formats::MemorySource source;
    formats::Description d;
};

// A PNG image whose image data fail their CRC: it describes, and fails to
// decode.
Image broken(const Image& like) {
    // The picture has the size of the image it stands in for, so the choice ranks it as it would
    // the sound one.
    Bytes png = pngkit::write_png(pngkit::sample_picture(pngkit::RGBA, 8, 0, uint32_t(like.width), uint32_t(like.rows), false));
    png[png.size() - 13] ^= 1;  // the last byte of the IDAT's CRC, before the 12 bytes of IEND
    return kit::png_image(png, like.width, like.rows);
}

// Takes its image by value, so the same picture can appear both plain and marked in one table.
// Only the header field changes; the pixels remain uncompressed.
Image compressed(Image im, uint32_t value) {
    im.biCompression = value;
    return im;
}

TEST(DecodeBest, ChoosesFallsBackAndKeepsTheFirstFailure) {
    // i32low matches i32 in size but has 8 bits per pixel, so it can only be the second choice at
    // 32.
    const Image i16 = kit::pattern_image(16, 16, 32), i32 = kit::pattern_image(32, 32, 32),
                i32low = kit::pattern_image(32, 32, 8), i48 = kit::pattern_image(48, 48, 24);
    struct Case {
        const char* name;
        std::vector<Image> have;
        uint32_t size;
        bool refuseCompressed;
        uint32_t wantImage;  // decoded, or ~0u
        Reason wantReason;
        // Compared only when the call fails; the -1 in the successful rows is never looked at.
        int32_t wantReasonImage;
        std::vector<u32> wantTries;  // places tried, in order
    };
    // Asked for 32 with the 32 broken, the order goes on to another 32 if there is one, then to a
    // larger image before a smaller: {16, broken 32, 48} tries places 1 and 2, never 0. When
    // everything fails, the result names the first try, not the last: with {16, 48} both broken
    // and no size asked, 48 goes first, so image 1 is reported.
    const std::vector<Case> cases = {
        {"exact size", {i16, i32, i48}, 32, false, 1, Reason::OK, -1, {1}},
        {"no size: the largest", {i16, i48, i32}, 0, false, 1, Reason::OK, -1, {1}},
        {"broken best: the next best", {broken(i32), i32low, i16}, 32, false, 1, Reason::OK, -1, {0, 1}},
        {"next best is the smallest larger one", {i16, broken(i32), i48}, 32, false, 2, Reason::OK, -1, {1, 2}},
        {"none decodes: the first failure", {broken(i16), broken(i48)}, 0, false, ~0u, Reason::PNG_BAD_CRC, 1,
         {1, 0}},
        {"compression passed over when asked", {compressed(i48, 1), i16}, 0, true, 1, Reason::OK, -1, {1}},
        {"compression read as none otherwise", {compressed(i48, 1), i16}, 0, false, 0, Reason::OK, -1, {0}},
        {"only a compressed image", {compressed(i16, 2)}, 0, true, ~0u, Reason::UNKNOWN_COMPRESSION, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Described f(kit::build_icon(c.have));
        formats::Choice choice;
        choice.size = c.size;
        choice.refuseCompressed = c.refuseCompressed;
        TriesSink sink;
        formats::Budget budget;
        const formats::Best best = formats::decode_best(&f.source, f.d, -1, choice, &sink, &budget);
        EXPECT_HAVE_WANT(best.image, c.wantImage);
        EXPECT_HAVE_WANT(best.result.reason, c.wantReason);
        if (!best.result.ok()) EXPECT_HAVE_WANT(best.result.image, c.wantReasonImage);
        EXPECT_HAVE_WANT(sink.places, c.wantTries);
        // A failed try must leave no picture in the sink, so even a call that fell back ends with
        // exactly one.
        EXPECT_HAVE_WANT(sink.images.size(), size_t(best.result.ok() ? 1 : 0));
        EXPECT_TRUE(sink.balanced());
        // choose() names what is tried first.
        const u32 first = formats::choose(f.d, -1, choice);
        // When no image qualifies, choose returns the image count, one past the last valid index,
        // so a caller must compare against the count before using it.
        EXPECT_HAVE_WANT(first, c.wantTries.empty() ? u32(c.have.size()) : c.wantTries[0]);
    }
}

TEST(DecodeBest, NeverOffersAnImagePastTheLimits) {
    struct Case {
        int32_t width, rows;
    };
    // The cases pass a limit in different ways: both edges long, one edge very long with few rows,
    // and edges only just over a power of two.
    for (const Case c : {Case{16385, 16385}, Case{65536, 65536}, Case{268435488, 32}, Case{4097, 4097}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.rows));
        Described f(kit::claims_past_limits_icon(c.width, c.rows));
        ASSERT_EQ(f.d.images.count, 2u);
        // Entry 1 makes the outsized claim; entry 0 is a plain image 8 pixels wide.
        EXPECT_FALSE(formats::can_show(f.d.images.data[1]));
        // Size 0 asks for the largest and 16384 leans the same way, so both would favour entry 1
        // if it were a candidate at all.
        for (uint32_t size : {0u, 16u, 128u, 16384u}) {
            TriesSink sink;
            formats::Budget budget;
            const formats::Best best = formats::decode_best(&f.source, f.d, -1, size, &sink, &budget);
            EXPECT_HAVE_WANT(best.image, 0u);
            // Place 0 alone shows that the outsized entry was left out of the order, not tried and
            // then refused.
            EXPECT_HAVE_WANT(sink.places, std::vector<u32>{0});
            ASSERT_EQ(sink.images.size(), 1u);
            EXPECT_HAVE_WANT(sink.images[0].width, 8u);
        }
    }
    // A host's lower limits count the same way.
    Described f(kit::build_icon({kit::pattern_image(16, 16, 32), kit::pattern_image(64, 64, 32)}));
    formats::Limits small;
    small.imageEdge = 32;
    // With an edge limit of 32 the 64-pixel image drops out and image 0 is chosen; under the
    // default limits the same call picks image 1.
    EXPECT_HAVE_WANT(formats::choose(f.d, -1, formats::Choice(), small), 0u);
    EXPECT_HAVE_WANT(formats::choose(f.d, -1, formats::Choice()), 1u);
}

// The audit's files: each try is charged to the one budget, so a file of
// 2048 entries sharing one costly image is done with after a few tries.
TEST(DecodeBest, FallbacksShareOneBudget) {
    struct Case {
        const char* name;
        Bytes file;
        Reason want;
        // An upper bound, not an exact count, so a cheaper or dearer charge per try does not break
        // the test as long as the tries stay few.
        size_t maxTries;
    };
    const std::vector<Case> cases = {
        {"2048 entries, one PNG of 80,000 empty blocks", kit::shared_empty_blocks_icon(), Reason::OVER_BUDGET, 1},
        {"2048 entries, one 4096 x 4096 PNG with a bad Adler-32", kit::shared_bad_adler_icon(), Reason::ZLIB_BAD_ADLER,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Described f(c.file);
        ASSERT_EQ(f.d.images.count, 2048u);
        TriesSink sink;
        formats::Budget budget;
        // The bad Adler-32 must still be the reason at the end, even if a later try stops for lack
        // of budget, because the first failure is the one kept.
        const formats::Best best = formats::decode_best(&f.source, f.d, -1, 0, &sink, &budget);
        EXPECT_HAVE_WANT(best.result.reason, c.want);
        EXPECT_LE(sink.places.size(), c.maxTries);
        EXPECT_LE(budget.used(), limits::MAX_LOAD_BYTES);
        EXPECT_TRUE(sink.balanced());
    }
}

TEST(DecodeBest, EndsAtAReasonOfTheWholeCall) {
    Described f(kit::build_icon({kit::pattern_image(16, 16, 32), kit::pattern_image(32, 32, 32)}));
    TriesSink sink;
    // The sink refuses the first request for pixels. The 16-pixel image is still untried, yet no
    // second try follows: running out of memory ends the call, whereas a reason about one image,
    // such as TRUNCATED_BITMAP, lets the next be tried.
    sink.failPixelsAt = 1;
    formats::Budget budget;
    const formats::Best best = formats::decode_best(&f.source, f.d, -1, 0, &sink, &budget);
    EXPECT_HAVE_WANT(best.result.reason, Reason::NO_PIXEL_MEMORY);
    EXPECT_HAVE_WANT(sink.places.size(), size_t(1));
    EXPECT_TRUE(formats::out_of_memory(best.result.reason));
    EXPECT_FALSE(formats::ends_call(Reason::TRUNCATED_BITMAP));
}

TEST(DecodeBest, FramesEachTheirBestAndAFrameWithoutImages) {
    const Bytes good = kit::build_icon({kit::pattern_image(16, 16, 32), kit::pattern_image(32, 32, 32)});
    const Bytes fallback = kit::build_icon({kit::pattern_image(16, 16, 32), broken(kit::pattern_image(32, 32, 32))});
    Described f(kit::riff({kit::anih(3, 3, 0, 0, 0, 6), kit::frame_list({good, fallback, Bytes{0, 0}})}));
    ASSERT_EQ(f.d.frames.count, 3u);
    TriesSink sink;
    formats::Budget budget;
    // The callee writes one Best per frame through the bare pointer, so the array must hold
    // frames.count elements.
    std::vector<formats::Best> best(f.d.frames.count);
    const formats::Result r =
        formats::decode_best_frames(&f.source, f.d, formats::Choice(), nullptr, &sink, &budget, best.data());
    EXPECT_HAVE_WANT(best[0].image, 1u);
    EXPECT_HAVE_WANT(best[1].image, 0u);
    // Its icon's header is cut short: the frame's own reason.
    EXPECT_HAVE_WANT(best[2].result.reason, Reason::TRUNCATED_HEADER);
    EXPECT_HAVE_WANT(best[2].result.frame, 2);
    // One bad frame sets the overall result but does not stop the others: frames 0 and 1 still
    // deliver their pictures.
    EXPECT_HAVE_WANT(r.reason, Reason::TRUNCATED_HEADER);
    EXPECT_HAVE_WANT(sink.places, (std::vector<u32>{0, 1, 1}));  // frame 1 twice: its best failed
    EXPECT_HAVE_WANT(sink.images.size(), size_t(2));
    // The still picture's frame, and a frame asked for alone.
    EXPECT_HAVE_WANT(formats::still_frame(f.d), 0);
    TriesSink one;
    EXPECT_HAVE_WANT(formats::decode_best(&f.source, f.d, 2, 0, &one, &budget).result.reason, Reason::TRUNCATED_HEADER);
    // Valid frames here are 0 to 2. Both 3 and -1, which means no frame and suits a plain icon,
    // are refused before any image is tried.
    EXPECT_HAVE_WANT(formats::decode_best(&f.source, f.d, 3, 0, &one, &budget).result.reason, Reason::NO_SUCH_FRAME);
    EXPECT_HAVE_WANT(formats::decode_best(&f.source, f.d, -1, 0, &one, &budget).result.reason, Reason::NO_SUCH_FRAME);
    EXPECT_TRUE(one.places.empty());
}

TEST(PublicFace, LimitsAreOnlyLowered) {
    formats::Limits asked;
    asked.budgetBytes = 1ull << 40;
    asked.pages = 10;
    const formats::Limits l = asked.lowered();
    EXPECT_HAVE_WANT(l.budgetBytes, limits::MAX_LOAD_BYTES);
    EXPECT_HAVE_WANT(l.pages, 10u);
    // Built from the raw request rather than from l, so this shows that Budget applies the ceiling
    // itself. Spending exactly the whole budget succeeds; one byte more is refused.
    formats::Budget budget(asked);
    EXPECT_HAVE_WANT(budget.left(), limits::MAX_LOAD_BYTES);
    EXPECT_TRUE(budget.charge(limits::MAX_LOAD_BYTES));
    EXPECT_FALSE(budget.charge(1));
}

TEST(PublicFace, PixelOrdersAndHotSpots) {
    struct Case {
        formats::PixelOrder order;
        std::vector<uint8_t> want;
    };
    // Three pixels with alpha 128, 255 and 0. Premultiplying 10 by 128 gives (1280 + 127) / 255 =
    // 5; alpha 255 leaves colours as they are, and alpha 0 clears them, while the plain orders
    // keep the 9s.
    const std::vector<uint8_t> have = {10, 20, 30, 128, 200, 100, 50, 255, 9, 9, 9, 0};
    for (const Case& c : {Case{formats::PixelOrder::BGRA, have},
                          Case{formats::PixelOrder::RGBA, {30, 20, 10, 128, 50, 100, 200, 255, 9, 9, 9, 0}},
                          Case{formats::PixelOrder::BGRA_PREMULTIPLIED, {5, 10, 15, 128, 200, 100, 50, 255, 0, 0, 0, 0}},
                          Case{formats::PixelOrder::RGBA_PREMULTIPLIED, {15, 10, 5, 128, 50, 100, 200, 255, 0, 0, 0, 0}}}) {
        std::vector<uint8_t> px = have;
        // The count is in pixels, not bytes.
        formats::convert_pixels(reinterpret_cast<u32*>(px.data()), 3, c.order);
        EXPECT_HAVE_WANT(px, c.want);
    }
    struct Spot {
        u32 at, from, to, want;
    };
    // The scaled spot rounds down and stays inside the image: 31 * 16 / 32 gives 15, and 40 would
    // give 20 but is held to the last pixel, 15. A source size of 0 yields 0 rather than a
    // division by zero.
    for (const Spot s : {Spot{31, 32, 16, 15}, Spot{16, 32, 64, 32}, Spot{40, 32, 16, 15}, Spot{3, 0, 16, 0}})
        EXPECT_HAVE_WANT(formats::scale_hotspot(s.at, s.from, s.to), s.want);
}

TEST(PublicFace, DescriptionsCarryWhatHostsParsed) {
    pngkit::Picture p = pngkit::sample_picture(pngkit::PALETTE, 8, 0, 4, 4, false);
    const Bytes png = pngkit::write_png(p);
    Image bitmap = kit::pattern_image(4, 4, 8);
    // The header's value must come through as written, without being widened to the 256 colours
    // that 8 bits allow.
    bitmap.biClrUsed = 7;
    Described f(kit::build_icon({compressed(bitmap, 3), kit::png_image(png, 4, 4)}));
    ASSERT_EQ(f.d.images.count, 2u);
    EXPECT_HAVE_WANT(f.d.images.data[0].compression, 3u);
    EXPECT_HAVE_WANT(f.d.images.data[0].coloursUsed, 7u);
    EXPECT_HAVE_WANT(f.d.images.data[1].pngPaletteSize, u32(p.palette.size() / 3));
    // Guards the comparison above, which two zeros would also satisfy.
    EXPECT_GT(f.d.images.data[1].pngPaletteSize, 0u);
}

}  // namespace

// A host's lower limits hold for the images it names too: decode_chosen
// on its budget refuses a page past them before the sink is asked.
TEST(PublicFace, NamedImagesKeepTheHostsLimits) {
    Described f(kit::build_icon({kit::pattern_image(16, 16, 32), kit::png_image(pngkit::write_png(pngkit::sample_picture(pngkit::RGBA, 8, 0, 64, 64, false)), 64, 64)}));
    formats::Limits small;
    small.imageEdge = 32;
    for (u32 image : {0u, 1u}) {
        // The limits reach decode_chosen only through the budget. A fresh one for each image means
        // the second refusal comes from the edge limit, not from what the first image spent.
        formats::Budget budget(small);
        formats::ImageChoice choice;
        choice.image = image;
        kit::VectorSink sink;
        formats::decode_chosen(&f.source, &choice, 1, &sink, formats::OnFailure::STOP, &budget);
        EXPECT_HAVE_WANT(choice.result.reason, image == 0 ? Reason::OK : Reason::TOO_LARGE);
        EXPECT_HAVE_WANT(sink.requests, image == 0 ? 1 : 0);
    }
}

// Every pixel order's fast path gives the portable one's pixels at every
// length around its eight-pixel steps, and premultiplying rounds exactly as
// (c * a + 127) / 255 for every colour and alpha.
TEST(PublicFace, PixelOrdersAgreeWithThePortablePasses) {
    // One pixel for each pair of colour and alpha, at index c * 256 + a. Green holds 255 - c, so a
    // mix-up of green with its neighbours shows.
    std::vector<u32> all(256 * 256);
    for (u32 c = 0; c < 256; ++c)
        for (u32 a = 0; a < 256; ++a) all[c * 256 + a] = a << 24 | c << 16 | (255 - c) << 8 | c;
    std::vector<u32> pre = all;
    formats::convert_pixels(pre.data(), pre.size(), formats::PixelOrder::BGRA_PREMULTIPLIED);
    for (u32 c = 0; c < 256; ++c)
        for (u32 a = 0; a < 256; ++a) {
            // For c = 10 and a = 128, red and blue become 5 and green, from 245, becomes (31360 +
            // 127) / 255 = 123. Alpha itself must come through unchanged.
            const u32 w = pre[c * 256 + a], want = (c * a + 127) / 255, want2 = ((255 - c) * a + 127) / 255;
            ASSERT_EQ(w, a << 24 | want << 16 | want2 << 8 | want) << "c " << c << ", a " << a;
        }
    // BGRA is left out because the pixels are already in that order.
    for (formats::PixelOrder order : {formats::PixelOrder::RGBA, formats::PixelOrder::BGRA_PREMULTIPLIED,
                                      formats::PixelOrder::RGBA_PREMULTIPLIED})
        for (size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 63, 1000}) {
            // Both copies start from the same untouched pixels, which is why the premultiplying
            // above worked on pre and not on all.
            std::vector<u32> fast(all.begin(), all.begin() + n), portable = fast;
            formats::convert_pixels(fast.data(), n, order);
            formats::convert_pixels_portable(portable.data(), n, order);
            ASSERT_EQ(fast, portable) << n << " pixels";
        }
}
