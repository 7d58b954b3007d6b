// thumbnail: the best image for the size asked, scaled down to fit, as a
// file manager's thumbnailer calls it; and the scaling itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/reason.h"
#include "tests/fixtures/audit.h"
#include "tools/tests/cli_kit.h"
#include "tools/tests/image_readers.h"
#include "tools/tamb/writing/scale.h"

namespace {

using namespace clitest;

// Blue is the lowest byte and alpha the highest, so opaque blue is 0xFF0000FF. bytes_of writes the
// lowest byte first, which gives B, G, R, A on a machine of either byte order.
uint32_t bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

std::vector<uint8_t> bytes_of(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> out;
    for (uint32_t p : pixels)
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(p >> (8 * k)));
    return out;
}

TEST(Scale, AveragesTheAreaEachPixelCoversWeightedByAlpha) {
    const uint32_t blue = bgra(255, 0, 0, 255), clearRed = bgra(0, 0, 255, 0), grey = bgra(100, 100, 100, 255);
    // Colours are weighted by alpha. Two opaque blue and two clear red pixels give alpha 510 / 4 =
    // 127.5, rounded to 128, and pure blue. From three pixels to two, each result covers one and a
    // half: blue (255 + 50) / 1.5 is 203, and green and red 50 / 1.5 are 33.
    struct Case {
        const char* what;
        uint32_t width, height, size;
        std::vector<uint32_t> in;
        // The longer side is brought to the size asked and the other follows, but never below one
        // pixel: 8 x 1 fitted to 2 would be a quarter of a pixel high and is kept at 1.
        uint32_t outWidth, outHeight;
        std::vector<uint32_t> out;
    } cases[] = {
        {"fits already: copied", 2, 1, 2, {blue, grey}, 2, 1, {blue, grey}},
        {"transparent pixels lend no colour", 2, 2, 1, {blue, clearRed, clearRed, blue}, 1, 1, {bgra(255, 0, 0, 128)}},
        {"halves", 4, 2, 2, {blue, blue, grey, grey, blue, blue, grey, grey}, 2, 1, {blue, grey}},
        {"a third of a pixel each way", 3, 1, 2, {blue, grey, grey}, 2, 1,
         {bgra(203, 33, 33, 255), bgra(100, 100, 100, 255)}},
        {"proportions kept, one pixel at least", 8, 1, 2, std::vector<uint32_t>(8, grey), 2, 1, {grey, grey}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> in = bytes_of(c.in);
        tamb::Picture p = tamb::fit_within(in.data(), c.width, c.height, c.size);
        EXPECT_EQ(p.width, c.outWidth);
        EXPECT_EQ(p.height, c.outHeight);
        EXPECT_EQ(p.bgra, bytes_of(c.out));
    }
}

TEST(Thumbnail, TheBestImageAtMostSizeBySize) {
    TempDir dir;
    // The third image is wide, not square. Asked for 200, its height of 128 is too small, so it is
    // taken only as the largest there is and becomes 200 x 100.
    const Bytes icon = kit::build_icon({kit::pattern_image(16, 16, 8, 1), kit::pattern_image(32, 32, 32, 2),
                                        kit::pattern_image(256, 128, 32, 3)});
    const std::string iconFile = dir.write("app.ico", icon);
    const std::string aniFile = dir.write("busy.ani", sequenced_ani());
    struct Case {
        std::string input;
        uint32_t size;
        uint32_t width, height;
        bool exact;  // the image as decoded, not scaled
    } cases[] = {
        {iconFile, 32, 32, 32, true},
        {iconFile, 20, 20, 20, false},  // the smallest at least 20 each way, scaled down
        {iconFile, 8, 8, 8, false},
        {iconFile, 200, 200, 100, false},  // none is 200 each way: the largest, proportions kept
        {"file://" + iconFile, 32, 32, 32, true},  // as desktops pass %u
        {aniFile, 24, 24, 24, true},    // the first step
        {aniFile, 12, 12, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " " + std::to_string(c.size));
        const std::string out = dir.path("thumb.png");
        Outcome run = run_tamb({"thumbnail", "-s", std::to_string(c.size), c.input, out});
        EXPECT_EQ(run.status, 0) << run.err;
        // A thumbnail that succeeds prints nothing on either stream.
        EXPECT_EQ(run.out + run.err, "");
        Png png = read_png(out);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        EXPECT_EQ(png.colorType, 6);
        if (c.exact) {
            const Bytes input = c.input == aniFile ? sequenced_ani() : icon;
            const Decoded want = decode(input, c.size);
            EXPECT_TRUE(png.bytes == rgba_of(want.pages[0].bgra));
        }
    }
}

TEST(Thumbnail, FailuresSayWhichFile) {
    TempDir dir;
    const std::string icon = dir.write("app.ico", depths_icon());
    const std::string none = dir.write("none.ico", kit::build_icon(std::vector<kit::Image>{}));
    const std::string missing = dir.path("missing.ico");
    const std::string unwritable = dir.path("no/such/folder/t.png");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{missing, dir.path("t.png")}, missing + ": MISS: the file cannot be opened for reading: No such file or directory"},
        {{none, dir.path("t.png")}, none + ": NSUP: " + std::string(formats::reason_words(formats::Reason::NO_IMAGES))},
        {{icon, unwritable}, unwritable + ": cannot write: No such file or directory"},
    };
    // A best image that fails gives way to the next best; only when none
    // decodes is the first failure told.
    kit::Image cut = kit::pattern_image(32, 32, 24, 3);
    cut.keepBytes = 60;  // the header whole, the bitmap not
    // For size 32 the cut image is the better match, but the 60 bytes kept are a 40-byte header
    // and 20 bytes of pixels, less than one 96-byte row. The whole 16-pixel image takes its place
    // and is not enlarged.
    const std::string broken = dir.write("broken.ico", kit::build_icon({kit::pattern_image(16, 16, 8, 1), cut}));
    const std::string onlyBroken = dir.write("only-broken.ico", kit::build_icon({cut}));
    Outcome next = run_tamb({"thumbnail", "-s", "32", broken, dir.path("next.png")});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(read_png(dir.path("next.png")).width, 16u);
    next = run_tamb({"thumbnail", "-s", "32", onlyBroken, dir.path("none.png")});
    EXPECT_EQ(next.status, 1);
    EXPECT_EQ(next.err, onlyBroken + ": BADI: image 0: " +
                            std::string(formats::reason_words(formats::Reason::TRUNCATED_BITMAP)) + "\n");
    // The loop at the end compares the whole folder's listing, so these files must be gone before
    // it runs.
    std::filesystem::remove(broken);
    std::filesystem::remove(onlyBroken);
    std::filesystem::remove(dir.path("next.png"));

    // An output that names the input is a wrong command line: nothing written.
    Outcome same = run_tamb({"thumbnail", "-s", "32", icon, dir.path("sub/../app.ico")});
    // The output path is spelled differently from the input but leads to the same file, so
    // comparing the two strings would not be enough. Status 2 marks a wrong command line, while a
    // file that fails gives 1.
    EXPECT_EQ(same.status, 2);
    EXPECT_EQ(same.errLines().size(), 1u);
    std::ifstream kept(icon, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(kept), {}), depths_icon());
    // "-" writes the PNG to standard output.
    Outcome piped = run_tamb({"thumbnail", "-s", "16", icon, "-"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    // The eight bytes are the PNG signature. It holds no zero byte, so comparing with a plain
    // string literal covers all of it.
    EXPECT_EQ(piped.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"thumbnail", "-s", "32"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome run = run_tamb(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err + "\n");
        // After each failure the two inputs alone remain, so neither a partly written thumbnail
        // nor a temporary file may stay behind.
        EXPECT_EQ(dir.list(""), (std::set<std::string>{"app.ico", "none.ico"}));
    }
}

}  // namespace

// The files that once took minutes or gigabytes: each answers through the
// library's one choice and one budget, and a size past the limits is never
// what is shown.
TEST(ThumbnailAudit, EveryAuditFileAnswersWithinItsBudget) {
    struct Case {
        const char* name;
        Bytes file;
        int wantStatus;
        std::string wantWords;  // in the failure line, when it fails
        uint32_t wantEdge;      // of the thumbnail, when it succeeds
    };
    const std::vector<Case> cases = {
        {"empty blocks", kit::shared_empty_blocks_icon(), 1, formats::reason_words(formats::Reason::OVER_BUDGET), 0},
        {"bad Adler-32", kit::shared_bad_adler_icon(), 1, formats::reason_words(formats::Reason::ZLIB_BAD_ADLER), 0},
        {"claims 16385", kit::claims_past_limits_icon(16385, 16385), 0, "", 8},
        {"claims 65536", kit::claims_past_limits_icon(65536, 65536), 0, "", 8},
        {"claims 268435488 x 32", kit::claims_past_limits_icon(268435488, 32), 0, "", 8},
        {"frame without images", kit::frame_without_images_ani(), 0, "", 16},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Icons and animated cursors are all written under the name "in", without an extension, so
        // their kind has to be found from their content.
        const std::string in = dir.write("in", c.file), out = dir.path("out.png");
        // Without this, the PNG of an earlier case could be read as the result of a later one that
        // wrote nothing.
        std::filesystem::remove(out);
        const Outcome run = run_tamb({"thumbnail", "-s", "128", in, out});
        EXPECT_EQ(run.status, c.wantStatus) << run.err;
        if (c.wantStatus != 0) {
            // The line also names the file and the place, so the reason's words are looked for
            // inside it.
            EXPECT_NE(run.err.find(c.wantWords), std::string::npos) << run.err;
            continue;
        }
        const Png png = read_png(out);
        EXPECT_TRUE(png.ok);
        // An edge of 8 or 16 for a size of 128 shows two things: the image past the limits was
        // passed over for a small one, and that one was not enlarged.
        EXPECT_EQ(png.width, c.wantEdge);
        EXPECT_EQ(png.height, c.wantEdge);
    }
}
