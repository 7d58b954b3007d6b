// list: every image of an icon or cursor, every frame and step of an
// animated cursor, as text and as JSON, and what it says of files it
// cannot read.
#include <gtest/gtest.h>

#include "formats/reason.h"
#include "tests/kit/png_oracle.h"
#include "tools/tests/cli_kit.h"

namespace {

using namespace clitest;
using formats::Reason;
using formats::reason_words;

// An INFO text as files hold it: NUL-terminated, padded to an even size.
Bytes info_text(const std::string& s) {
    // The NUL is added before the size is tested, so it counts towards the padding: "Busy" is 4
    // bytes, 5 with its NUL, 6 once padded, while "Someone" comes to 8 and gets no second zero.
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    if (b.size() % 2 != 0) b.push_back(0);
    return b;
}

// A cursor whose two images have their hot spots at (3,4) and (0,15).
Bytes hotspot_cursor() {
    // In a cursor file (type 2) the directory entry's planes and bit count fields hold the hot
    // spot's x and y. The first picture has 32 bits but its field says 4, so a listing that took
    // the depth from the entry would be caught.
    kit::Image a = kit::pattern_image(32, 32, 32, 1), b = kit::pattern_image(16, 16, 1, 2);
    a.wPlanes = 3;
    a.wBitCount = 4;
    // An x of zero is still a hot spot and must be listed, and 15 is the last row of a 16 pixel
    // high image.
    b.wPlanes = 0;
    b.wBitCount = 15;
    return kit::build_icon({a, b}, 2);
}

// Two frames (the second a cursor frame), three steps, a title and an author.
Bytes titled_ani(const std::string& title) {
    kit::Image pointer = kit::pattern_image(24, 24, 8, 5);
    pointer.wPlanes = 7;
    pointer.wBitCount = 9;
    const Bytes info = kit::list("INFO", kit::concat({kit::chunk("INAM", info_text(title)),
                                                      kit::chunk("IART", info_text("Someone"))}));
    // The sequence 1, 0, 1 and the rates 12, 30, 3 are chosen so that the two ways of reading
    // rates differ. By frame, the steps last 30, 12 and 30 jiffies, or 500, 200 and 500 ms at 60 a
    // second; by step they would last 200, 500 and 50 ms. The third rate has no frame to go with.
    return kit::riff({info, kit::anih(2, 3, 0, 0, 0, 6), kit::chunk("seq ", kit::u32s({1, 0, 1})),
                      kit::chunk("rate", kit::u32s({12, 30, 3})),
                      kit::frame_list({kit::build_icon({kit::pattern_image(32, 32, 4, 4), kit::pattern_image(16, 16, 4, 6)}),
                                       kit::build_icon({pointer}, 2)})});
}

// Taken from the kit's own encoding of the picture, so that the expected sizes follow the pictures
// if these change.
std::string bytes_of(const kit::Image& image) { return std::to_string(kit::image_data(image).size()); }

TEST(List, OneLinePerImageFrameAndStep) {
    TempDir dir;
    const Bytes png = pngkit::write_png(pngkit::sample_picture(pngkit::RGBA, 8, 0, 40, 30, false));
    const kit::Image small = kit::pattern_image(16, 16, 8, 1), shrunk = kit::png_image(png, 40, 30);
    const std::string icon = dir.write("app.ico", kit::build_icon({small, shrunk}));
    const std::string cursor = dir.write("arrow.cur", hotspot_cursor());
    const std::string ani = dir.write("busy.ani", titled_ani("Busy"));
    // The picture of titled_ani's second frame, made again for its size. Its hot spot is left
    // unset because that belongs to the directory entry, not to the image data counted here.
    kit::Image pointer = kit::pattern_image(24, 24, 8, 5);

    Outcome run = run_tamb({"list", icon, cursor, ani});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The whole output is compared, so an extra line, a missing one or files out of argument order
    // fail too. Colours are expected only up to 8 bits, and a hot spot only for images from cursor
    // files.
    EXPECT_EQ(run.outLines(), (std::vector<std::string>{
                                  icon + ": ICO, 2 images",
                                  icon + ": image 0: 16x16, 8 bits, bmp, " + bytes_of(small) + " bytes, 256 colours",
                                  icon + ": image 1: 40x30, 32 bits, png, " + std::to_string(png.size()) + " bytes",
                                  cursor + ": CUR, 2 images",
                                  cursor + ": image 0: 32x32, 32 bits, bmp, " +
                                      bytes_of(kit::pattern_image(32, 32, 32, 1)) + " bytes, hotspot 3,4",
                                  cursor + ": image 1: 16x16, 1 bit, bmp, " +
                                      bytes_of(kit::pattern_image(16, 16, 1, 2)) + " bytes, 2 colours, hotspot 0,15",
                                  // Every image of every frame, under its frame.
                                  ani + ": ANI, 2 frames (3 images), 3 steps",
                                  ani + ": frame 0: image 0: 32x32, 4 bits, bmp, " +
                                      bytes_of(kit::pattern_image(32, 32, 4, 4)) + " bytes, 16 colours",
                                  ani + ": frame 0: image 1: 16x16, 4 bits, bmp, " +
                                      bytes_of(kit::pattern_image(16, 16, 4, 6)) + " bytes, 16 colours",
                                  ani + ": frame 1: image 0: 24x24, 8 bits, bmp, " + bytes_of(pointer) +
                                      " bytes, 256 colours, hotspot 7,9",
                                  ani + ": step 0: frame 1, 500 ms",  // rates belong to frames: 30 jiffies
                                  ani + ": step 1: frame 0, 200 ms",
                                  ani + ": step 2: frame 1, 500 ms",
                                  ani + ": title: Busy",
                                  ani + ": author: Someone",
                              }));
}

TEST(List, JsonHasTheKeysThatApply) {
    TempDir dir;
    const std::string icon = dir.write("app.ico", depths_icon());
    const std::string cursor = dir.write("arrow.cur", hotspot_cursor());
    const std::string ani = dir.write("busy.ani", titled_ani("Busy"));
    const std::string plain = dir.write("plain.ani", sequenced_ani());  // no title, no author

    Outcome run = run_tamb({"list", "--json", icon, cursor, ani, plain});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<JsonObject> files = json_lines(run.out);
    ASSERT_EQ(files.size(), 4u);

    // Comparing the key list checks both the order and that no other key, such as a title, is
    // there.
    EXPECT_EQ(files[0].keys, (std::vector<std::string>{"file", "format", "images"}));
    EXPECT_EQ(files[0].str("format"), "ICO");
    // The depths in the order depths_icon stores its images, so the index in the loop picks the
    // expected value.
    const int depths[] = {1, 4, 8, 16, 24, 32};
    ASSERT_EQ(files[0].at("images").size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const Json& image = files[0].at("images")[i];
        EXPECT_EQ(image.at("index"), i);
        EXPECT_EQ(image.at("bitsPerPixel"), depths[i]);
        EXPECT_EQ(image.at("encoding"), "bmp");
        EXPECT_GT(image.at("bytes").get<int>(), 0);
        EXPECT_FALSE(image.contains("hotspot"));
    }
    EXPECT_EQ(files[0].at("images")[0].at("width"), 13);
    EXPECT_EQ(files[0].at("images")[0].at("height"), 7);

    EXPECT_EQ(files[1].str("format"), "CUR");
    // An ordered_json compares its members in order, so x has to be written before y as well.
    EXPECT_EQ(files[1].at("images")[0].at("hotspot"), (Json{{"x", 3}, {"y", 4}}));
    EXPECT_EQ(files[1].at("images")[1].at("hotspot"), (Json{{"x", 0}, {"y", 15}}));

    EXPECT_EQ(files[2].keys, (std::vector<std::string>{"file", "format", "frames", "steps", "title", "author"}));
    EXPECT_EQ(files[2].str("format"), "ANI");
    EXPECT_EQ(files[2].at("frames").size(), 2u);
    EXPECT_EQ(files[2].at("frames")[0].at("images").size(), 2u);
    EXPECT_EQ(files[2].at("frames")[0].at("images")[1].at("width"), 16);
    // Frame 0 is an icon inside the animation and frame 1 a cursor; the hot spot depends on the
    // frame's own type, not on the file being an ANI.
    EXPECT_FALSE(files[2].at("frames")[0].at("images")[0].contains("hotspot"));
    EXPECT_EQ(files[2].at("frames")[1].at("images")[0].at("hotspot"), (Json{{"x", 7}, {"y", 9}}));
    EXPECT_EQ(files[2].at("frames")[1].at("images")[0].at("paletteSize"), 256);
    EXPECT_EQ(files[2].at("steps"), (Json::parse(R"([{"frame":1,"delayMs":500},{"frame":0,"delayMs":200},
                                                      {"frame":1,"delayMs":500}])")));
    EXPECT_EQ(files[2].str("title"), "Busy");
    EXPECT_EQ(files[2].str("author"), "Someone");

    // Without an INFO list the title and author keys are left out, not written as null or empty.
    EXPECT_EQ(files[3].keys, (std::vector<std::string>{"file", "format", "frames", "steps"}));
    EXPECT_EQ(files[3].at("steps").size(), 5u);
}

TEST(List, WhatCannotBeReadIsAFailureWithItsReason) {
    TempDir dir;
    // Only the second entry is broken: its offset lies far beyond the end of the file, while the
    // first image stays readable.
    kit::IconFile pastEnd;
    pastEnd.images = {kit::pattern_image(16, 16, 8, 1), kit::pattern_image(16, 16, 8, 2)};
    pastEnd.offsets = {std::nullopt, 99999};
    const std::string text = dir.write("notes.ico", Bytes(20, 'z'));
    const std::string partly = dir.write("partly.ico", kit::build_icon(pastEnd));
    // The vector's type is spelled out because build_icon also takes an IconFile, and bare braces
    // could stand for either.
    const std::string none = dir.write("none.ico", kit::build_icon(std::vector<kit::Image>{}));
    const std::string good = dir.write("good.cur", cursor_file());
    // A title whose bytes would drive a terminal.
    const std::string escapes = dir.write("escapes.ani", titled_ani("a\x1b[2Jb"));

    // The good files come after the bad ones, which shows that a failure does not stop the run,
    // though one is enough for status 1.
    Outcome run = run_tamb({"list", text, partly, none, good, escapes});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errLines(), (std::vector<std::string>{
                                  text + ": NSUP: " + reason_words(Reason::NOT_ANIMATED_CURSOR),
                                  partly + ": BADI: image 1: " + reason_words(Reason::OFFSET_PAST_END),
                                  none + ": NSUP: " + reason_words(Reason::NO_IMAGES),
                              }));
    // A file that fails in part still has its heading on standard output, and the count there
    // includes the entry that could not be read.
    const std::vector<std::string> out = run.outLines();
    EXPECT_NE(std::find(out.begin(), out.end(), partly + ": ICO, 2 images"), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), none + ": ICO, 0 images"), out.end());
    // The escape byte comes out as the four characters \x1B, and the next check makes sure no raw
    // one is left anywhere in the output.
    EXPECT_NE(std::find(out.begin(), out.end(), escapes + ": title: a\\x1B[2Jb"), out.end());
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);

    // JSON: the unreadable file as a failure, the unreadable entry with its error.
    run = run_tamb({"list", "--json", text, partly, escapes});
    // The unreadable file has an object on standard output too, so there is one line for each
    // argument.
    std::vector<JsonObject> lines = json_lines(run.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].keys, (std::vector<std::string>{"file", "result", "error"}));
    EXPECT_EQ(lines[0].str("result"), "NSUP");
    EXPECT_EQ(lines[0].str("error"), reason_words(Reason::NOT_ANIMATED_CURSOR));
    // The broken entry keeps its place in the array, with its index and error and none of the size
    // or depth keys.
    EXPECT_EQ(lines[1].at("images")[1], (Json{{"index", 1}, {"error", reason_words(Reason::OFFSET_PAST_END)}}));
    EXPECT_EQ(lines[2].str("title"), "a\x1b[2Jb");  // JSON escapes it itself

    // One image, one line: a file whose only image cannot be read, with or
    // without -v (its entry's fault is also the file's verdict).
    kit::IconFile lone;
    lone.images = {kit::pattern_image(16, 16, 8, 1)};
    // With no readable image left, the entry's fault and the file's verdict are the same, and
    // comparing the full error output catches a second line saying it again.
    lone.offsets = {99999};
    const std::string only = dir.write("only.ico", kit::build_icon(lone));
    for (const char* verbose : {"-q", "-v"}) {
        SCOPED_TRACE(verbose);
        run = run_tamb({"list", verbose, only});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errLines(), std::vector<std::string>{only + ": BADI: image 0: " + reason_words(Reason::OFFSET_PAST_END)});
    }
}

}  // namespace

namespace {

// A file that holds fewer frames than its header declares: info gives the
// exports' count (the header's), list names both, extract's animation
// line counts the steps it shows.
TEST(List, AnAnimationCutShortNamesWhatItsHeaderDeclares) {
    TempDir dir;
    // The header declares 18 frames and 18 steps at 6 jiffies each, but the list holds only two
    // frames.
    const std::string ani =
        dir.write("cut.ani", kit::riff({kit::anih(18, 18, 0, 0, 0, 6), kit::frame_list({frame(16, 1), frame(16, 2)})}));
    Outcome run = run_tamb({"list", ani});
    // A shortfall of frames is told in the heading and is not a failure.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.outLines().at(0), ani + ": ANI, 2 frames (2 images), 2 steps (the header declares 18 frames)");
    run = run_tamb({"info", "--format", "%n\n", ani});
    EXPECT_EQ(run.out, "18\n");
    run = run_tamb({"extract", "-o", dir.path("out"), ani});
    // Two steps of 6 jiffies are 100 ms each, so 200 ms; counting the 18 declared steps would give
    // 1800 ms.
    EXPECT_EQ(run.outLines().back(), ani + ": 2 steps, 200 ms -> " + dir.path("out/cut.ani.webp"));
}

}  // namespace
