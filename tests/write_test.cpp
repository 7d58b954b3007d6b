// The encoders, read back by the library's own decoder and describe path:
// pixels, masks, palettes, hot spots, timing and texts exact, and every
// refusal before a byte is written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/decode.h"
#include "formats/describe.h"
#include "formats/write/ani_writer.h"
#include "formats/write/icon_writer.h"
#include "tests/kit/png_oracle.h"
#include "tests/kit/vector_sink.h"

namespace {

using formats::write::FileType;
using formats::write::Image;
using formats::write::Status;
typedef std::vector<uint8_t> Bytes;

// Collects the encoder's output in memory. With failAfter negative nothing is refused; otherwise
// it is the total number of bytes the sink accepts, counted over its whole life and not per file,
// so a sink used for two writes carries the first file's bytes into the second.
class VectorOutput : public formats::write::Output {
public:
    bool put(const void* data, u32 size) override {
        // A put that would pass the limit is refused whole, and none of its bytes are kept. One
        // that lands exactly on the limit still succeeds.
        if (failAfter >= 0 && bytes.size() + size > size_t(failAfter)) return false;
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return true;
    }
    long failAfter = -1;
    Bytes bytes;
};

// Straight BGRA pixels: `colours` distinct opaque colours (all of them once
// the picture has that many opaque pixels), every other pixel transparent
// (of a colour that must not matter) when asked, and partial alpha when asked.
Bytes picture(uint32_t w, uint32_t h, uint32_t colours, bool transparent, bool partial = false) {
    Bytes px(size_t(w) * h * 4);
    // When transparency is asked for, pixels go in pairs with the same c: the even one stays
    // opaque, the odd one is cleared below. A 31x19 picture has 589 pixels, 295 of them even, so i
    // / 2 runs from 0 to 294 and even 256 colours all appear.
    for (uint32_t i = 0; i < w * h; ++i) {
        const uint32_t c = (transparent ? i / 2 : i) % colours;
        // For c below 256 red alone tells the colours apart, and green is then 1 to 86. No opaque
        // colour is black in that range, so the black that transparent pixels become in a palette
        // image takes an entry of its own.
        px[i * 4 + 0] = uint8_t(c * 37);
        px[i * 4 + 1] = uint8_t(c / 3 + 1);
        px[i * 4 + 2] = uint8_t(255 - c);
        // Partial alpha follows the pixel's index, so pixel 0 is fully transparent and the next
        // ones are nearly so. Odd pixels lose this value again below when transparency is asked
        // for too.
        px[i * 4 + 3] = partial ? uint8_t(i % 256) : 255;
        if (transparent && i % 2 == 1) {
            // Only blue and alpha change; green and red stay those of the pair's opaque pixel. The
            // hidden colour is therefore not black, which lets the tests tell a 32-bit image,
            // where it is expected back, from a palette image, where it is expected as zero.
            px[i * 4 + 0] = 9;
            px[i * 4 + 3] = 0;
        }
    }
    return px;
}

// Four bytes B, G, R, A become one word with alpha in the top byte on a little-endian machine, the
// form in which the decoder's pixels are compared. The copy avoids reading the byte buffer through
// a pointer of another type.
std::vector<uint32_t> words(const Bytes& bgra) {
    std::vector<uint32_t> w(bgra.size() / 4);
    std::memcpy(w.data(), bgra.data(), bgra.size());
    return w;
}

// What a palette image gives back: transparent pixels black.
std::vector<uint32_t> as_palette_stores(const Bytes& bgra) {
    std::vector<uint32_t> w = words(bgra);
    // The whole word is cleared, so a transparent pixel is expected as 0, with zero alpha and no
    // trace of the colour it had.
    for (uint32_t& p : w)
        if ((p >> 24) == 0) p = 0;
    return w;
}

// The image borrows px: it holds a pointer to the bytes and no copy of them. The size is taken on
// trust, so w * h * 4 must not exceed what px holds.
Image image_of(const Bytes& px, uint32_t w, uint32_t h, uint32_t bits = 32) {
    Image im;
    im.bgra = px.data();
    im.width = w;
    im.height = h;
    im.bits = bits;
    return im;
}

// A failed decode is recorded as a test failure but the sink is still returned, so callers that
// index its images check their number first where a wrong count is possible.
kit::VectorSink decoded(const Bytes& file) {
    kit::VectorSink sink;
    formats::MemorySource source(file.data(), file.size());
    const formats::Result r = formats::decode(&source, &sink);
    EXPECT_TRUE(r.ok());
    return sink;
}

// Also ties icon_size to write_icon: the size computed beforehand must equal the number of bytes
// that reach the output.
Bytes written(FileType type, const std::vector<Image>& images) {
    VectorOutput out;
    EXPECT_EQ(formats::write::write_icon(type, images.data(), u32(images.size()), &out), Status::OK);
    EXPECT_EQ(out.bytes.size(), formats::write::icon_size(images.data(), u32(images.size())));
    return out.bytes;
}

TEST(WriteIcon, BitmapsOfEverySizeComeBackExact) {
    // Odd widths pad the rows of colour bitmap and mask; 256 is the entry's 0.
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{1, 1}, {5, 3}, {16, 16}, {33, 17}, {256, 256}};
    std::vector<Bytes> pixels;
    std::vector<Image> images;
    // More colours than any palette holds are asked for, which 32-bit images must carry unchanged.
    // Only the 33x17 picture has alpha between 0 and 255; the others use just the two ends.
    for (auto [w, h] : sizes) pixels.push_back(picture(w, h, 1000, true, w == 33));
    // The images point into the buffers in `pixels`, so all of those are built first and stay
    // alive until the file is written.
    for (size_t i = 0; i < sizes.size(); ++i) images.push_back(image_of(pixels[i], sizes[i].first, sizes[i].second));
    const Bytes file = written(FileType::ICON, images);

    kit::VectorSink sink = decoded(file);
    ASSERT_EQ(sink.images.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Images are expected in the order they were given, and their pixels whole, including the
        // colours hidden under zero alpha.
        EXPECT_EQ(sink.images[i].width, sizes[i].first);
        EXPECT_EQ(sink.images[i].rows, sizes[i].second);
        EXPECT_EQ(sink.images[i].pixels, words(pixels[i])) << "image " << i;
    }
    formats::MemorySource source(file.data(), file.size());
    formats::Description d;
    ASSERT_TRUE(formats::describe(&source, &d).ok());
    // Index 4 is the 256x256 image: its width must be reported as 256 although the entry's byte
    // holds 0. Index 2 is the 16x16 one.
    EXPECT_EQ(d.images.data[4].entryWidth, 256u);
    EXPECT_EQ(d.images.data[2].bitCount, 32u);
    EXPECT_EQ(d.images.data[2].planes, 1u);
}

TEST(WriteIcon, MaskIsSetExactlyWhereAlphaIsZero) {
    // With its alpha bytes cleared, a 32-bit image is drawn by its mask:
    // the picture must stay the same shape.
    const uint32_t w = 37, h = 9;
    // The width of 37 makes a mask row 37 bits long, which takes 5 bytes and is padded to 8, so a
    // wrong row length would shift the shape.
    const Bytes px = picture(w, h, 50, true);
    Bytes file = written(FileType::ICON, {image_of(px, w, h)});
    // With one image the colour bitmap starts at 62: 6 bytes of file header, 16 of directory entry
    // and 40 of bitmap header. Rows of 32-bit pixels need no padding, so every fourth byte from
    // bits + 3 is an alpha byte, whichever way up the rows are stored.
    const size_t bits = 6 + 16 + 40;
    for (size_t i = 0; i < size_t(w) * h; ++i) file[bits + i * 4 + 3] = 0;

    const kit::VectorSink sink = decoded(file);
    ASSERT_EQ(sink.images.size(), 1u);
    std::vector<uint32_t> expected = words(px);
    // Alpha now comes from the mask alone: 0 where the picture was transparent, 255 elsewhere. The
    // colour bytes were not touched, so transparent pixels keep theirs.
    for (uint32_t& p : expected) p = (p & 0xFFFFFF) | ((p >> 24) == 0 ? 0 : 0xFF000000u);
    EXPECT_EQ(sink.images[0].pixels, expected);
}

TEST(WriteIcon, PaletteDepthsHoldExactlyTheirColours) {
    struct Case {
        // The limits follow from that extra black: 255 + 1 fills the 256 entries of 8 bits, 15 + 1
        // the 16 of 4 bits, and 1 + 1 the two of 1 bit. One more colour must be refused.
        uint32_t bits, colours;  // opaque colours; the transparent pixels add black
        Status status;
    } cases[] = {
        {8, 255, Status::OK}, {8, 256, Status::TOO_MANY_COLOURS}, {4, 15, Status::OK},
        {4, 16, Status::TOO_MANY_COLOURS}, {1, 1, Status::OK}, {1, 2, Status::TOO_MANY_COLOURS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bits " + std::to_string(c.bits) + ", colours " + std::to_string(c.colours));
        const uint32_t w = 31, h = 19;
        const Bytes px = picture(w, h, c.colours, true);
        u32 counted = 0;
        // The check on its own and the writer must give the same answer, so a caller can ask
        // palette_fits before choosing a depth.
        EXPECT_EQ(formats::write::palette_fits(px.data(), w, h, c.bits, &counted), c.status);
        const Image im = image_of(px, w, h, c.bits);
        VectorOutput out;
        EXPECT_EQ(formats::write::write_icon(FileType::ICON, &im, 1, &out), c.status);
        if (c.status != Status::OK) {
            EXPECT_TRUE(out.bytes.empty());
            continue;
        }
        // The count includes the black entry for transparent pixels, so 15 opaque colours are
        // counted as 16.
        EXPECT_EQ(counted, c.colours + 1);
        const kit::VectorSink sink = decoded(out.bytes);
        ASSERT_EQ(sink.images.size(), 1u);
        // The order of the palette is left open: only the decoded pixels are compared, not the
        // indexes or the table.
        EXPECT_EQ(sink.images[0].pixels, as_palette_stores(px));
        formats::MemorySource source(out.bytes.data(), out.bytes.size());
        formats::Description d;
        ASSERT_TRUE(formats::describe(&source, &d).ok());
        EXPECT_EQ(d.images.data[0].bitsPerPixel, c.bits);
        // The entry's colour count is a single byte: 16 for 4 bits and 2 for 1 bit, but 256 does
        // not fit, so 8 bits are expected as 0.
        EXPECT_EQ(d.images.data[0].entryColours, c.bits < 8 ? 1u << c.bits : 0u);
    }
    // Alpha between 0 and 255 has no place in a palette image.
    const Bytes soft = picture(4, 4, 2, false, true);
    // The 16 pixels have alpha 0 to 15 and only two colours, so the depth is ample and alpha is
    // the only ground for refusal.
    const Image im = image_of(soft, 4, 4, 8);
    VectorOutput out;
    EXPECT_EQ(formats::write::write_icon(FileType::ICON, &im, 1, &out), Status::PARTIAL_ALPHA);
}

TEST(WriteIcon, PngStreamsAreStoredAsGiven) {
    // The expected pixels come from libpng, so the library's own PNG decoder is held against an
    // independent one.
    pngkit::Picture p = pngkit::sample_picture(pngkit::RGBA, 8, 0, 256, 256, false);
    const Bytes png = pngkit::write_png(p);
    std::vector<uint32_t> expected;
    std::string error;
    ASSERT_TRUE(pngkit::libpng_decode(png, &expected, &error)) << error;
    const Bytes small = picture(16, 16, 9, true);
    // A PNG image has no bgra pixels here: its size, the png flag and the encoded stream are all
    // the writer is given.
    Image big;
    big.width = big.height = 256;
    big.png = true;
    big.pngData = png.data();
    big.pngSize = u32(png.size());
    const Bytes file = written(FileType::ICON, {image_of(small, 16, 16), big});

    const kit::VectorSink sink = decoded(file);
    ASSERT_EQ(sink.images.size(), 2u);
    EXPECT_EQ(sink.images[1].pixels, expected);
    // The PNG is the second of two images and its data comes last, so the file must end with
    // exactly the bytes handed in, not with a re-encoded picture.
    EXPECT_EQ(Bytes(file.end() - png.size(), file.end()), png);
    formats::MemorySource source(file.data(), file.size());
    formats::Description d;
    ASSERT_TRUE(formats::describe(&source, &d).ok());
    EXPECT_TRUE(d.images.data[1].png);
    EXPECT_EQ(d.images.data[1].bitCount, 32u);
}

TEST(WriteIcon, CursorsKeepTheirHotSpots) {
    const Bytes a = picture(32, 32, 3, true), b = picture(16, 8, 3, true);
    std::vector<Image> images = {image_of(a, 32, 32), image_of(b, 16, 8)};
    // The hot spots sit on the edges that are still allowed: 31 is the last column of a 32-wide
    // image, and 7 the last row of one that is 8 high.
    images[0].hotspotX = 31;
    images[0].hotspotY = 0;
    images[1].hotspotX = 7;
    images[1].hotspotY = 7;
    const Bytes file = written(FileType::CURSOR, images);
    formats::MemorySource source(file.data(), file.size());
    formats::Description d;
    ASSERT_TRUE(formats::describe(&source, &d).ok());
    // In a cursor the two entry fields that hold planes and bit count in an icon hold the hot
    // spot, so the file type decides how they are read.
    EXPECT_EQ(d.format, formats::Format::CURSOR);
    ASSERT_EQ(d.images.count, 2u);
    EXPECT_EQ(d.images.data[0].hotspotX, 31);
    EXPECT_EQ(d.images.data[0].hotspotY, 0);
    EXPECT_EQ(d.images.data[1].hotspotX, 7);
    EXPECT_EQ(d.images.data[1].hotspotY, 7);
    EXPECT_EQ(decoded(file).images[1].pixels, words(b));
}

TEST(WriteIcon, RefusalsWriteNothing) {
    // One buffer of 257x2 pixels backs every case below; the smaller sizes simply use its start.
    const Bytes px = picture(257, 2, 3, false);
    struct Case {
        const char* what;
        FileType type;
        Image image;
        Status status;
    };
    // Builds an image over px and lets the case spoil one property, so that each refusal has a
    // single cause.
    auto with = [&](uint32_t w, uint32_t h, auto change) {
        Image im = image_of(px, w, h);
        change(&im);
        return im;
    };
    const Case cases[] = {
        {"zero width", FileType::ICON, with(0, 2, [](Image*) {}), Status::BAD_SIZE},
        {"257 wide", FileType::ICON, with(257, 2, [](Image*) {}), Status::BAD_SIZE},
        {"24 bits", FileType::ICON, with(2, 2, [](Image* i) { i->bits = 24; }), Status::BAD_DEPTH},
        {"png without stream", FileType::ICON, with(2, 2, [](Image* i) { i->png = true; }), Status::NO_PNG_STREAM},
        {"hot spot x", FileType::CURSOR, with(4, 2, [](Image* i) { i->hotspotX = 4; }), Status::HOTSPOT_OUTSIDE},
        {"hot spot y", FileType::CURSOR, with(4, 2, [](Image* i) { i->hotspotY = 2; }), Status::HOTSPOT_OUTSIDE},
    };
    for (const Case& c : cases) {
        const Image good = image_of(px, 2, 2);
        // The bad image comes second, after a good one. A writer that checked each image only when
        // it reached it would already have written something, and the empty output below would not
        // hold.
        const Image both[2] = {good, c.image};
        VectorOutput out;
        EXPECT_EQ(formats::write::write_icon(c.type, both, 2, &out), c.status) << c.what;
        EXPECT_TRUE(out.bytes.empty()) << c.what;
        // Each status used here must have a text of its own and not the fallback.
        EXPECT_STRNE(formats::write::status_text(c.status), "unknown");
    }
    VectorOutput out;
    EXPECT_EQ(formats::write::write_icon(FileType::ICON, nullptr, 0, &out), Status::NO_IMAGES);
    // The 2x2 icon fits under this limit: 62 bytes of headers, 16 of pixels and 2 mask rows of 4
    // bytes make 86.
    out.failAfter = 100;
    const Image im = image_of(px, 2, 2);
    EXPECT_EQ(formats::write::write_icon(FileType::ICON, &im, 1, &out), Status::OK);
    const Image big = image_of(picture(64, 64, 3, false), 64, 64);
    EXPECT_EQ(formats::write::write_icon(FileType::ICON, &big, 1, &out), Status::OUTPUT_FAILED);
}

// The top-level chunks of a RIFF file: id and offset of each, walking by
// the padded sizes; false when a chunk does not start at an even offset
// or runs past the end.
struct TopChunk {
    std::string id;
    size_t offset;
    // The size as stored in the chunk's header: without the 8 header bytes and without the padding
    // byte.
    uint32_t size;
};
// Problems are recorded as test failures and do not stop the walk; the list is returned either
// way. The range must begin at a chunk header, so the caller skips the headers of the file or list
// around it.
std::vector<TopChunk> chunks_of(const Bytes& file, size_t from, size_t end) {
    std::vector<TopChunk> all;
    while (from + 8 <= end) {
        uint32_t size;
        std::memcpy(&size, &file[from + 4], 4);
        all.push_back({std::string(file.begin() + from, file.begin() + from + 4), from, size});
        EXPECT_EQ(from % 2, 0u);
        // An odd size is followed by one padding byte that the size does not count: a chunk of 5
        // bytes at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
        from += 8 + size + (size & 1);
    }
    // Stopping short means stray bytes after the last chunk; going past means its size is larger
    // than the room left.
    EXPECT_EQ(from, end);
    return all;
}
// Ids keep all four characters, so the sequence chunk shows up as "seq " with its space in the
// expected strings.
std::string ids(const std::vector<TopChunk>& c) {
    std::string s;
    for (const TopChunk& t : c) s += (s.empty() ? "" : ",") + t.id;
    return s;
}

struct AniCase {
    const char* what;
    std::vector<uint32_t> sequence;  // empty: frames in order
    std::vector<uint32_t> jiffies;   // per step
    std::string chunks;              // top-level chunks written
    uint32_t storedFrames;
};

TEST(WriteAnimation, ChunksTimingAndOrderAsNeeded) {
    // Three frames; the third a PNG stream of odd length (its chunk padded).
    const Bytes f0 = picture(16, 16, 5, true), f1 = picture(16, 16, 6, false);
    pngkit::Picture p = pngkit::sample_picture(pngkit::RGBA, 8, 0, 16, 16, false);
    Bytes png = pngkit::write_png(p);
    // An odd length makes the padding byte necessary; without it the chunk walk below would not
    // exercise it for the PNG frame.
    if (png.size() % 2 == 0) png.push_back(0);  // the PNG ends at its IEND; a trailing byte is ignored
    std::vector<uint32_t> pngPixels;
    std::string error;
    ASSERT_TRUE(pngkit::libpng_decode(png, &pngPixels, &error)) << error;
    Image images[3] = {image_of(f0, 16, 16), image_of(f1, 16, 16), {}};
    images[2].width = images[2].height = 16;
    images[2].png = true;
    images[2].pngData = png.data();
    images[2].pngSize = u32(png.size());
    // Hot spots are set on every image, although only the first frame's is read back at the end.
    for (Image& im : images) im.hotspotX = 3, im.hotspotY = 4;
    const formats::write::Frame frames[3] = {{&images[0], 1}, {&images[1], 1}, {&images[2], 1}};
    // Indexed by the frame as given to the writer, which is not always the index at which it is
    // stored.
    const std::vector<uint32_t> framePixels[3] = {words(f0), words(f1), pngPixels};

    // Rates are written only when the times differ, and a sequence only when it can be kept. In
    // {2, 0, 2} with {3, 6, 9}, frame 2 lasts 3 at step 0 while the time at index 2 is 9, so the
    // two readings disagree: the frames are stored once per step, as 2, 0, 2, with no sequence.
    const AniCase cases[] = {
        {"same times, in order", {}, {6, 6, 6}, "anih,LIST", 3},
        {"times differ", {}, {3, 6, 12}, "anih,rate,LIST", 3},
        {"a sequence", {0, 1, 2, 1}, {6, 6, 6, 6}, "anih,seq ,LIST", 3},
        {"sequence and times", {2, 0, 2}, {3, 6, 9}, "anih,rate,LIST", 3},
        // Each step's time is also the time at its frame's index: both
        // readings of the rates agree, and each frame is stored once.
        {"sequence and times that agree", {0, 1, 0, 1}, {3, 6, 3, 6}, "anih,rate,seq ,LIST", 3},
    };
    for (const AniCase& c : cases) {
        SCOPED_TRACE(c.what);
        formats::write::Animation a;
        a.frames = frames;
        a.frameCount = 3;
        // Without a sequence the step count is left at its default, and there is one time for each
        // frame.
        if (!c.sequence.empty()) {
            a.sequence = c.sequence.data();
            a.stepCount = u32(c.sequence.size());
        }
        a.jiffies = c.jiffies.data();
        VectorOutput out;
        ASSERT_EQ(formats::write::write_animation(a, &out), Status::OK);
        const Bytes& file = out.bytes;
        uint32_t riff;
        std::memcpy(&riff, &file[4], 4);
        // The RIFF size leaves out the file's first 8 bytes, the id and the size itself.
        EXPECT_EQ(riff + 8, file.size());
        // Chunks begin at 12, after the RIFF id, the size and the form type.
        const std::vector<TopChunk> top = chunks_of(file, 12, file.size());
        EXPECT_EQ(ids(top), c.chunks);
        // The frame list is the last chunk, so its icons run to the end of the file; 12 skips the
        // list's id, size and type.
        const std::vector<TopChunk> icons = chunks_of(file, top.back().offset + 12, file.size());
        EXPECT_EQ(icons.size(), c.storedFrames);

        formats::MemorySource source(file.data(), file.size());
        formats::Description d;
        ASSERT_TRUE(formats::describe(&source, &d).ok());
        EXPECT_EQ(d.sequenced, c.chunks.find("seq ") != std::string::npos);
        ASSERT_EQ(d.steps.count, c.jiffies.size());
        kit::VectorSink sink = decoded(file);
        for (uint32_t s = 0; s < d.steps.count; ++s) {
            // The frame the caller asked for at this step. It is compared by pixels with the frame
            // the file names for the step, so the check holds both when frames are shared through
            // a sequence and when they are repeated in step order.
            const uint32_t frame = c.sequence.empty() ? s : c.sequence[s];
            EXPECT_EQ(d.steps.data[s].delayMs, formats::delay_ms(c.jiffies[s])) << "step " << s;
            // Each frame holds one image, so a stored frame's number is also its index among the
            // decoded images. The bound is asserted before the index is used.
            ASSERT_LT(d.steps.data[s].frame, sink.images.size());
            EXPECT_EQ(sink.images[d.steps.data[s].frame].pixels, framePixels[frame]) << "step " << s;
        }
        ASSERT_GT(d.frameImages.count, 0u);
        EXPECT_EQ(d.frameImages.data[0].hotspotX, 3);
        EXPECT_EQ(d.frameImages.data[0].hotspotY, 4);
    }
}

// Every chunk in the order readers in the wild expect: the header first,
// then the texts, the rates, the sequence and the frames.
TEST(WriteAnimation, TitleAndAuthorInTheInfoListAfterTheHeader) {
    const Bytes px0 = picture(8, 8, 2, false), px1 = picture(8, 8, 3, false);
    const Image im[2] = {image_of(px0, 8, 8), image_of(px1, 8, 8)};
    const formats::write::Frame frames[2] = {{&im[0], 1}, {&im[1], 1}};
    // Steps that show the same frame have the same time, and that time also stands at the frame's
    // own index, so the sequence is kept and two frames serve four steps.
    const std::vector<uint32_t> sequence = {0, 1, 0, 1}, jiffies = {3, 6, 3, 6};
    const struct {
        std::string title, author;  // Windows-1252, odd and even lengths
        bool sequenced;
        const char* chunks;
    } cases[] = {
        {"Caf\xE9", "Ann", false, "anih,LIST,LIST"},
        {"Caf\xE9", "", true, "anih,LIST,rate,seq ,LIST"},
        {"", "Ann", true, "anih,LIST,rate,seq ,LIST"},
        {"Spin", "Ann Example", true, "anih,LIST,rate,seq ,LIST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunks + (" " + c.title + "/" + c.author));
        formats::write::Animation a;
        a.frames = frames;
        a.frameCount = c.sequenced ? 2 : 1;
        if (c.sequenced) {
            a.sequence = sequence.data();
            a.stepCount = u32(sequence.size());
        }
        // The case without a sequence has one frame and needs a single time: the second element,
        // 6.
        a.jiffies = c.sequenced ? jiffies.data() : &jiffies[1];
        // Titles are passed as a pointer and a length, with no terminator counted. An empty one
        // has length 0, and with both empty no info list would be among the expected chunks of any
        // case here.
        a.title = reinterpret_cast<const u8*>(c.title.data());
        a.titleSize = u32(c.title.size());
        a.author = reinterpret_cast<const u8*>(c.author.data());
        a.authorSize = u32(c.author.size());
        VectorOutput out;
        ASSERT_EQ(formats::write::write_animation(a, &out), Status::OK);
        EXPECT_EQ(ids(chunks_of(out.bytes, 12, out.bytes.size())), c.chunks);
        formats::MemorySource source(out.bytes.data(), out.bytes.size());
        formats::Description d;
        ASSERT_TRUE(formats::describe(&source, &d).ok());
        // The count may take in a terminating zero, so the text is cut at the first one. With a
        // count of 0 the data pointer is not touched.
        auto text = [](const gen::string& t) { return t.count == 0 ? std::string() : std::string(t.data, strnlen(t.data, t.count)); };
        EXPECT_EQ(text(d.title), c.title);
        EXPECT_EQ(text(d.author), c.author);
        ASSERT_EQ(d.steps.count, c.sequenced ? 4u : 1u);
        // A jiffy is a sixtieth of a second: 3 of them are 50 ms and 6 are 100 ms.
        EXPECT_EQ(d.steps.data[0].delayMs, c.sequenced ? 50 : 100);
        EXPECT_EQ(decoded(out.bytes).images.size(), c.sequenced ? 2u : 1u);  // the frames, each once
    }
}

TEST(WriteAnimation, Refusals) {
    const Bytes px = picture(8, 8, 2, false);
    Image im = image_of(px, 8, 8);
    // The frame points at im, so the hot spot changed further down is seen without building the
    // frame again.
    const formats::write::Frame frame = {&im, 1};
    const uint32_t jiffies[2] = {1, 0}, sequence[2] = {0, 1};
    formats::write::Animation a;
    a.frames = &frame;
    a.frameCount = 1;
    a.jiffies = jiffies;
    VectorOutput out;
    a.sequence = sequence;
    a.stepCount = 2;
    // Step 1 names frame 1 of a single frame. The second time is also 0, so this fixes which of
    // the two faults is reported first.
    EXPECT_EQ(formats::write::write_animation(a, &out), Status::SEQUENCE_OUTSIDE);
    a.stepCount = 1;
    // One step is left and its time is now the 0, while its sequence entry, frame 0, is valid.
    a.jiffies = jiffies + 1;
    EXPECT_EQ(formats::write::write_animation(a, &out), Status::ZERO_DELAY);
    a.jiffies = jiffies;
    // The image is 8 wide, so column 8 is the first one outside it. The valid time was put back
    // just before, leaving this as the only cause.
    im.hotspotX = 8;
    EXPECT_EQ(formats::write::write_animation(a, &out), Status::HOTSPOT_OUTSIDE);
    // The hot spot is still outside, yet the missing frames are what must be reported.
    a.frameCount = 0;
    EXPECT_EQ(formats::write::write_animation(a, &out), Status::NO_IMAGES);
    // All four refusals shared this output, so one check covers them.
    EXPECT_TRUE(out.bytes.empty());

    EXPECT_EQ(formats::write::jiffies_of_ms(50), 3u);
    EXPECT_EQ(formats::write::jiffies_of_ms(100), 6u);
    // 1 ms is 0.06 of a jiffy and would round to 0, a delay the writer refuses, so the result is
    // held at 1 or more here.
    EXPECT_EQ(formats::write::jiffies_of_ms(1), 1u);
    EXPECT_EQ(formats::write::jiffies_of_ms(25), 2u);  // 1.5 rounds up
}

}  // namespace
