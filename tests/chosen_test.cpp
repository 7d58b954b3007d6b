// The image-level interface every host uses: every image of every frame
// described, the images a host chooses decoded one by one, and the best
// image for a size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/grow.h"
#include "formats/decode.h"
#include "formats/describe.h"
#include "formats/limits.h"
#include "formats/source.h"
#include "plugin/stream_bytes.h"
#include "stream/stdio_file_stream.h"
#include "tests/kit/builder.h"
#include "tests/kit/corpus.h"
#include "tests/kit/expect.h"
#include "tests/kit/png_oracle.h"
#include "tests/kit/reason_print.h"
#include "tests/kit/temp_file.h"
#include "tests/kit/vector_sink.h"

using formats::ImageChoice;
using formats::OnFailure;
using formats::Reason;
using kit::Bytes;
using kit::Image;

namespace {

// A sink that also keeps which choice each image answered.
class ChoiceSink : public kit::VectorSink {
public:
    // The decoder announces a choice's index here before that choice's image is finished. The
    // value stays in `current` until the next announcement, so `finished` can tell which choice
    // its pixels belong to.
    void next_choice(u32 choice) override { current = choice; }
    formats::Reason finished(u32* pixels, u32 width, u32 rows) override {
        // Recorded before the base class takes the pixels, so `order` gains an entry whatever
        // `VectorSink::finished` returns. A choice whose decoding fails earlier leaves no entry.
        order.push_back(current);
        return VectorSink::finished(pixels, width, rows);
    }
    u32 current = 0;
    std::vector<u32> order;  // per finished image, the choice it came from
};

// In a cursor's directory entry the two fields that hold planes and bit count in an icon hold the
// hotspot instead, so x goes into `wPlanes` and y into `wBitCount`. The bitmap's own depth stays
// in `bits`.
Image cursor_image(int32_t size, uint16_t bits, uint16_t hotX, uint16_t hotY, uint32_t seed) {
    Image im = kit::pattern_image(size, size, bits, seed);
    im.wPlanes = hotX;
    im.wBitCount = hotY;
    return im;
}

// Colour type 6 with 8 bits per channel is RGBA, which is why the description test expects 32 bits
// per pixel for the image made here.
Bytes png_of(uint32_t size) { return pngkit::write_png(pngkit::sample_picture(6, 8, 0, size, size, false)); }

// Two frames of a cursor, each holding 32, 48 and 64 pixels (the 64 of the
// second frame a PNG stream), as real Windows cursors do.
struct MultiSize {
    // The images as given to the builder, kept as the expected values: tests index them by
    // [frame][image] and compare with what was read back from `file`.
    std::vector<std::vector<Image>> frames;
    Bytes file;
    MultiSize() {
        frames = {{cursor_image(32, 32, 3, 4, 1), cursor_image(48, 8, 5, 6, 2), cursor_image(64, 32, 7, 8, 3)},
                  {cursor_image(32, 4, 3, 4, 4), cursor_image(48, 32, 5, 6, 5), kit::png_image(png_of(64), 64, 64)}};
        // `png_image` is given no hotspot, so it is set by hand to the 7, 8 of the first frame's
        // 64 pixel image. The description test dereferences both fields for every image, so they
        // must hold a value.
        frames[1][2].wPlanes = 7;
        frames[1][2].wBitCount = 8;
        std::vector<Bytes> icons;
        // Type 2 marks the directory as a cursor's; the description test relies on it for `cursor`
        // and the hotspots.
        for (const std::vector<Image>& f : frames) icons.push_back(kit::build_icon(f, 2));
        // Three steps over two frames, in the order 1, 0, 1: the two counts differ, so a
        // description that mixed up steps and frames would fail.
        file = kit::riff({kit::anih(2, 3, 0, 0, 0, 6), kit::frame_list(icons, true),
                          kit::chunk("seq ", kit::u32s({1, 0, 1}))});
    }
};

// The same file through memory and through a file on disk, as hosts read it.
template <class Body>
void from_memory_and_path(const Bytes& file, Body body) {
    {
        SCOPED_TRACE("from memory");
        formats::MemorySource memory(file.data(), file.size());
        // A fatal assertion inside `body` returns from `body` alone, so the run from a path still
        // takes place after a failure here.
        body(&memory);
    }
    {
        SCOPED_TRACE("from a path");
        kit::TempFile temp(file);
        // Declaration order matters: locals are destroyed in reverse, so `bytes` goes before the
        // stream it points to, and the stream before the temporary file it reads.
        VStdioFileStream stream(temp.path.c_str(), "rb");
        // Returns from this helper when the file did not open, so `body` is not run on a stream
        // without a file.
        ASSERT_FALSE(stream.IsNull());
        StreamBytes bytes(&stream);
        body(&bytes);
    }
}

TEST(ChosenImages, EveryImageOfEveryFrameIsDescribed) {
    const MultiSize m;
    from_memory_and_path(m.file, [&](formats::Source* source) {
        formats::Description d;
        ASSERT_TRUE(formats::describe(source, &d).ok());
        // Fatal, because the loop below indexes two frames without checking again.
        ASSERT_EQ(d.frames.count, 2u);
        EXPECT_HAVE_WANT(d.frameImages.count, 6u);
        for (u32 f = 0; f < 2; ++f) {
            const formats::FrameDescription& frame = d.frames.data[f];
            EXPECT_HAVE_WANT(frame.imageCount, 3u);
            // The images of all frames lie in one flat list, and a frame knows where its run
            // starts: frame 1 starts at 3, so its image 2 is element 3 + 2 = 5.
            EXPECT_HAVE_WANT(frame.firstImage, 3 * f);
            for (u32 i = 0; i < 3; ++i) {
                SCOPED_TRACE(testing::Message() << "frame " << f << " image " << i);
                const formats::ImageDescription& e = d.frameImages.data[frame.firstImage + i];
                const Image& want = m.frames[f][i];
                EXPECT_HAVE_WANT(e.frame, static_cast<i32>(f));
                // `index` counts within the frame and starts again at 0 for frame 1; it is not the
                // position in the flat list.
                EXPECT_HAVE_WANT(e.index, i);
                EXPECT_TRUE(e.header.ok());
                EXPECT_HAVE_WANT(e.width, want.width);
                EXPECT_HAVE_WANT(e.rows, want.rows);
                // `raw` is set for an image given as a ready stream, here the PNG one, and empty
                // for the bitmaps; the next checks use it to tell the two apart.
                EXPECT_HAVE_WANT(e.png, want.raw.has_value());
                EXPECT_HAVE_WANT(e.bitsPerPixel, want.raw ? 32u : u32(want.bitCount));
                // A bitmap of up to 8 bits has a full palette of 2 to the power of its depth: 256
                // colours for the 8 bit image, 16 for the 4 bit one. Deeper bitmaps and the PNG
                // have 0.
                EXPECT_HAVE_WANT(e.paletteSize, !want.raw && want.bitCount <= 8 ? 1u << want.bitCount : 0u);
                EXPECT_TRUE(e.cursor);
                EXPECT_HAVE_WANT(e.hotspotX, *want.wPlanes);
                EXPECT_HAVE_WANT(e.hotspotY, *want.wBitCount);
                EXPECT_GT(e.bytes, 0u);
                EXPECT_GT(e.offset, 0u);
            }
            // The frame's own `image` summary stands for the first image of its directory, 32
            // pixels wide in both frames.
            EXPECT_HAVE_WANT(frame.image.width, d.frameImages.data[frame.firstImage].width);
        }
        EXPECT_HAVE_WANT(d.steps.count, 3u);
        EXPECT_HAVE_WANT(d.images.count, 0u);  // that list is an icon file's
    });
}

TEST(ChosenImages, AnimationImagesDecodeByFrameAndIndex) {
    const MultiSize m;
    from_memory_and_path(m.file, [&](formats::Source* source) {
        std::vector<ImageChoice> choices(4);
        // Pairs of frame and image, out of file order on purpose: they go from frame 1 back to 0
        // and round again, so the decoder has to return to earlier parts of the file. They cover
        // the PNG and bitmaps of 8, 4 and 32 bits.
        const int picks[4][2] = {{1, 2}, {0, 1}, {1, 0}, {0, 2}};
        for (int i = 0; i < 4; ++i) {
            choices[i].frame = picks[i][0];
            choices[i].image = u32(picks[i][1]);
        }
        ChoiceSink sink;
        ASSERT_TRUE(formats::decode_chosen(source, choices.data(), u32(choices.size()), &sink).ok());
        // Fatal, because `sink.images` is indexed by choice below; with all four decoded, image i
        // is the answer to choice i.
        ASSERT_EQ(sink.images.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "choice " << i);
            EXPECT_TRUE(choices[i].result.ok());
            EXPECT_HAVE_WANT(choices[i].result.frame, picks[i][0]);
            EXPECT_HAVE_WANT(choices[i].result.image, picks[i][1]);
            const Image& want = m.frames[picks[i][0]][picks[i][1]];
            EXPECT_HAVE_WANT(sink.images[i].width, u32(want.width));
            // For the PNG just the size is compared, since `expected_pixels` is used here for
            // bitmaps alone.
            if (!want.raw) {
                EXPECT_TRUE(sink.images[i].pixels == kit::expected_pixels(want));
            }
        }
        // Images arrive in the order of the choices array, not in the order they have in the file.
        EXPECT_HAVE_WANT(sink.order, (std::vector<u32>{0, 1, 2, 3}));
        EXPECT_TRUE(sink.balanced());
        EXPECT_HAVE_WANT(sink.animations, 0);  // a chosen set has no timing
    });
}

// Returns the first chunk of that type, or null if there is none. The pointer leads into the
// caller's vector, so it holds until that vector is resized.
pngkit::Chunk* find(std::vector<pngkit::Chunk>* chunks, const char* type) {
    for (pngkit::Chunk& c : *chunks)
        if (c.type == type) return &c;
    return nullptr;
}

TEST(ChosenImages, ABrokenImageHidesNoOther) {
    std::vector<pngkit::Chunk> chunks = pngkit::parse_chunks(png_of(16));
    // Damages the checksum alone: the chunk list is otherwise that of a good 16 x 16 PNG, so the
    // failure must be `PNG_BAD_CRC` and no other reason.
    find(&chunks, "IDAT")->badCrc = true;
    // The broken PNG is image 2, with good images on both sides, so the cases show what happens
    // before and after a failure.
    const std::vector<Image> images = {kit::pattern_image(16, 16, 8), kit::pattern_image(24, 24, 32),
                                       kit::png_image(pngkit::png_file(chunks), 16, 16),
                                       kit::pattern_image(32, 32, 4), kit::pattern_image(48, 48, 24)};
    const Bytes file = kit::build_icon(images);
    const struct {
        const char* name;
        OnFailure onFailure;
        std::vector<u32> decoded;
        std::vector<Reason> reasons;
    } cases[] = {
        {"go on", OnFailure::GO_ON, {0, 1, 3, 4}, {Reason::OK, Reason::OK, Reason::PNG_BAD_CRC, Reason::OK, Reason::OK}},
        {"stop, as the exports do",
         OnFailure::STOP,
         {0, 1},
         {Reason::OK, Reason::OK, Reason::PNG_BAD_CRC, Reason::NOT_REACHED, Reason::NOT_REACHED}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ImageChoice> choices(5);
        for (u32 i = 0; i < 5; ++i) choices[i].image = i;
        formats::MemorySource source(file.data(), file.size());
        ChoiceSink sink;
        const formats::Result r = formats::decode_chosen(&source, choices.data(), 5, &sink, c.onFailure);
        // The call reports the failure under both policies: with `GO_ON` four images are decoded,
        // yet the result is still not OK. What each image came to is in its choice's own `result`.
        EXPECT_HAVE_WANT(r.reason, Reason::PNG_BAD_CRC);
        EXPECT_HAVE_WANT(r.image, 2);
        EXPECT_HAVE_WANT(sink.order, c.decoded);
        // After a stop the remaining choices are marked `NOT_REACHED`, so a host can tell them
        // from images that failed.
        for (u32 i = 0; i < 5; ++i) EXPECT_HAVE_WANT(choices[i].result.reason, c.reasons[i]);
        EXPECT_HAVE_WANT(choices[2].result.image, 2);
        // The type of the failing chunk as a big-endian number: 0x49, 0x44, 0x41, 0x54 are the
        // letters I, D, A, T.
        EXPECT_HAVE_WANT(choices[2].result.chunk, 0x49444154u);
        EXPECT_TRUE(sink.balanced());
    }
}

TEST(ChosenImages, ChoicesTheFileDoesNotHave) {
    const MultiSize m;
    const Bytes icon = kit::build_icon({kit::pattern_image(8, 8, 8)});
    const struct {
        const char* name;
        Bytes file;
        // -1 names an icon file's own directory and 0 or more a frame of an animation. Each is
        // refused with `NO_SUCH_FRAME` on the other kind of file.
        i32 frame;
        u32 image;
        Reason reason;
    } cases[] = {
        {"entry past the directory", icon, -1, 1, Reason::NO_SUCH_IMAGE},
        {"a frame of an icon file", icon, 0, 0, Reason::NO_SUCH_FRAME},
        {"frame past the animation", m.file, 2, 0, Reason::NO_SUCH_FRAME},
        {"no frame given for an animation", m.file, -1, 0, Reason::NO_SUCH_FRAME},
        {"entry past a frame's directory", m.file, 1, 3, Reason::NO_SUCH_IMAGE},
        {"not an icon at all", Bytes(20, 'z'), -1, 0, Reason::NOT_ANIMATED_CURSOR},
        {"frames that are not icons", kit::riff({kit::anih(1, 1, 0, 0, 0, 6, 0), kit::frame_list({icon})}), 0, 0,
         Reason::FRAMES_NOT_ICONS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageChoice choice[2];
        choice[0].frame = c.frame;
        choice[0].image = c.image;
        // The same impossible choice twice: under `GO_ON` the second must get its own answer too,
        // whether the fault lies in the choice or in the whole file.
        choice[1] = choice[0];
        formats::MemorySource source(c.file.data(), c.file.size());
        kit::VectorSink sink;
        EXPECT_HAVE_WANT(formats::decode_chosen(&source, choice, 2, &sink, OnFailure::GO_ON).reason, c.reason);
        EXPECT_HAVE_WANT(choice[0].result.reason, c.reason);
        EXPECT_HAVE_WANT(choice[1].result.reason, c.reason);
        // Refused before the sink is asked for any pixel memory.
        EXPECT_HAVE_WANT(sink.requests, 0);
    }
}

TEST(ChosenImages, OneBudgetHoldsForTheWholeCall) {
    // The same small image chosen again and again makes a page each time:
    // the call makes no more pages than a load may.
    const Bytes file = kit::build_icon({kit::pattern_image(1, 1, 32)});
    // Ten more than the limit. A default choice already means image 0 of an icon file, so none
    // needs filling in.
    std::vector<ImageChoice> choices(limits::MAX_LOAD_PAGES + 10);
    formats::MemorySource source(file.data(), file.size());
    kit::VectorSink sink;
    const formats::Result r =
        formats::decode_chosen(&source, choices.data(), u32(choices.size()), &sink, OnFailure::GO_ON);
    EXPECT_HAVE_WANT(r.reason, Reason::TOO_MANY_PAGES);
    EXPECT_HAVE_WANT(sink.images.size(), size_t{limits::MAX_LOAD_PAGES});
    // `GO_ON` carries on past the first refusal, but the used-up budget does not recover: the last
    // choice gets the same reason as the first one over the limit.
    EXPECT_HAVE_WANT(choices.back().result.reason, Reason::TOO_MANY_PAGES);
}

// ---- the best image for a size ----

struct Entry {
    int32_t width, rows;
    u32 bits;
    bool png = false;
    bool broken = false;  // its header cannot be read
};

formats::ImageDescription described(const Entry& e, u32 index) {
    formats::ImageDescription d;
    d.index = index;
    d.width = e.width;
    d.rows = e.rows;
    d.bitsPerPixel = e.bits;
    d.png = e.png;
    if (e.broken) {
        // Starts again from an empty description, so the size, depth and index given in the row
        // are dropped and the failed header is what remains.
        d = formats::ImageDescription();
        d.header = formats::fail(Reason::TRUNCATED_IMAGE_HEADER);
    }
    return d;
}

TEST(BestImage, OnePolicyForEverySize) {
    const struct {
        const char* name;
        std::vector<Entry> images;
        u32 size;
        // Index of the expected image; a value equal to the number of images means none can be
        // shown, as with 1 for the single unreadable image and 0 for the empty list.
        u32 want;
    } cases[] = {
        {"exact, most bits", {{32, 32, 4}, {32, 32, 32}, {32, 32, 8}}, 32, 1},
        {"exact beats a nearer sum", {{64, 32, 32}, {48, 48, 8}}, 48, 1},
        {"exact over larger", {{64, 64, 32}, {32, 32, 1}}, 32, 1},
        {"smallest larger, to scale down", {{16, 16, 32}, {256, 256, 32}, {64, 64, 32}, {48, 48, 32}}, 40, 3},
        {"larger on both sides only", {{128, 32, 32}, {64, 64, 8}}, 48, 1},
        {"among equal larger, most bits", {{64, 64, 8}, {64, 64, 32}}, 48, 1},
        {"none large enough: the largest", {{16, 16, 32}, {48, 48, 4}, {32, 32, 32}}, 128, 1},
        {"the largest, then most bits", {{48, 48, 4}, {48, 48, 24}}, 128, 1},
        {"PNG and bitmap alike", {{256, 256, 32, true}, {48, 48, 32}}, 128, 0},
        {"no size: the largest", {{16, 16, 32}, {256, 256, 32, true}, {48, 48, 32}}, 0, 1},
        {"no size: by area, then bits", {{64, 32, 32}, {48, 48, 8}, {48, 48, 32}}, 0, 2},
        {"a full tie: the earliest", {{32, 32, 32}, {32, 32, 32}}, 32, 0},
        {"unreadable images are never chosen", {{32, 32, 32, false, true}, {16, 16, 8}}, 32, 1},
        {"no pixel encoding: never chosen", {{32, 32, 2}, {16, 16, 8}}, 32, 1},
        {"nothing to show", {{0, 0, 0, false, true}}, 32, 1},
        {"an empty list", {}, 16, 0},
    };
    for (const auto& c : cases) {
        formats::Description d;
        d.format = formats::Format::ICON;
        for (u32 i = 0; i < c.images.size(); ++i) formats::push(&d.images, described(c.images[i], i));
        formats::Choice choice;
        choice.size = c.size;
        // -1 asks for the images of an icon file, the list filled just above. Size 0 means no
        // wanted size, and the largest area wins: 48 x 48 = 2304 beats 64 x 32 = 2048, though the
        // latter has more bits.
        const u32 have = formats::choose(d, -1, choice);
        if (have != c.want) ADD_FAILURE() << c.name << ": have " << have << ", want " << c.want;
    }
}

// Real files whose entries once led hosts to the wrong picture.
TEST(BestImage, RealFiles) {
    const std::string dir = kit::corpus_dir();
    const struct {
        const char* file;
        u32 size;
        int32_t width, rows;
        // 0 leaves the depth unstated; the loop over equal sizes below still checks it.
        u32 bits;
    } cases[] = {
        {"valid/ico/decodeico-apple.ico", 32, 32, 32, 32},
        {"valid/ico/dotnet-256x256_seven_entries_multiple_bits.ico", 48, 48, 48, 0},
        {"valid/ico/pillow-pillow.ico", 128, 256, 256, 0},
        {"valid/ico/pillow-pillow.ico", 0, 256, 256, 0},
    };
    bool any = false;
    for (const auto& c : cases) {
        const Bytes bytes = kit::read_all(dir + "/" + c.file);
        // A file that is absent drops its own row; the test is reported as skipped when no row
        // could be read.
        if (bytes.empty()) continue;
        any = true;
        SCOPED_TRACE(testing::Message() << c.file << " at " << c.size);
        formats::MemorySource source(bytes.data(), bytes.size());
        formats::Description d;
        ASSERT_TRUE(formats::describe(&source, &d).ok());
        formats::Choice choice;
        choice.size = c.size;
        const u32 i = formats::choose(d, -1, choice);
        // `choose` answers with the count when nothing fits, so this must hold before the index is
        // used.
        ASSERT_LT(i, d.images.count);
        EXPECT_HAVE_WANT(d.images.data[i].width, c.width);
        EXPECT_HAVE_WANT(d.images.data[i].rows, c.rows);
        if (c.bits != 0) EXPECT_HAVE_WANT(d.images.data[i].bitsPerPixel, c.bits);
        // No image of the chosen size may have more bits than the chosen one.
        for (u32 k = 0; k < d.images.count; ++k) {
            const formats::ImageDescription& e = d.images.data[k];
            if (e.width == c.width && e.rows == c.rows) {
                EXPECT_LE(e.bitsPerPixel, d.images.data[i].bitsPerPixel);
            }
        }
    }
    if (!any) GTEST_SKIP() << "no corpus at " << dir;
}

TEST(BestImage, RealFilesEveryImageOfEveryFrameAndEveryGoodImage) {
    const std::string dir = kit::corpus_dir();
    const Bytes busy = kit::read_all(dir + "/valid/ani/pillow-aero_busy.ani");
    const Bytes broken = kit::read_all(dir + "/valid/ico/dotnet-pngwithheight_icon.ico");
    // Both files are needed here, so one missing file skips the whole test.
    if (busy.empty() || broken.empty()) GTEST_SKIP() << "no corpus at " << dir;
    {
        SCOPED_TRACE("a cursor of three images per frame");
        formats::MemorySource source(busy.data(), busy.size());
        formats::Description d;
        ASSERT_TRUE(formats::describe(&source, &d).ok());
        ASSERT_GT(d.frames.count, 0u);
        std::vector<ImageChoice> choices;
        // Builds one choice for every image of every frame, frame by frame, from the counts the
        // description gave.
        for (u32 f = 0; f < d.frames.count; ++f) {
            EXPECT_HAVE_WANT(d.frames.data[f].imageCount, 3u);
            for (u32 i = 0; i < d.frames.data[f].imageCount; ++i) {
                ImageChoice c;
                c.frame = i32(f);
                c.image = i;
                choices.push_back(c);
            }
        }
        kit::VectorSink sink;
        formats::MemorySource again(busy.data(), busy.size());
        EXPECT_TRUE(formats::decode_chosen(&again, choices.data(), u32(choices.size()), &sink).ok());
        EXPECT_HAVE_WANT(sink.images.size(), choices.size());
    }
    {
        SCOPED_TRACE("an icon whose seventh image is broken");
        formats::MemorySource source(broken.data(), broken.size());
        formats::Description d;
        ASSERT_TRUE(formats::describe(&source, &d).ok());
        std::vector<ImageChoice> choices(d.images.count);
        for (u32 i = 0; i < d.images.count; ++i) choices[i].image = i;
        kit::VectorSink sink;
        // Uses the source that `describe` has already read, without seeking back first:
        // `decode_chosen` has to find its own position.
        const formats::Result r =
            formats::decode_chosen(&source, choices.data(), u32(choices.size()), &sink, OnFailure::GO_ON);
        // Counted from 0, so this is the seventh image.
        EXPECT_HAVE_WANT(r.image, 6);
        EXPECT_HAVE_WANT(r.reason, Reason::PNG_BAD_CRC);
        // Exactly one image is lost: 18 are described and 17 decoded, so the broken one takes no
        // neighbour with it.
        EXPECT_HAVE_WANT(sink.images.size(), size_t{d.images.count - 1});
        EXPECT_HAVE_WANT(sink.images.size(), size_t{17});
    }
}

}  // namespace
