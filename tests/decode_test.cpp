// The decoders on their own, through a sink of vectors: no host records.
// Pixels and calls, a table of reasons (one file per reason, with the image
// or frame it names), and animations' progress, timing and cancelling.
#include <gtest/gtest.h>

#include <string>

#include "formats/decode.h"
#include "formats/ico/decode.h"
#include "formats/source.h"
#include "plugin/stream_bytes.h"
#include "tests/kit/counting_stream.h"
#include "tests/kit/builder.h"
#include "tests/kit/corpus.h"
#include "tests/kit/expect.h"
#include "tests/kit/png_oracle.h"
#include "tests/kit/reason_print.h"
#include "tests/kit/vector_sink.h"

using formats::Reason;
using kit::Bytes;
using kit::Image;

namespace {

// The source is built over the caller's bytes and lasts for this call only, so tests judge a
// decode by what the sink gathered and by the returned Result.
formats::Result decode_bytes(const Bytes& bytes, kit::VectorSink* sink, u32 preferredSize = formats::ALL_IMAGES) {
    formats::MemorySource stream(bytes.data(), bytes.size());
    return formats::decode(&stream, sink, preferredSize);
}

std::string words(const formats::Result& r) {
    char text[formats::RESULT_TEXT_SIZE];
    formats::result_text(r, text, sizeof text);
    return text;
}

// Six bit depths in sizes where row padding matters. Bitmap rows are padded to four bytes: 5
// pixels at 1 bit need 1 byte and fill 4, 9 at 8 bits fill 12, 6 at 24 bits need 18 and fill 20.
// The six widths differ, so images delivered out of order show as a wrong width.
TEST(DecodeTest, IconImagesReachTheSinkTopRowFirst) {
    std::vector<Image> images = {kit::pattern_image(5, 3, 1), kit::pattern_image(7, 4, 4), kit::pattern_image(9, 2, 8),
                                 kit::pattern_image(3, 3, 16), kit::pattern_image(6, 5, 24),
                                 kit::pattern_image(4, 4, 32)};
    kit::VectorSink sink;
    ASSERT_TRUE(decode_bytes(kit::build_icon(images), &sink).ok());
    ASSERT_EQ(sink.images.size(), images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "image " << i);
        EXPECT_HAVE_WANT(sink.images[i].width, static_cast<uint32_t>(images[i].width));
        EXPECT_HAVE_WANT(sink.images[i].rows, static_cast<uint32_t>(images[i].rows));
        EXPECT_TRUE(sink.images[i].pixels == kit::expected_pixels(images[i]));
    }
    EXPECT_TRUE(sink.balanced());
    EXPECT_HAVE_WANT(sink.animations, 0);
    EXPECT_TRUE(sink.reports.empty()) << "an icon reports no progress";
}

TEST(DecodeTest, NearestSizeAndEmbeddedIcons) {
    Bytes file = kit::build_icon({kit::pattern_image(16, 16, 8), kit::pattern_image(32, 32, 8),
                                  kit::pattern_image(48, 48, 8)});
    // A preferred size of 30 is 14 away from 16, 2 away from 32 and 18 away from 48, so the
    // 32-pixel image alone reaches the sink.
    kit::VectorSink nearest;
    ASSERT_TRUE(decode_bytes(file, &nearest, 30).ok());
    ASSERT_EQ(nearest.images.size(), 1u);
    EXPECT_HAVE_WANT(nearest.images[0].width, 32u);

    // Icon data that does not start at offset 0 gives its first image only.
    Bytes shifted = kit::concat({Bytes(10, 0xEE), file});
    formats::MemorySource stream(shifted.data(), shifted.size());
    kit::VectorSink embedded;
    PixelBudget budget;
    ASSERT_TRUE(stream.seek(10));  // where the walk leaves it
    // ALL_IMAGES is passed here too, so it is the start offset of 10 that cuts the result down to
    // the first image, the 16-pixel one.
    ASSERT_TRUE(ico::decode_icon(&stream, 10, &embedded, formats::ALL_IMAGES, &budget).ok());
    ASSERT_EQ(embedded.images.size(), 1u);
    EXPECT_HAVE_WANT(embedded.images[0].width, 16u);
}

// A file built, then some of its bytes set.
Bytes patched(Bytes file, size_t at, std::initializer_list<uint8_t> bytes) {
    // The file is a copy, so edits for one case do not show in the next. at() throws on an offset
    // outside the bytes instead of writing past them.
    for (uint8_t b : bytes) file.at(at++) = b;
    return file;
}

// The PNG of a small picture with one of its chunks changed.
Bytes png_with(void (*change)(std::vector<pngkit::Chunk>*)) {
    std::vector<pngkit::Chunk> chunks =
        pngkit::parse_chunks(pngkit::write_png(pngkit::sample_picture(6, 8, 0, 8, 8, false)));
    change(&chunks);
    return pngkit::png_file(chunks);
}

// Gives the first chunk of the type, or null. The pointer leads into the vector and lasts only
// until that is resized. The changes below use it without a null test, so the sample picture must
// have the chunk they name.
pngkit::Chunk* find(std::vector<pngkit::Chunk>* chunks, const char* type) {
    for (pngkit::Chunk& c : *chunks)
        if (c.type == type) return &c;
    return nullptr;
}

TEST(DecodeTest, EveryReasonNamesItsImageOrFrame) {
    const Image a = kit::pattern_image(4, 4, 8), b = kit::pattern_image(6, 6, 24);
    const Bytes two = kit::build_icon({a, b});
    // A 6-byte header and two 16-byte entries precede the first image. The cases add header fields
    // to this offset: 4 is the width, 8 the height, 14 the bit count. Bytes 20 4E at 4 make the
    // width 20000; F4 FF FF FF at 8 make the height -12, the negative of 6 colour rows plus 6 mask
    // rows.
    const size_t second = 6 + 2 * 16 + kit::image_data(a).size();  // where b's data start
    kit::IconFile farOffset;
    farOffset.images = {a, b};
    farOffset.offsets = {std::nullopt, 0x7FFFFFF0u};
    Image longHeader = kit::pattern_image(4, 4, 4);
    // 100 bytes more than the basic 40. Its case keeps 60 bytes of the header, so the basic fields
    // are whole and the reason is TRUNCATED_DATA, not TRUNCATED_IMAGE_HEADER.
    longHeader.biSize = 140;

    const Bytes badIdat = png_with([](std::vector<pngkit::Chunk>* c) { find(c, "IDAT")->badCrc = true; });
    // A zlib stream ends with its Adler-32, so changing the last byte spoils the checksum and
    // leaves the compressed data as it was.
    const Bytes badAdler = png_with([](std::vector<pngkit::Chunk>* c) { find(c, "IDAT")->body.back() ^= 1; });
    // Width and height fill bytes 0 to 7 of an IHDR body, and byte 8 is the bit depth. PNG has no
    // depth of 3.
    const Bytes badIhdr = png_with([](std::vector<pngkit::Chunk>* c) { find(c, "IHDR")->body[8] = 3; });

    const Bytes icon = kit::build_icon({a});
    // Ten bytes of bitmap remain, half of one 20-byte row. Used as the second frame, this has to
    // fail with frame 1 and image 0 after the first frame has decoded.
    const Bytes broken = kit::cut(kit::build_icon({b}), 6 + 16 + 40 + 10);

    const struct {
        const char* name;
        Bytes file;
        Reason reason;
        // Counted from 0, with -1 for none. A bad image in a plain icon sets only the image, a
        // frame chunk past the end only the frame, and a bad image within a frame both.
        i32 image, frame;
        u32 chunk;
        // Which request for pixels the sink refuses, counted from 1; 0 refuses none. With 2, the
        // first image gets its memory and image 1 fails.
        int failPixelsAt;
    } cases[] = {
        {"five bytes", Bytes{0, 0, 1, 0, 1}, Reason::TRUNCATED_HEADER, -1, -1, 0, 0},
        {"type 3", Bytes{0, 0, 3, 0, 1, 0}, Reason::NOT_ICON_OR_CURSOR, -1, -1, 0, 0},
        {"eight bytes, not an icon", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}, Reason::TRUNCATED_RIFF_HEADER, -1, -1, 0, 0},
        {"RIFF WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, Reason::NOT_ANIMATED_CURSOR, -1, -1, 0,
         0},
        {"directory cut", kit::cut(two, 6 + 16 + 8), Reason::TRUNCATED_DIRECTORY, 1, -1, 0, 0},
        {"offset past the end", kit::build_icon(farOffset), Reason::OFFSET_PAST_END, 1, -1, 0, 0},
        {"image header cut", kit::cut(two, second + 20), Reason::TRUNCATED_IMAGE_HEADER, 1, -1, 0, 0},
        {"header size 20", patched(two, second, {20}), Reason::BAD_HEADER_SIZE, 1, -1, 0, 0},
        {"width 0", patched(two, second + 4, {0}), Reason::BAD_SIZE, 1, -1, 0, 0},
        {"height -12", patched(two, second + 8, {0xF4, 0xFF, 0xFF, 0xFF}), Reason::BAD_SIZE, 1, -1, 0, 0},
        {"bit count 0", patched(two, second + 14, {0}), Reason::UNSUPPORTED_BIT_DEPTH, 1, -1, 0, 0},
        {"bit count 2", patched(two, second + 14, {2}), Reason::UNSUPPORTED_BIT_DEPTH, 1, -1, 0, 0},
        {"width 20000", patched(two, second + 4, {0x20, 0x4E}), Reason::TOO_LARGE, 1, -1, 0, 0},
        {"header cut in its later fields", kit::cut(kit::build_icon({longHeader}), 6 + 16 + 60),
         Reason::TRUNCATED_DATA, 0, -1, 0, 0},
        {"colour table cut", kit::cut(two, 6 + 32 + 40 + 100), Reason::TRUNCATED_PALETTE, 0, -1, 0, 0},
        {"colour bitmap cut", kit::cut(two, second + 40 + 20), Reason::TRUNCATED_BITMAP, 1, -1, 0, 0},
        {"no pixel memory", two, Reason::NO_PIXEL_MEMORY, 1, -1, 0, 2},
        {"IDAT CRC", kit::build_icon({a, kit::png_image(badIdat, 8, 8)}), Reason::PNG_BAD_CRC, 1, -1, 0x49444154, 0},
        {"Adler-32", kit::build_icon({kit::png_image(badAdler, 8, 8)}), Reason::ZLIB_BAD_ADLER, 0, -1, 0, 0},
        {"IHDR colour type 3 at 16 bits", kit::build_icon({kit::png_image(badIhdr, 8, 8)}), Reason::PNG_BAD_HEADER, 0,
         -1, 0, 0},
        {"frames not icons", kit::riff({kit::anih(1, 1, 0, 0, 0, 6, 0), kit::frame_list({icon})}),
         Reason::FRAMES_NOT_ICONS, -1, -1, 0, 0},
        {"second frame cut", kit::riff({kit::anih(2, 2, 0, 0, 0, 6), kit::frame_list({icon, broken})}),
         Reason::TRUNCATED_BITMAP, 0, 1, 0, 0},
        {"frame chunk past the end",
         kit::riff({kit::anih(1, 1, 0, 0, 0, 6),
                    kit::list("fram", kit::concat({Bytes{'i', 'c', 'o', 'n', 0, 0, 0, 0x10}, icon}))}),
         Reason::FRAME_PAST_END, -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::VectorSink sink;
        sink.failPixelsAt = c.failPixelsAt;
        const formats::Result r = decode_bytes(c.file, &sink);
        EXPECT_HAVE_WANT(r.reason, c.reason);
        EXPECT_HAVE_WANT(r.image, c.image);
        EXPECT_HAVE_WANT(r.frame, c.frame);
        EXPECT_HAVE_WANT(r.chunk, c.chunk);
        // These decodes stop part way, and the sink must still end up balanced.
        EXPECT_TRUE(sink.balanced());
    }

    kit::VectorSink sink;
    EXPECT_HAVE_WANT(words(decode_bytes(kit::build_icon({a, kit::png_image(badIdat, 8, 8)}), &sink)),
                     std::string("image 1: PNG chunk IDAT fails its CRC"));
}

TEST(DecodeTest, BudgetRefusesBeforeTheSinkIsAsked) {
    kit::IconFile f;
    f.images = std::vector<Image>(5, kit::pattern_image(16, 16, 32));
    Bytes file = kit::build_icon(f);
    formats::MemorySource stream(file.data(), file.size());
    // Three pages and their bitmaps, or three pages.
    const uint64_t image = limits::page_cost(16, 16) + 16 * 16 * 4 + 4 * 16;
    // Both budgets hold three images of the five. The first runs out of bytes: the directory takes
    // 5 * 16 = 80, and each image its page cost, 1024 bytes of pixels and 64 of mask (16 rows of 2
    // bytes, padded to 4). The second has bytes to spare but allows three pages.
    const struct {
        PixelBudget budget;
        Reason want;
    } cases[] = {
        {PixelBudget(5 * 16 + 3 * image), Reason::OVER_BUDGET},
        {PixelBudget(limits::MAX_LOAD_BYTES, 3), Reason::TOO_MANY_PAGES},
    };
    // A copy, because decode_icon takes a pointer to a budget it may change and the table is
    // const.
    for (auto c : cases) {
        kit::VectorSink sink;
        stream.seek(0);
        formats::Result r = ico::decode_icon(&stream, 0, &sink, formats::ALL_IMAGES, &c.budget);
        EXPECT_HAVE_WANT(r.reason, c.want);
        EXPECT_HAVE_WANT(r.image, 3);
        // The fourth image fails with three requests made, so its cost was checked before the sink
        // was asked for a page.
        EXPECT_HAVE_WANT(sink.requests, 3);
    }
}

TEST(DecodeTest, AnimationProgressTimingAndCancel) {
    std::vector<Bytes> icons;
    for (int i = 0; i < 3; ++i) icons.push_back(kit::build_icon({kit::pattern_image(4 + i, 4, 8, i + 1)}));
    // Three frames, four steps and a default of 10 jiffies, each 1/60 second. The rate chunk
    // covers only the first frame: 6 * 1000 / 60 = 100 ms. The other two take the default, 10 *
    // 1000 / 60 = 166 ms, rounded down. Hence three delays, one for each frame, beside a sequence
    // of four.
    Bytes file = kit::riff({kit::anih(3, 4, 0, 0, 0, 10), kit::chunk("rate", kit::u32s({6})),
                            kit::chunk("seq ", kit::u32s({2, 0, 2, 1})), kit::frame_list(icons)});

    kit::VectorSink sink;
    ASSERT_TRUE(decode_bytes(file, &sink).ok());
    ASSERT_EQ(sink.images.size(), 3u) << "frames in file order; the order of steps is the sink's to apply";
    EXPECT_HAVE_WANT(sink.images[2].width, 6u);
    EXPECT_HAVE_WANT(sink.animations, 1);
    EXPECT_TRUE(sink.sequence == (std::vector<u32>{2, 0, 2, 1}));
    EXPECT_TRUE(sink.delays == (std::vector<i32>{100, 166, 166}));
    // The reports open with -1 and close with -2, with a count from 1 to the total of 3 between
    // them.
    std::vector<i32> currents;
    for (const auto& r : sink.reports) currents.push_back(r.current);
    EXPECT_TRUE(currents == (std::vector<i32>{-1, 1, 2, 3, -2})) << testing::PrintToString(currents);
    EXPECT_HAVE_WANT(sink.reports.back().total, 3u);

    kit::VectorSink cancelling;
    // Stops the load at the second frame, with one already decoded. The closing report of -2 must
    // come all the same.
    cancelling.cancelAtSlot = 2;
    formats::Result r = decode_bytes(file, &cancelling);
    EXPECT_HAVE_WANT(r.reason, Reason::CANCELLED);
    EXPECT_HAVE_WANT(cancelling.images.size(), size_t{1});
    EXPECT_HAVE_WANT(cancelling.animations, 1);  // the frames before the cancel are still timed
    EXPECT_HAVE_WANT(cancelling.reports.back().current, -2);
}

TEST(DecodeTest, WhyNotTellsAFailedLoadWithoutASink) {
    const Image first = kit::pattern_image(8, 8, 4);
    const size_t second = 6 + 2 * 16 + kit::image_data(first).size();
    Bytes cut = kit::cut(kit::build_icon({first, kit::pattern_image(8, 8, 24)}), second + 40 + 30);
    formats::MemorySource stream(cut.data(), cut.size());
    formats::Result r = formats::why_not(&stream);
    EXPECT_HAVE_WANT(r.reason, Reason::TRUNCATED_BITMAP);
    EXPECT_HAVE_WANT(r.image, 1);

    Bytes whole = kit::build_icon({kit::pattern_image(8, 8, 4)});
    formats::MemorySource fine(whole.data(), whole.size());
    EXPECT_TRUE(formats::why_not(&fine).ok());
}

// Header bytes past the first 40 are skipped, never read: an image whose
// header claims 100 KB more, shared by 64 entries, once cost 6.4 MB of
// reading and copying from a file.
TEST(DecodeTest, LongHeadersAreSkippedUnread) {
    Image im = kit::pattern_image(4, 4, 8);
    im.biSize = 40 + 100000;
    kit::IconFile f;
    f.images = std::vector<Image>(64, kit::pattern_image(1, 1, 1));
    f.images[0] = im;
    // The 64 entries share one offset, 1030, where the first image's data start. The other 63 were
    // built as 1 by 1 images, but what they lead to is the 4 by 4 image with the long header.
    f.offsets.assign(64, uint32_t{6 + 64 * 16});
    const Bytes file = kit::build_icon(f);
    kit::CountingStream counted(file);
    StreamBytes stream(&counted);  // read as a file: every byte taken is copied
    kit::VectorSink sink;
    ASSERT_TRUE(formats::decode(&stream, &sink).ok());
    EXPECT_HAVE_WANT(sink.images.size(), size_t{64});
    // What follows the header: with 256 colours, 1024 bytes of table, 16 of pixels and 16 of mask,
    // or 1056. The limit below is then 12 + 1024 + 64 * 1096 = 71180 bytes, which a single read of
    // the 100000 extra header bytes would break.
    const uint64_t parts = kit::image_data(im).size() - im.biSize;
    EXPECT_LE(counted.delivered, 2 * 6 + 64 * 16 + 64 * (40 + parts));  // the header is read twice
}

}  // namespace

namespace {

// A real file whose load fails, told why: its seventh image is a PNG
// stream whose IDAT chunk fails its CRC.
TEST(DecodeCorpus, AFailedLoadSaysWhy) {
    const std::string path = kit::corpus_dir() + "/valid/ico/dotnet-pngwithheight_icon.ico";
    Bytes bytes = kit::read_all(path);
    if (bytes.empty()) GTEST_SKIP() << "no " << path;
    formats::MemorySource stream(bytes.data(), bytes.size());
    EXPECT_HAVE_WANT(words(formats::why_not(&stream)), std::string("image 6: PNG chunk IDAT fails its CRC"));
}

}  // namespace
