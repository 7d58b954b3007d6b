// tamb create: icons, cursors and animated cursors written from PNG files
// and other icon files, read back by the library (pixels, hot spots, delays
// exact), and every refusal with its message, its status and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "formats/write/ani_writer.h"
#include "tests/fixtures/audit.h"
#include "tests/kit/corpus.h"
#include "tests/kit/png_oracle.h"
#include "tools/tests/image_readers.h"
#include "tools/tamb/writing/scale.h"
#include "tools/tests/write_kit.h"

namespace {

using namespace clitest;

Bytes read(const std::string& path) { return kit::read_all(path); }

// Puts the subcommand in front, so a test's list holds only what follows "create" on the command
// line. Tests that need another command, or limits on the process, call run_tamb or run_program
// themselves.
Outcome create(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"create"};
    all.insert(all.end(), args.begin(), args.end());
    return run_tamb(all);
}

// The three sizes take different paths: 16 x 16 is the plain case, 33 x 20 is not square and needs
// padded mask rows (33 bits take 8 bytes, as rows end on 4-byte bounds), and 256 x 256 is the one
// stored as PNG when no option says otherwise.
TEST(Create, IconOfOneImagePerInputStoredBySize) {
    TempDir dir;
    const Pixels a = sample_pixels(16, 16, 1), b = sample_pixels(33, 20, 2), c = sample_pixels(256, 256, 3);
    const Outcome o = create({"-o", dir.path("app.ico"), dir.write("a.png", png_of(a)), dir.write("b.png", png_of(b)),
                              dir.write("c.png", png_of(c))});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    const Bytes file = read(dir.path("app.ico"));
    const Written w = describe_file(file);
    EXPECT_EQ(w.format, "ICO");
    ASSERT_EQ(w.images.size(), 3u);
    // In the order of the arguments, which the output must keep: image i of the file is compared
    // with input i.
    const Pixels* inputs[3] = {&a, &b, &c};
    const Decoded d = decode(file);
    ASSERT_EQ(d.pages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(w.images[i].width, inputs[i]->width);
        EXPECT_EQ(w.images[i].height, inputs[i]->height);
        EXPECT_EQ(w.images[i].bits, 32u);
        EXPECT_EQ(w.images[i].png, i == 2) << "only the 256-pixel image is a PNG stream";
        EXPECT_EQ(d.pages[i].bgra, inputs[i]->bgra) << "image " << i;
    }
}

// A hot spot is given in the input's pixels and scaled with each size, rounding down. For x = 100
// in a picture 512 wide, a width of 16 gives 1600 / 512 = 3, a width of 48 gives 4800 / 512 = 9,
// and a width of 256 gives exactly 50.
TEST(Create, SizesAreTheScalersOwnAndHotSpotsScale) {
    TempDir dir;
    const Pixels big = sample_pixels(512, 384, 4);
    const std::string in = dir.write("big.png", png_of(big));
    const Outcome o = create({"-o", dir.path("arrow.cur"), "--sizes", "16,48,256", "--hotspot", "100,200", in});
    ASSERT_EQ(o.status, 0) << o.err;
    const Bytes file = read(dir.path("arrow.cur"));
    const Written w = describe_file(file);
    EXPECT_EQ(w.format, "CUR");
    const Decoded d = decode(file);
    ASSERT_EQ(d.pages.size(), 3u);
    const uint32_t sizes[3] = {16, 48, 256};
    for (size_t i = 0; i < 3; ++i) {
        // The expected pixels come from the scaler itself, called directly. This proves that
        // create stores its result unchanged and in the order of --sizes; a change to the scaler
        // moves both sides, so its quality has to be tested elsewhere.
        const tamb::Picture expected = tamb::fit_within(big.bgra.data(), big.width, big.height, sizes[i]);
        EXPECT_EQ(d.pages[i].width, expected.width);
        EXPECT_EQ(d.pages[i].height, expected.height);
        EXPECT_EQ(d.pages[i].bgra, expected.bgra) << "size " << sizes[i];
        EXPECT_EQ(w.images[i].hotspotX, 100 * expected.width / 512);
        EXPECT_EQ(w.images[i].hotspotY, 200 * expected.height / 384);
    }
    // Plain numbers for the largest size, so that one check does not depend on the dimensions
    // fit_within reports: 100 * 256 / 512 = 50 and 200 * 192 / 384 = 100.
    EXPECT_EQ(w.images[2].hotspotX, 50u);
    EXPECT_EQ(w.images[2].hotspotY, 100u);
}

TEST(Create, StorageAsAskedAndPalettesExact) {
    struct Case {
        std::vector<std::string> options;
        // The palette cases stay one below what the depth can index: 255 of 256, 15 of 16, 1 of 2.
        uint32_t colours;  // 0: the sample picture, partly transparent
        uint32_t bits;
        // Whether the 16-pixel and the 256-pixel image are PNG streams. Without options the answer
        // would be no and yes, so each case has to override the choice by size for at least one of
        // the two: --png for the small image, --bmp and --depth for the large one.
        bool png16, png256;
    } cases[] = {
        {{"--png"}, 0, 32, true, true},  {{"--bmp"}, 0, 32, false, false}, {{"--depth", "8"}, 255, 8, false, false},
        {{"--depth", "4"}, 15, 4, false, false}, {{"--depth", "1"}, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + (c.options.size() > 1 ? c.options[1] : ""));
        TempDir dir;
        // The --depth cases cannot use sample_pixels: its partly transparent pixels are refused at
        // a palette depth, as the p32 row of the refusals test shows. The exact comparison below
        // also needs a picture whose colours all fit the palette.
        const Pixels small = c.colours ? palette_pixels(16, 16, c.colours) : sample_pixels(16, 16, 5);
        const Pixels large = c.colours ? palette_pixels(256, 256, c.colours) : sample_pixels(256, 256, 6);
        std::vector<std::string> args = c.options;
        for (const std::string& s : {std::string("-o"), dir.path("x.ico"), dir.write("s.png", png_of(small)),
                                     dir.write("l.png", png_of(large))})
            args.push_back(s);
        const Outcome o = create(args);
        ASSERT_EQ(o.status, 0) << o.err;
        const Bytes file = read(dir.path("x.ico"));
        const Written w = describe_file(file);
        ASSERT_EQ(w.images.size(), 2u);
        EXPECT_EQ(w.images[0].png, c.png16);
        EXPECT_EQ(w.images[1].png, c.png256);
        EXPECT_EQ(w.images[0].bits, c.png16 ? 32u : c.bits);
        const Decoded d = decode(file);
        ASSERT_EQ(d.pages.size(), 2u);
        EXPECT_EQ(d.pages[0].bgra, small.bgra);
        EXPECT_EQ(d.pages[1].bgra, large.bgra);
    }
}

// Each case writes the same three frames with other timing options, then checks the file twice:
// describe_file for what is stored, decode for what a reader plays.
TEST(Create, AnimatedCursorStepsDelaysHotSpotsAndTexts) {
    TempDir dir;
    std::vector<Pixels> frames;
    std::vector<std::string> inputs;
    for (uint32_t i = 0; i < 3; ++i) {
        // A seed of its own for each frame makes the pictures differ, so a step that shows the
        // wrong frame fails the pixel comparison.
        frames.push_back(sample_pixels(32, 32, 10 + i));
        inputs.push_back(dir.write("f" + std::to_string(i) + ".png", png_of(frames.back())));
    }
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::vector<uint32_t> sequence;  // the steps' frames
        // Times are stored in jiffies of 1/60 s, so a delay may come back changed: 50 ms is 3
        // jiffies and returns as 50, but 40 ms is 2.4, is stored as 2 and returns as 33. With
        // --delays the values belong to frames, not steps: 50,100,200 played as 2,0,1,0 gives 200,
        // 50, 100, 50.
        std::vector<int32_t> delays;     // the steps' delays as read back
        bool sequenced;                  // a "seq " chunk is written
    } cases[] = {
        {"one delay", {"--delay", "50"}, {0, 1, 2}, {50, 50, 50}, false},
        {"the default delay", {}, {0, 1, 2}, {100, 100, 100}, false},
        {"a delay per frame", {"--delays", "50,100,200"}, {0, 1, 2}, {50, 100, 200}, false},
        {"a sequence", {"--delay", "200", "--sequence", "0,1,2,1"}, {0, 1, 2, 1}, {200, 200, 200, 200}, true},
        // Readers differ on rates with a sequence: the frames are stored in
        // an order that both readings agree on.
        {"both", {"--delays", "50,100,200", "--sequence", "2,0,1,0"}, {2, 0, 1, 0}, {200, 50, 100, 50}, true},
        // Milliseconds go to the nearest jiffy of 1/60 s.
        {"rounded", {"--delay", "40"}, {0, 1, 2}, {33, 33, 33}, false},
    };
    // The cases share one output path, so from the second one on create must also replace an
    // existing file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.options;
        for (const std::string& s : {std::string("-o"), dir.path("busy.ani"), std::string("--hotspot"), std::string("5,6"),
                                     std::string("--title"), std::string("Caf\xC3\xA9 \xE2\x82\xAC"),
                                     std::string("--author"), std::string("Ann")})
            args.push_back(s);
        args.insert(args.end(), inputs.begin(), inputs.end());
        const Outcome o = create(args);
        ASSERT_EQ(o.status, 0) << o.err;
        const Bytes file = read(dir.path("busy.ani"));
        const Written w = describe_file(file);
        EXPECT_EQ(w.format, "ANI");
        EXPECT_EQ(w.sequenced, c.sequenced);
        // The option is UTF-8 but the file holds Windows-1252: the two bytes C3 A9 become E9, and
        // the three bytes E2 82 AC become 80.
        EXPECT_EQ(w.title, "Caf\xE9 \x80");
        EXPECT_EQ(w.author, "Ann");
        // The single --hotspot applies to the images of every frame, not just the first.
        for (const WrittenImage& im : w.images) {
            EXPECT_EQ(im.hotspotX, 5u);
            EXPECT_EQ(im.hotspotY, 6u);
        }
        const Decoded d = decode(file);
        // Decoding yields a page for each step, not for each frame: the sequence 0,1,2,1 over
        // three frames gives four pages.
        ASSERT_EQ(d.pages.size(), c.sequence.size());
        for (size_t s = 0; s < c.sequence.size(); ++s) {
            EXPECT_EQ(d.pages[s].bgra, frames[c.sequence[s]].bgra) << "step " << s;
            EXPECT_EQ(d.pages[s].delay, c.delays[s]) << "step " << s;
        }
    }
}

// The inputs are 64 and 48 pixels wide, which would be refused as frames that differ in size. With
// --sizes each frame is made at 32 and 16, so the frames match again.
TEST(Create, AnimationSizesForEveryFrame) {
    TempDir dir;
    const Pixels f0 = sample_pixels(64, 64, 20), f1 = sample_pixels(48, 48, 21);
    const Outcome o = create({"-o", dir.path("a.ani"), "--sizes", "32,16", dir.write("f0.png", png_of(f0)),
                              dir.write("f1.png", png_of(f1))});
    ASSERT_EQ(o.status, 0) << o.err;
    const Bytes file = read(dir.path("a.ani"));
    const Written w = describe_file(file);
    // Images are listed frame by frame, in the order of --sizes: 0 and 1 are the first frame at 32
    // and 16, 2 and 3 the second.
    ASSERT_EQ(w.images.size(), 4u);
    EXPECT_EQ(w.images[0].width, 32u);
    EXPECT_EQ(w.images[1].width, 16u);
    EXPECT_EQ(w.images[3].width, 16u);
    // The exports show each frame's first image.
    const Decoded d = decode(file);
    ASSERT_EQ(d.pages.size(), 2u);
    EXPECT_EQ(d.pages[1].bgra, tamb::fit_within(f1.bgra.data(), 48, 48, 32).bgra);
}

// Icon, cursor and animated cursor files serve as inputs too. The expected pixels are what the
// library decodes from the input, so the test asks that create adds no change of its own, not that
// the decoder is right.
TEST(Create, IconFilesGiveTheirImagesAsDecoded) {
    TempDir dir;
    kit::IconFile cur;
    cur.type = 2;
    // One image at 4 bits and one at 32, so that an input with a palette is covered as well as one
    // without.
    cur.images = {kit::pattern_image(32, 32, 4, 1), kit::pattern_image(16, 16, 32, 2)};
    cur.images[0].wPlanes = 7;  // a cursor's entry holds its hot spot here
    cur.images[0].wBitCount = 9;
    cur.images[1].wPlanes = 3;
    cur.images[1].wBitCount = 4;
    const std::string curFile = dir.write("in.cur", kit::build_icon(cur));
    const Pixels extra = sample_pixels(24, 24, 30);
    const Outcome o = create({"-o", dir.path("out.cur"), curFile, dir.write("e.png", png_of(extra))});
    ASSERT_EQ(o.status, 0) << o.err;
    const Bytes file = read(dir.path("out.cur"));
    const Written w = describe_file(file);
    ASSERT_EQ(w.images.size(), 3u);
    // No --hotspot is given, so each image keeps the hot spot of its own entry: 7,9 and 3,4.
    EXPECT_EQ(w.images[0].hotspotX, 7u);
    EXPECT_EQ(w.images[0].hotspotY, 9u);
    EXPECT_EQ(w.images[1].hotspotX, 3u);
    EXPECT_EQ(w.images[1].hotspotY, 4u);
    const Decoded in = decode(kit::build_icon(cur)), out = decode(file);
    ASSERT_EQ(out.pages.size(), 3u);
    EXPECT_EQ(out.pages[0].bgra, in.pages[0].bgra);
    EXPECT_EQ(out.pages[1].bgra, in.pages[1].bgra);
    EXPECT_EQ(out.pages[2].bgra, extra.bgra);

    // An animated cursor's frames become an icon's images, or frames again,
    // with its own steps when no timing is asked.
    const std::string aniFile = dir.write("in.ani", sequenced_ani());
    // With no timing options the steps and delays of the input carry over, which the loop checks
    // step by step.
    ASSERT_EQ(create({"-o", dir.path("again.ani"), aniFile}).status, 0);
    const Decoded original = decode(sequenced_ani()), copied = decode(read(dir.path("again.ani")));
    ASSERT_EQ(copied.pages.size(), original.pages.size());
    for (size_t s = 0; s < original.pages.size(); ++s) {
        EXPECT_EQ(copied.pages[s].bgra, original.pages[s].bgra) << "step " << s;
        EXPECT_EQ(copied.pages[s].delay, original.pages[s].delay) << "step " << s;
    }
    ASSERT_EQ(create({"-o", dir.path("frames.ico"), aniFile}).status, 0);
    // As an icon the cursor gives each stored image once. Counting by steps instead would repeat
    // the images of a frame that the sequence plays more than once.
    EXPECT_EQ(describe_file(read(dir.path("frames.ico"))).images.size(), describe_file(sequenced_ani()).images.size());
}

// An animated cursor given alone comes back as it was: the same frames,
// each stored once, the same steps and times, its title and author, unless
// other texts are asked.
TEST(Create, AnimatedCursorReencodedKeepsFramesStepsAndTexts) {
    TempDir dir;
    // Builds the INFO list that holds a RIFF file's texts. An empty text leaves its chunk out
    // altogether, and the chunks are padded because RIFF chunks begin at even offsets.
    auto texts = [](const std::string& title, const std::string& author) {
        Bytes info;
        if (!title.empty()) info = kit::padded(kit::chunk("INAM", Bytes(title.begin(), title.end() + 1)));
        if (!author.empty()) info = kit::concat({info, kit::padded(kit::chunk("IART", Bytes(author.begin(), author.end() + 1)))});
        return kit::list("INFO", info);
    };
    // Rates per step that are also each frame's own: every reader agrees.
    const Bytes rate = kit::chunk("rate", kit::u32s({6, 12, 3, 12})), seq = kit::chunk("seq ", kit::u32s({0, 1, 2, 1}));
    const Bytes frames = kit::frame_list({frame(24, 1), frame(24, 2), frame(24, 3)});
    const struct {
        const char* what;
        Bytes input;
        std::vector<std::string> options;
        std::string title, author;
    } cases[] = {
        {"title and author", kit::riff({kit::anih(3, 4, 0, 0, 0, 10), texts("Spin", "Ann Example"), rate, seq, frames}),
         {}, "Spin", "Ann Example"},
        {"texts before the header", kit::riff({texts("Caf\xE9", ""), kit::anih(3, 4, 0, 0, 0, 10), rate, seq, frames}),
         {}, "Caf\xE9", ""},
        {"a title asked for", kit::riff({kit::anih(3, 4, 0, 0, 0, 10), texts("Spin", "Ann"), rate, seq, frames}),
         {"--title", "New"}, "New", "Ann"},
        {"no texts", kit::riff({kit::anih(3, 4, 0, 0, 0, 10), rate, seq, frames}), {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"-o", dir.path("again.ani"), dir.write("in.ani", c.input)};
        // The options follow the input file here, so this also relies on options being accepted
        // after a file name.
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome o = create(args);
        ASSERT_EQ(o.status, 0) << o.err;
        const Bytes file = read(dir.path("again.ani"));
        const Written in = describe_file(c.input), out = describe_file(file);
        // Four steps but three images: frame 1 is played twice and stored once.
        EXPECT_EQ(out.images.size(), 3u);
        EXPECT_EQ(out.steps, in.steps);
        EXPECT_TRUE(out.sequenced);
        // A text taken from the input comes back byte for byte: the lone E9 is Windows-1252 and
        // would be refused as not UTF-8 if it were handled like a text from the command line. An
        // option replaces only its own text, so with --title the author stays.
        EXPECT_EQ(out.title, c.title);
        EXPECT_EQ(out.author, c.author);
        const Decoded original = decode(c.input), copied = decode(file);
        ASSERT_EQ(copied.pages.size(), 4u);
        for (size_t s = 0; s < 4; ++s) EXPECT_EQ(copied.pages[s].bgra, original.pages[s].bgra) << "step " << s;
    }
}

// A PNG input's colours are those the project's own decoder gives (the
// high byte of 16-bit samples, no gamma applied), in create as in
// thumbnail, whatever its colour type, depth, transparency or gAMA.
TEST(Create, PngColoursAsTheProjectsDecoderShowsThem) {
    TempDir dir;
    const struct {
        int colourType, bitDepth;
        bool trns;
        uint32_t gamma;  // the gAMA chunk's value, 0 for none
    } cases[] = {
        {pngkit::RGBA, 16, false, 0},      {pngkit::RGB, 16, true, 0},       {pngkit::GRAY_ALPHA, 16, false, 0},
        {pngkit::GRAY, 16, true, 0},       {pngkit::RGBA, 16, false, 100000}, {pngkit::RGBA, 8, false, 100000},
        {pngkit::RGB, 8, false, 45455},    {pngkit::PALETTE, 4, true, 100000}, {pngkit::GRAY, 2, false, 220000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.colourType) + ", " + std::to_string(c.bitDepth) + " bits, gAMA " +
                     std::to_string(c.gamma) + (c.trns ? ", tRNS" : ""));
        // A width of 21 makes rows end inside a byte at the low depths: 21 pixels of 4 bits are 84
        // bits, and 21 of 2 bits are 42.
        Bytes file = pngkit::write_png(pngkit::sample_picture(c.colourType, c.bitDepth, 0, 21, 13, c.trns, 7));
        ASSERT_FALSE(file.empty());
        if (c.gamma != 0) {
            std::vector<pngkit::Chunk> chunks = pngkit::parse_chunks(file);
            // PNG integers are big-endian: 45455 is written as 00 00 B1 8F.
            const Bytes g = {uint8_t(c.gamma >> 24), uint8_t(c.gamma >> 16), uint8_t(c.gamma >> 8), uint8_t(c.gamma)};
            // Index 1 is right after IHDR. PNG requires gAMA to come before PLTE and IDAT, so
            // adding it at the end would make a file that breaks the format's order.
            chunks.insert(chunks.begin() + 1, pngkit::Chunk{"gAMA", g});
            file = pngkit::png_file(chunks);
        }
        std::vector<uint32_t> want;
        std::string error;
        // The expected colours come from libpng rather than from the project's decoder, so an
        // error in that decoder cannot cancel itself out.
        ASSERT_TRUE(pngkit::libpng_rows(file, &want, &error)) << error;
        // Takes the 32-bit pixels as their bytes in memory, the form in which decode returns a
        // page.
        const Bytes wantBgra(reinterpret_cast<const uint8_t*>(want.data()),
                             reinterpret_cast<const uint8_t*>(want.data() + want.size()));
        const std::string in = dir.write("in.png", file);
        ASSERT_EQ(create({"-o", dir.path("out.ico"), in}).status, 0);
        const Decoded icon = decode(read(dir.path("out.ico")));
        ASSERT_EQ(icon.pages.size(), 1u);
        EXPECT_EQ(icon.pages[0].bgra, wantBgra);
        // 21 is the picture's own larger side, so the thumbnail is not scaled and can be compared
        // byte for byte.
        ASSERT_EQ(run_tamb({"thumbnail", "-s", "21", in, dir.path("thumb.png")}).status, 0);
        const Png thumb = read_png(dir.path("thumb.png"));
        ASSERT_TRUE(thumb.ok);
        EXPECT_EQ(thumb.bytes, rgba_of(wantBgra));
    }
}

TEST(Create, RefusalsSayWhyAndWriteNothing) {
    TempDir dir;
    const std::string p32 = dir.write("p32.png", png_of(sample_pixels(32, 32, 1)));
    const std::string p16 = dir.write("p16.png", png_of(sample_pixels(16, 16, 2)));
    const std::string p300 = dir.write("p300.png", png_of(sample_pixels(300, 300, 3)));
    // Named .png but without the PNG signature: the kind of an input is told from its content.
    const std::string text = dir.write("notes.png", Bytes{'h', 'e', 'l', 'l', 'o'});
    Bytes broken = png_of(sample_pixels(8, 8, 4));
    // 40 bytes keep the signature (8) and the whole IHDR chunk (25), with only 7 bytes of what
    // follows. The file is still recognised as a PNG, so it gets the message about reading rather
    // than the one about its kind.
    broken.resize(40);
    const std::string cut = dir.write("cut.png", broken);
    // One colour more than the 16 that 4 bits can index.
    const std::string many = dir.write("many.png", png_of(palette_pixels(16, 16, 17)));
    const std::string imageless = dir.write("imageless.ani", kit::frame_without_images_ani());
    // Each side is exactly at the limit of 16384, so only the pixel count, 268435456 against
    // 16777216, can refuse this one.
    const std::string huge = dir.write("huge.png", kit::png_claiming(16384, 16384));
    // The other way round: 16385 pixels are far below the limit on the count, so only the limit on
    // a side can refuse it.
    const std::string wide = dir.write("wide.png", kit::png_claiming(16385, 1));
    std::string steps2049 = "0", sizes205 = "1";
    // The string starts with one step and the loop adds 2048, which makes 2049, one past the
    // limit.
    for (int i = 1; i < 2049; ++i) steps2049 += ",0";
    for (int i = 2; i <= 205; ++i) sizes205 += "," + std::to_string(i);
    // Ten frames at 205 sizes are 2050 images, just over 2048. Most of those sizes are also larger
    // than the 32-pixel input, which has a refusal of its own, so the expected message requires
    // the total to be checked before the sizes are compared with the inputs.
    std::vector<std::string> tenFrames = {"--sizes", sizes205};
    for (int i = 0; i < 10; ++i) tenFrames.push_back(p32);
    struct Case {
        std::string output;
        std::vector<std::string> args;
        // 2 is for a command line refused as such, even where it takes the inputs to show it, such
        // as a sequence naming frame 1 of 1. 1 is for inputs or texts that cannot become the
        // output asked for.
        int status;
        std::string words;
    } cases[] = {
        {"a.ico", {text}, 1, "notes.png: neither a PNG file nor an icon, cursor or animated cursor"},
        {"a.ico", {cut}, 1, "cut.png: not a PNG file that can be read"},
        {"a.ico", {dir.path("missing.png")}, 1, "missing.png: "},
        {"a.ico", {"--sizes", "0", p32}, 2, "--sizes are 1 to 256 pixels, not 0"},
        {"a.ico", {"--sizes", "16,257", p300}, 2, "--sizes are 1 to 256 pixels, not 257"},
        {"a.ico", {"--sizes", "48", p32}, 1, "p32.png: its largest image is 32x32, smaller than --sizes 48"},
        {"a.ico", {p300}, 1, "p300.png: an image of 300x300 is larger than the 256 pixels an icon holds"},
        {"a.ani", {p32, p16}, 1, "the frames of " + p16 + " differ in size from those of " + p32},
        {"a.cur", {"--hotspot", "32,0", p32}, 1, "the hot spot 32,0 lies outside the largest image of " + p32 + " (32x32)"},
        // The input, spelt otherwise, is the output: it stays as it was.
        {"a.ico", {p16, dir.root() + "/./a.ico"}, 2, "names the input"},
        {"a.ico", {"--depth", "4", many}, 1, "many.png: the 16x16 image has more than 16 colours, too many for --depth 4"},
        {"a.ico", {"--depth", "8", p32}, 1, "p32.png: the 32x32 image has partly transparent pixels"},
        {"a.ani", {"--title", "snow \xE2\x98\x83", p32}, 1, "the title holds '\xE2\x98\x83' (U+2603), which Windows-1252 lacks"},
        {"a.ani", {"--author", "\xFF", p32}, 1, "the author is not UTF-8 text"},
        // Wrong command lines that only the inputs show.
        {"a.ani", {"--sequence", "0,1", p32}, 2, "tamb: --sequence names frame 1 of 1"},
        {"a.ani", {"--delays", "50,50", p32}, 2, "tamb: --delays gives 2 delays for 1 frames"},
        // The output's name says what it holds.
        {"a.png", {p32}, 2, "tamb: the output " + dir.path("a.png") + " is not named .ico, .cur or .ani"},
        {"a", {"--cursor", p32}, 2, "is not named .ico, .cur or .ani"},
        {"a.ico", {"--png", "--bmp", p32}, 2, "--png and --bmp exclude each other"},
        {"a.ico", {"--depth", "2", p32}, 2, "--depth is 8, 4 or 1"},
        {"a.ico", {"--delay", "50", p32}, 2, "are for an animated cursor"},
        {"a.ico", {"--hotspot", "1,1", p32}, 2, "--hotspot is for a cursor"},
        {"a.ani", {"--delay", "0", p32}, 2, "--delay"},
        // Bounds: a frame of no images, and what the library would not read back.
        {"a.ani", {imageless}, 1, "imageless.ani: frame 1 holds no images"},
        {"a.cur", {imageless}, 1, "imageless.ani: frame 1 holds no images"},
        {"a.ico", {huge}, 1, "huge.png: not a PNG file that can be read: the PNG image is 16384x16384, more than 16777216 pixels"},
        {"a.ico", {wide}, 1, "wide.png: not a PNG file that can be read: the PNG image is 16385x1, wider or taller than 16384 pixels"},
        {"a.ani", {"--sequence", steps2049, p32}, 2, "--sequence gives 2049 steps, more than the 2048"},
        {"a.ani", tenFrames, 1, "2050 images, more than the 2048 an animated cursor's frames may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // An old file stands at the output path before each run, so "writes nothing" means that
        // these three bytes survive. The same file is an input in the row that spells a.ico
        // another way; as it is no icon, the message expected there shows that the names are
        // compared before the content is judged.
        const std::string out = dir.write(c.output, Bytes{'o', 'l', 'd'});
        std::vector<std::string> args = {"-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = create(args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.err.find(c.words), std::string::npos) << o.err;
        // Exactly one line: a refusal must not be followed by usage text or a second message.
        EXPECT_EQ(lines_of(o.err).size(), 1u) << o.err;
        EXPECT_EQ(read(out), (Bytes{'o', 'l', 'd'}));
        // Temporary files are looked for by a leading dot. If the program came to name them
        // otherwise, this check would pass without testing anything.
        for (const std::string& name : dir.list("")) EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
    }
}

// Memory and output bounded by the input: each case under an address space
// far below what it once took, with its peak memory counted.
TEST(Create, WorkAndOutputBoundedByTheInput) {
    TempDir dir;
    const std::string p256 = dir.write("p256.png", png_of(sample_pixels(256, 256, 1)));
    std::string sizes = "255";
    // 30,000 numbers of three digits with their commas are 119,999 characters. Linux allows
    // 131,072 bytes for one argument, so a much longer list could not be passed at all.
    for (int i = 1; i < 30000; ++i) sizes += ",255";
    const std::string sparse = dir.path("sparse.ico");
    std::ofstream(sparse).close();
    // Three times the address space allowed below, so the file cannot be read or mapped whole: its
    // size has to be refused first. The ull matters, as 3 << 30 does not fit a 32-bit int.
    std::filesystem::resize_file(sparse, 3ull << 30);  // a hole: no disk taken
    const std::string steps = dir.write("steps.ani", kit::alternating_steps_ani(600));
    const std::string huge = dir.write("huge.png", kit::png_claiming(16384, 16384));
    // 4096 * 4097 is 16781312, one row of 4096 pixels over the limit, while both sides are well
    // within theirs.
    const std::string tall = dir.write("tall.png", kit::png_claiming(4096, 4097));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        size_t input;  // bytes on standard input
        int status;
        std::string words;
        long peakMiB;
    } cases[] = {
        {"--sizes 255 given 30,000 times", {"-o", dir.path("a.ico"), "--sizes", sizes, p256}, 0, 0, "", 32},
        {"a PNG header claiming 16384x16384", {"-o", dir.path("b.ico"), huge}, 0, 1, "16384x16384, more than 16777216 pixels", 32},
        {"one claiming a pixel too many", {"-o", dir.path("b.ico"), tall}, 0, 1, "4096x4097, more than 16777216 pixels (4096x4096)", 32},
        {"a sparse file of 3 GB", {"-o", dir.path("c.ico"), sparse}, 0, 1, "larger than 67108864 bytes, which no icon", 32},
        {"600 steps of two frames at differing times", {"-o", dir.path("e.ani"), steps}, 0, 0, "", 32},
        // Last: the test holds the input while the program runs, which
        // counts in the program's peak too.
        {"64 MiB and a byte on standard input", {"-o", dir.path("d.ico"), "-"}, (64u << 20) + 1, 1,
         "larger than 67108864 bytes", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"create"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Launch launch;
        launch.input.assign(c.input, 'x');
        // 1 GiB of address space. An allocation sized by what a file claims, such as 16384 * 16384
        // pixels of 4 bytes, exactly 1 GiB, fails under it instead of passing unnoticed on a large
        // machine.
        launch.addressSpace = 1ull << 30;
        const Outcome o = run_program(args, launch);
        EXPECT_EQ(o.status, c.status) << o.err;
        // The successful cases have empty words, which find matches at position 0, so for them the
        // status and the peak are what counts.
        EXPECT_NE(o.err.find(c.words), std::string::npos) << o.err;
        // The limit is in MiB and the measure in KiB: 32 << 10 is 32768.
        EXPECT_LT(o.peakKiB, c.peakMiB << 10);
    }
    // Merged sizes: one image.
    EXPECT_EQ(describe_file(read(dir.path("a.ico"))).images.size(), 1u);
    // Each frame stored once, not once per step (600 frames once), and
    // every step read back with its frame's time.
    const Bytes ani = read(dir.path("e.ani"));
    // The size of one frame, built here from three 32 x 32 images at 32 bits to match those of the
    // input.
    const size_t frameBytes = kit::build_icon(std::vector<kit::Image>(3, kit::pattern_image(32, 32, 32)), 2).size();
    // Room for two frames, two tables of 600 four-byte entries (the rates and the sequence, 4800
    // bytes) and 200 bytes of headers. A file that stored a frame for each step would be some 300
    // times the frame part of this.
    EXPECT_LT(ani.size(), 2 * frameBytes + 2 * 4 * 600 + 200);
    const Decoded steps600 = decode(ani);
    ASSERT_EQ(steps600.pages.size(), 600u);
    const Decoded source = decode(kit::alternating_steps_ani(600));
    for (size_t s = 0; s < 600; ++s) {
        EXPECT_EQ(steps600.pages[s].delay, s % 2 == 0 ? 200 : 100) << "step " << s;
        EXPECT_EQ(steps600.pages[s].bgra, source.pages[s].bgra) << "step " << s;
    }
}

TEST(Create, HelpShowsOptionsAndExamples) {
    // Help that was asked for is a success: status 0, with the text on standard output.
    const Outcome o = run_tamb({"create", "--help"});
    EXPECT_EQ(o.status, 0);
    for (const char* word : {"--sizes", "--depth", "--hotspot", "--delays", "--sequence", "--title", "examples:",
                             "tamb create -o busy.ani"})
        EXPECT_NE(o.out.find(word), std::string::npos) << word;
}

}  // namespace

// Each size is made from the library's best image for it, with its
// fallbacks: an exact image is taken as it is, a broken one passed over
// for the next best, and the rest of the file still serves.
TEST(Create, SizesFromTheLibrarysBestImageForEach) {
    TempDir dir;
    // Cut short, yet its entry still says 32 x 32, the exact match for the size 32 asked below. It
    // would be the first choice, and it fails only once it is decoded.
    kit::Image brokenPng = kit::png_image(kit::cut(png_of(sample_pixels(32, 32, 5)), 60), 32, 32);
    const kit::Image exact16 = kit::pattern_image(16, 16, 32, 7), large48 = kit::pattern_image(48, 48, 32, 8);
    // With the 32-pixel image broken, size 32 has to come from the 48-pixel one, scaled down; the
    // 16-pixel one is too small.
    const std::string in = dir.write("in.ico", kit::build_icon({large48, brokenPng, exact16}));
    // xcursor has to pass over the broken image too, but only its status is checked. The pixels
    // examined after the loop are those of create.
    for (const char* command : {"create", "xcursor"}) {
        SCOPED_TRACE(command);
        const Outcome o = std::string(command) == "create"
                              ? create({"-o", dir.path("out.ico"), "--sizes", "16,32", in})
                              : run_tamb({"xcursor", "-o", dir.path("x"), in});
        ASSERT_EQ(o.status, 0) << o.err;
    }
    const Bytes file = read(dir.path("out.ico"));
    const Decoded d = decode(file);
    ASSERT_EQ(d.pages.size(), 2u);
    EXPECT_EQ(d.pages[0].width, 16u);
    EXPECT_EQ(d.pages[1].width, 32u);
    // 16: the input's own 16 x 16 pixels, untouched.
    const Decoded source = decode(kit::build_icon({exact16}));
    EXPECT_EQ(d.pages[0].bgra, source.pages[0].bgra);
}
