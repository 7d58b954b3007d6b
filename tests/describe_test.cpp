// The describe path: every entry of an icon or cursor, every frame, step and
// text of an animated cursor, from headers alone; and the reasons' words.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/describe.h"
#include "formats/reason.h"
#include "formats/source.h"
#include "tests/kit/vector_sink.h"
#include "formats/limits.h"
#include "formats/decode.h"
#include "plugin/stream_bytes.h"
#include "plugin/codes.h"
#include "tests/kit/builder.h"
#include "tests/kit/corpus.h"
#include "tests/kit/counting_stream.h"
#include "tests/kit/host_kit.h"
#include "tests/kit/expect.h"
#include "tests/kit/png_oracle.h"
#include "tests/kit/reason_print.h"

using formats::Reason;
using kit::Bytes;
using kit::Image;

namespace {

// The bytes are taken by value and are gone, with the source over them, when this returns. Tests
// read entries and texts from the description afterwards, so it must not point into the file's
// bytes.
formats::Result describe_bytes(Bytes bytes, formats::Description* d,
                               formats::Depth depth = formats::Depth::EVERY_IMAGE) {
    formats::MemorySource stream(bytes.data(), bytes.size());
    return formats::describe(&stream, d, depth);
}

std::string text_of(const formats::Result& r) {
    char text[formats::RESULT_TEXT_SIZE];
    formats::result_text(r, text, sizeof text);
    return text;
}

TEST(ReasonTest, EveryReasonHasItsOwnWords) {
    std::set<std::string> seen;
    // Counts through the reasons by number, so they must run from 0 to REASON_COUNT - 1 without
    // gaps. A new reason fails here if its words are empty or the same as those of an earlier one.
    for (u32 i = 0; i < formats::REASON_COUNT; ++i) {
        std::string words = formats::reason_words(static_cast<Reason>(i));
        EXPECT_FALSE(words.empty()) << "reason " << i;
        EXPECT_TRUE(seen.insert(words).second) << "reason " << i << " repeats \"" << words << "\"";
    }
}

// A frame or image appears in the text only when it is set, and the chunk's name goes inside the
// reason's words. The expected text skips the first 10 characters of those words, the length of
// "PNG chunk ", to put IDAT after them. Without a chunk the words stand unchanged.
TEST(ReasonTest, TextNamesFrameImageAndChunk) {
    formats::Result crc = formats::fail(Reason::PNG_BAD_CRC);
    crc.image = 6;
    crc.chunk = 0x49444154;  // IDAT
    formats::Result frame = formats::fail(Reason::TRUNCATED_BITMAP);
    frame.frame = 12;
    const struct {
        formats::Result result;
        std::string want;
    } cases[] = {
        {crc, std::string("image 6: PNG chunk IDAT ") + (formats::reason_words(Reason::PNG_BAD_CRC) + 10)},
        {formats::fail(Reason::PNG_BAD_CRC), formats::reason_words(Reason::PNG_BAD_CRC)},
        {frame, std::string("frame 12: ") + formats::reason_words(Reason::TRUNCATED_BITMAP)},
        {formats::Result(), "done"},
    };
    for (const auto& c : cases) EXPECT_HAVE_WANT(text_of(c.result), c.want);
    EXPECT_HAVE_WANT(text_of(crc), std::string("image 6: PNG chunk IDAT fails its CRC"));

    // Room for 7 characters and the terminating zero. The text is cut to "image 6", and the
    // returned 7 is the length that was written, not the length the whole text would have had.
    char small[8];
    EXPECT_HAVE_WANT(formats::result_text(crc, small, sizeof small), size_t{7});
    EXPECT_HAVE_WANT(std::string(small), std::string("image 6"));
}

// What one entry of a description should say.
struct Want {
    u32 index;
    // The reason for this one image. It can be a failure while the description as a whole is OK.
    Reason header;
    // Still true for a PNG whose IHDR is broken: the kind of image is known even when its size is
    // not.
    bool png;
    // Taken from the image's own header, so these and the two fields below are 0 in the entries
    // whose header could not be used.
    i32 width, rows;
    // The palette is a number of colours: 2, 16 or 256 for the 1-, 4- and 8-bit images, and 0 for
    // those of 24 and 32 bits and for PNGs.
    u32 bits, palette;
};

void expect_entry(const formats::ImageDescription& e, const Want& w, const std::string& where) {
    SCOPED_TRACE(where + ", entry " + std::to_string(w.index));
    EXPECT_HAVE_WANT(e.index, w.index);
    EXPECT_HAVE_WANT(e.header.reason, w.header);
    EXPECT_HAVE_WANT(e.png, w.png);
    EXPECT_HAVE_WANT(e.width, w.width);
    EXPECT_HAVE_WANT(e.rows, w.rows);
    EXPECT_HAVE_WANT(e.bitsPerPixel, w.bits);
    EXPECT_HAVE_WANT(e.paletteSize, w.palette);
}

TEST(DescribeTest, IconEntries) {
    pngkit::Picture picture = pngkit::sample_picture(6, 8, 0, 40, 30, false);
    Bytes png = pngkit::write_png(picture);
    Image cut = kit::pattern_image(16, 16, 8);
    Bytes brokenPng = png;
    // A PNG starts with an 8-byte signature and the first chunk's 4-byte length, so its name
    // begins at byte 12. The signature is untouched, and the entry still counts as a PNG.
    brokenPng[12] = 'X';  // the IHDR's name

    kit::IconFile pastEnd;
    pastEnd.images = {kit::pattern_image(8, 8, 4), kit::pattern_image(8, 8, 1)};
    pastEnd.offsets = {std::nullopt, 0x7FFFFFF0u};

    const struct {
        const char* name;
        Bytes file;
        // The result for the file, which a bad image does not change but a cut directory does.
        // Even then the entries read so far are listed: cut to 27 bytes, the two-image file gives
        // its first entry, with OFFSET_PAST_END because that image's data would start at 6 + 2 *
        // 16 = 38.
        Reason whole;
        formats::Format format;
        std::vector<Want> entries;
    } cases[] = {
        {"three depths", kit::build_icon({kit::pattern_image(16, 16, 4), kit::pattern_image(32, 32, 24),
                                          kit::pattern_image(48, 48, 8)}),
         Reason::OK, formats::Format::ICON,
         {{0, Reason::OK, false, 16, 16, 4, 16}, {1, Reason::OK, false, 32, 32, 24, 0}, {2, Reason::OK, false, 48, 48, 8, 256}}},
        {"bitmap and PNG", kit::build_icon({kit::pattern_image(4, 4, 1), kit::png_image(png, 40, 30)}), Reason::OK,
         formats::Format::ICON, {{0, Reason::OK, false, 4, 4, 1, 2}, {1, Reason::OK, true, 40, 30, 32, 0}}},
        {"PNG with a broken IHDR", kit::build_icon({kit::png_image(brokenPng, 40, 30)}), Reason::OK,
         formats::Format::ICON, {{0, Reason::PNG_BAD_HEADER, true, 0, 0, 0, 0}}},
        {"second image past the end", kit::build_icon(pastEnd), Reason::OK, formats::Format::ICON,
         {{0, Reason::OK, false, 8, 8, 4, 16}, {1, Reason::OFFSET_PAST_END, false, 0, 0, 0, 0}}},
        {"image header cut", kit::cut(kit::build_icon({cut}), 6 + 16 + 20), Reason::OK, formats::Format::ICON,
         {{0, Reason::TRUNCATED_IMAGE_HEADER, false, 0, 0, 0, 0}}},
        {"directory cut in its second entry",
         kit::cut(kit::build_icon({kit::pattern_image(2, 2, 32), kit::pattern_image(2, 2, 32)}), 6 + 16 + 5),
         Reason::TRUNCATED_DIRECTORY, formats::Format::ICON, {{0, Reason::OFFSET_PAST_END, false, 0, 0, 0, 0}}},
        {"cursor", kit::build_icon({kit::pattern_image(32, 32, 1)}, 2), Reason::OK, formats::Format::CURSOR,
         {{0, Reason::OK, false, 32, 32, 1, 2}}},
        {"empty directory", kit::build_icon(std::vector<Image>{}), Reason::OK, formats::Format::ICON, {}},
    };
    for (const auto& c : cases) {
        formats::Description d;
        formats::Result r = describe_bytes(c.file, &d);
        SCOPED_TRACE(c.name);
        EXPECT_HAVE_WANT(r.reason, c.whole);
        EXPECT_HAVE_WANT(d.format, c.format);
        // Stops this test on a wrong count, since the loop below indexes both the description and
        // the expected entries up to it.
        ASSERT_EQ(d.images.count, c.entries.size());
        for (u32 i = 0; i < d.images.count; ++i) expect_entry(d.images.data[i], c.entries[i], c.name);
    }
}

TEST(DescribeTest, DirectoryFieldsAndHotSpots) {
    Image a = kit::pattern_image(20, 10, 4);
    a.bWidth = 0;  // stands for 256
    a.wPlanes = 7;
    a.wBitCount = 9;
    // Type 2 makes this a cursor, whose directory entries hold the hot spot where an icon's hold
    // planes and bit count. So 7 and 9 come back as x and y, and planes is 0. The one image starts
    // at 6 + 16 = 22 and takes the rest of the file.
    Bytes file = kit::build_icon({a}, 2);
    formats::Description d;
    ASSERT_TRUE(describe_bytes(file, &d).ok());
    ASSERT_EQ(d.images.count, 1u);
    const formats::ImageDescription& e = d.images.data[0];
    EXPECT_HAVE_WANT(e.cursor, true);
    EXPECT_HAVE_WANT(e.entryWidth, 256u);
    EXPECT_HAVE_WANT(e.entryHeight, 10u);
    EXPECT_HAVE_WANT(e.hotspotX, u16{7});
    EXPECT_HAVE_WANT(e.hotspotY, u16{9});
    EXPECT_HAVE_WANT(e.planes, u16{0});
    EXPECT_HAVE_WANT(e.offset, 22u);
    EXPECT_HAVE_WANT(e.bytes, static_cast<u32>(file.size() - 22));
}

// The summary reads what a host's file information always has: for an icon
// its header, first entry, and the first image's header, whatever the
// number of images; describing every image reads every entry and header.
TEST(DescribeTest, SummaryReadsOnlyTheFirstImagesHeaders) {
    Bytes file = kit::build_icon(std::vector<Image>(5, kit::pattern_image(16, 16, 8)));
    const struct {
        formats::Depth depth;
        // The 6-byte header, 16 for each entry read and 40 for each image header: 62 bytes for the
        // summary, 286 for the five images. The comparison below is exact, so one byte more or
        // less fails.
        uint64_t bytes;
    } cases[] = {{formats::Depth::SUMMARY, 6 + 16 + 40}, {formats::Depth::EVERY_IMAGE, 6 + 5 * 16 + 5 * 40}};
    for (const auto& c : cases) {
        kit::CountingStream counted(file);
        StreamBytes stream(&counted);
        formats::Description d;
        ASSERT_TRUE(formats::describe(&stream, &d, c.depth).ok());
        EXPECT_HAVE_WANT(counted.delivered, c.bytes);
    }
}

// A frame list declared 4 bytes long is read slot by slot past its end and
// the walk then returns to that end: repeated, such lists once cost the
// square of the file. Describing, loading and the summary now read each
// byte a bounded number of times, the first two with a load's slot limit.
TEST(DescribeTest, ShortFrameListsRepeatedCostTheirBytes) {
    // The header promises 1000 frames and each of the 3000 lists is empty. Looking for 1000 slots
    // after every list would mean up to three million of them.
    std::vector<Bytes> chunks = {kit::anih(1000, 1000, 0, 0, 0, 6)};
    for (int i = 0; i < 3000; ++i) chunks.push_back(kit::list("fram", {}));
    const Bytes file = kit::riff(chunks);
    const struct {
        const char* name;
        formats::Depth depth;
        // The summary passes over what stops the full description: it ends OK, where listing every
        // frame meets the limit on pages.
        Reason reason;
    } cases[] = {
        {"every image", formats::Depth::EVERY_IMAGE, Reason::TOO_MANY_PAGES},
        {"the summary", formats::Depth::SUMMARY, Reason::OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::CountingStream counted(file);
        StreamBytes stream(&counted);
        formats::Description d;
        EXPECT_HAVE_WANT(formats::describe(&stream, &d, c.depth).reason, c.reason);
        // The bound grows in line with the file, plus 8 bytes, the size of a chunk's id and
        // length, for each page a load may have. Work that grew with the square of the number of
        // lists would soon pass it.
        EXPECT_LE(counted.delivered, 4 * file.size() + 8 * uint64_t{limits::MAX_LOAD_PAGES});
    }
    // A new counter and stream, so that the decoder is measured from the start of the file and by
    // itself.
    kit::CountingStream counted(file);
    StreamBytes stream(&counted);
    kit::VectorSink sink;
    EXPECT_HAVE_WANT(formats::decode(&stream, &sink).reason, Reason::TOO_MANY_PAGES);
    EXPECT_LE(counted.delivered, 4 * file.size() + 8 * uint64_t{limits::MAX_LOAD_PAGES});
}

// Files refused before an entry or frame is looked at. An icon header needs 6 bytes and a type of
// 1 or 2. A RIFF header needs 12, as the form's name follows the first 8; with 8 bytes the form is
// missing, and with WAVE it is the wrong one.
TEST(DescribeTest, FileReasons) {
    const struct {
        const char* name;
        Bytes file;
        Reason want;
    } cases[] = {
        {"five bytes", Bytes{0, 0, 1, 0, 1}, Reason::TRUNCATED_HEADER},
        {"type 3", Bytes{0, 0, 3, 0, 1, 0}, Reason::NOT_ICON_OR_CURSOR},
        {"RIFF of another form", kit::concat({Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}}),
         Reason::NOT_ANIMATED_CURSOR},
        {"eight bytes not an icon", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}, Reason::TRUNCATED_RIFF_HEADER},
    };
    for (const auto& c : cases) {
        formats::Description d;
        EXPECT_HAVE_WANT(describe_bytes(c.file, &d).reason, c.want);
    }
}

TEST(DescribeTest, AnimationFramesStepsAndTexts) {
    Bytes icon16 = kit::build_icon({kit::pattern_image(16, 16, 8)});
    Bytes cursor32 = kit::build_icon({kit::pattern_image(32, 32, 32)}, 2);
    // The texts come before the anih chunk, so the walk has to accept them in that place. "Spin"
    // with its zero is 5 bytes, and RIFF chunks start at even offsets, hence the pad; without it
    // the author's chunk would be looked for one byte late.
    Bytes info = kit::list("INFO", kit::concat({kit::chunk("INAM", Bytes{'S', 'p', 'i', 'n', 0}),
                                                Bytes{0},  // the pad of an odd text
                                                kit::chunk("IART", Bytes{'M', 'e', 0, 0})}));
    Bytes file = kit::riff({info, kit::anih(2, 3, 0, 0, 0, 10), kit::chunk("rate", kit::u32s({6})),
                            kit::chunk("seq ", kit::u32s({1, 0, 9})), kit::frame_list({icon16, cursor32})});
    formats::Description d;
    ASSERT_TRUE(describe_bytes(file, &d).ok());
    EXPECT_HAVE_WANT(d.format, formats::Format::ANIMATED_CURSOR);
    EXPECT_HAVE_WANT(d.hasHeader, true);
    EXPECT_HAVE_WANT(d.header.frames, 2u);
    EXPECT_HAVE_WANT(std::string(d.title.data), std::string("Spin"));
    EXPECT_HAVE_WANT(std::string(d.author.data), std::string("Me"));

    ASSERT_EQ(d.frames.count, 2u);
    // The type from the frame's own directory: 1 for an icon, 2 for a cursor. One animation may
    // mix them.
    EXPECT_HAVE_WANT(d.frames.data[0].type, u16{1});
    EXPECT_HAVE_WANT(d.frames.data[1].type, u16{2});
    expect_entry(d.frames.data[0].image, {0, Reason::OK, false, 16, 16, 8, 256}, "frame 0");
    expect_entry(d.frames.data[1].image, {0, Reason::OK, false, 32, 32, 32, 0}, "frame 1");
    EXPECT_HAVE_WANT(d.frames.data[1].image.cursor, true);
    EXPECT_HAVE_WANT(d.frames.data[1].bytes, static_cast<u32>(cursor32.size()));

    // Rates belong to frames: frame 0 has 6 jiffies, frame 1 the default 10;
    // the sequence value 9 is past the frames and stands for frame 0.
    EXPECT_HAVE_WANT(d.sequenced, true);
    ASSERT_EQ(d.steps.count, 3u);
    // The steps follow the sequence 1, 0, 9. Step 0 shows frame 1 for 10 * 1000 / 60 = 166 ms, and
    // the other two show frame 0 for 6 * 1000 / 60 = 100 ms. Rates taken by step would give 100,
    // 166, 166.
    const u32 frames[] = {1, 0, 0};
    const i32 delays[] = {166, 100, 100};
    for (u32 s = 0; s < 3; ++s) {
        EXPECT_HAVE_WANT(d.steps.data[s].frame, frames[s]);
        EXPECT_HAVE_WANT(d.steps.data[s].delayMs, delays[s]);
    }
}

TEST(DescribeTest, AnimationWithoutSequencePlaysFramesInOrder) {
    Bytes icon = kit::build_icon({kit::pattern_image(4, 4, 24)});
    // A directory of type 7, long enough that the type is what gets it refused. The file is still
    // described as OK: the reason is kept with frame 1, and the frame keeps its place among the
    // steps.
    Bytes broken = kit::concat({Bytes{0, 0, 7, 0}, Bytes(20, 0)});
    Bytes file = kit::riff({kit::anih(3, 3, 0, 0, 0, 12), kit::frame_list({icon, broken, icon})});
    formats::Description d;
    ASSERT_TRUE(describe_bytes(file, &d).ok());
    EXPECT_HAVE_WANT(d.sequenced, false);
    ASSERT_EQ(d.frames.count, 3u);
    EXPECT_HAVE_WANT(d.frames.data[1].icon.reason, Reason::NOT_ICON_OR_CURSOR);
    EXPECT_HAVE_WANT(d.frames.data[1].icon.frame, 1);
    ASSERT_EQ(d.steps.count, 3u);
    for (u32 s = 0; s < 3; ++s) {
        EXPECT_HAVE_WANT(d.steps.data[s].frame, s);
        // With no rate chunk, each step lasts the header's 12 jiffies: 12 * 1000 / 60 = 200 ms.
        EXPECT_HAVE_WANT(d.steps.data[s].delayMs, 200);
    }
}

}  // namespace

namespace {

// What the describe path lists is what the loader decodes, entry by entry:
// each page the loader makes has the size of the entry (or, for an animated
// cursor, of the step's frame) the description gives, and a load that
// succeeds makes a page for every entry or step.
void agree(const std::string& path) {
    SCOPED_TRACE(path);
    kit::Bytes bytes = kit::read_all(path);
    formats::Description d;
    formats::Result described = describe_bytes(bytes, &d);
    kit::TestHost host;
    u32 loaded = host.load(bytes);
    // A file that can't be described must not load. The reverse is allowed, because a description
    // reads headers only and the pixel data may still be bad. With no full list to compare, the
    // check ends here.
    if (!described.ok()) {
        EXPECT_NE(loaded, u32{RCOK}) << "described as " << formats::reason_words(described.reason);
        return;
    }
    const bool animation = d.format == formats::Format::ANIMATED_CURSOR;
    // An animation makes a page for each step, not for each frame, so a frame shown twice counts
    // twice.
    const u32 listed = animation ? d.steps.count : d.images.count;
    // Only a load that succeeds must have made them all. One that failed may have fewer pages, and
    // the loop below still compares those it has.
    if (loaded == RCOK) EXPECT_HAVE_WANT(host.page_count(), listed);
    for (u32 i = 0; i < host.page_count() && i < listed; ++i) {
        // Page i of an animation belongs to step i, and the step gives the frame whose image is
        // compared.
        const formats::ImageDescription& e =
            animation ? d.frames.data[d.steps.data[i].frame].image : d.images.data[i];
        SCOPED_TRACE(testing::Message() << "page " << i);
        EXPECT_HAVE_WANT(e.header.reason, Reason::OK);
        EXPECT_HAVE_WANT(static_cast<i32>(host.page(i)->width), e.width);
        EXPECT_HAVE_WANT(static_cast<i32>(host.page(i)->height), e.rows);
        if (animation) EXPECT_HAVE_WANT(host.page(i)->delay, d.steps.data[i].delayMs);
    }
}

TEST(DescribeCorpus, EntriesAgreeWithTheLoader) {
    std::vector<std::string> files = kit::files_under(kit::corpus_dir());
    if (files.empty()) GTEST_SKIP() << "no corpus at " << kit::corpus_dir();
    // Takes the files from the two folders by their path, and passes over others in the corpus.
    for (const std::string& f : files)
        if (f.find("/valid/") != std::string::npos || f.find("/malformed/") != std::string::npos) agree(f);
}

}  // namespace
