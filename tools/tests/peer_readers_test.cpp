// What tamb create writes, read by other programs' readers: Pillow (every
// image of an icon), icotool -x (icons and cursors, with hot spots) and
// GdkPixbuf's own loaders (icons and animated cursors). Each must give the
// input back.
#define GLIB_DISABLE_DEPRECATION_WARNINGS
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <map>

#include "tests/kit/corpus.h"
#include "tools/tests/image_readers.h"
#include "tools/tests/write_kit.h"

namespace {

using namespace clitest;

// Only the program is changed; the other Launch fields keep their defaults, so the reader gets
// empty standard input, the test's own environment and folder, and no memory limit.
Outcome run(const std::string& program, const std::vector<std::string>& args) {
    Launch l;
    l.program = program;
    return run_program(args, l);
}

// Pixels of a GdkPixbuf as straight BGRA (it holds RGB or RGBA rows).
Bytes bgra_of(GdkPixbuf* p) {
    const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p), n = gdk_pixbuf_get_n_channels(p);
    // A pixbuf may pad its rows, so the stride can be larger than w * n. Each row's start is
    // therefore taken from y * stride; one pointer run through all pixels would read padding as
    // colour.
    const int stride = gdk_pixbuf_get_rowstride(p);
    const guchar* px = gdk_pixbuf_read_pixels(p);
    Bytes out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // GdkPixbuf holds red first, so the first three bytes are taken in reverse. A
            // three-channel pixel has no fourth byte to read and counts as opaque: RGB 10, 20, 30
            // becomes 30, 20, 10, 255.
            const guchar* s = px + y * stride + x * n;
            out.insert(out.end(), {s[2], s[1], s[0], n == 4 ? s[3] : guchar(255)});
        }
    return out;
}

// Plays an animation through GdkPixbuf step by step: each step's pixels
// and delay.
void expect_plays(const std::string& file, const std::vector<Bytes>& steps, const std::vector<int>& delays) {
    GError* error = nullptr;
    GdkPixbufAnimation* a = gdk_pixbuf_animation_new_from_file(file.c_str(), &error);
    // A fatal assertion here leaves this helper and not the calling test, which goes on with the
    // failure recorded.
    ASSERT_NE(a, nullptr) << (error ? error->message : "");
    // The clock is a plain value moved by hand. The iterator is given a time at its start and at
    // each advance, so nothing waits for the delays to pass.
    GTimeVal t = {0, 0};
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(a, &t);
    for (size_t s = 0; s < steps.size(); ++s) {
        SCOPED_TRACE("step " + std::to_string(s));
        // The pixbuf belongs to the iterator and may be replaced when it advances, so its pixels
        // are compared before the clock moves.
        EXPECT_EQ(bgra_of(gdk_pixbuf_animation_iter_get_pixbuf(it)), steps[s]);
        EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(it), delays[s]);
        // Delays are milliseconds and g_time_val_add takes microseconds. Delays of 50, 100 and 200
        // put the clock at 50000, 150000 and 350000, exactly where each following step begins; a
        // wrong stored delay would leave the wrong frame showing.
        g_time_val_add(&t, delays[s] * 1000);
        gdk_pixbuf_animation_iter_advance(it, &t);
    }
    g_object_unref(it);
    g_object_unref(a);
}

// An icon of a 16-pixel, an odd-sized and a 256-pixel image, and one of
// palette images, as the readers see them.
struct Icons {
    TempDir dir;
    Pixels a = sample_pixels(16, 16, 1), b = sample_pixels(33, 20, 2), c = sample_pixels(256, 256, 3);
    // Fifteen opaque colours and one entry for the transparent pixels make 16, which is what a
    // 4-bit palette can hold, so --depth 4 loses nothing and the pixels can be compared exactly.
    Pixels p = palette_pixels(24, 24, 15), q = palette_pixels(48, 48, 15);
    std::string icon, palette;
    // The files are named by width alone, so the five widths must stay different; a second picture
    // 16 pixels wide would overwrite 16.png even though its key here was new.
    std::map<std::string, std::string> inputs;  // "WxH" to the PNG input
    Icons() {
        for (const Pixels* x : {&a, &b, &c, &p, &q})
            inputs[std::to_string(x->width) + "x" + std::to_string(x->height)] =
                dir.write(std::to_string(x->width) + ".png", png_of(*x));
        icon = dir.path("app.ico");
        palette = dir.path("pal.ico");
        // Googletest's fatal assertions cannot be used in a constructor, so a failed create is
        // recorded and the test goes on to the readers.
        EXPECT_EQ(run_tamb({"create", "-o", icon, inputs["16x16"], inputs["33x20"], inputs["256x256"]}).status, 0);
        EXPECT_EQ(run_tamb({"create", "--depth", "4", "-o", palette, inputs["24x24"], inputs["48x48"]}).status, 0);
    }
};

TEST(PeerReaders, PillowReadsEveryImageOfAnIcon) {
    Icons icons;
    // Pillow opens each image by its size and compares it with the input it
    // reads itself.
    const char* script =
        "import sys\n"
        "from PIL import Image\n"
        "ico = Image.open(sys.argv[1])\n"
        "print(' '.join(sorted('%dx%d' % s for s in ico.ico.sizes())))\n"
        "for arg in sys.argv[2:]:\n"
        "    size, png = arg.split('=')\n"
        "    w, h = map(int, size.split('x'))\n"
        "    im = ico.ico.getimage((w, h)).convert('RGBA')\n"
        "    ref = Image.open(png).convert('RGBA')\n"
        "    print(size, 'same' if im.size == ref.size and im.tobytes() == ref.tobytes() else 'differs')\n";
    // The sizes are in the order the images are checked. The listed text follows the script's
    // sort, which compares strings, so 256x256 comes before 33x20.
    struct Case {
        std::string file;
        std::vector<std::string> sizes;
        std::string listed;
    } cases[] = {{icons.icon, {"16x16", "33x20", "256x256"}, "16x16 256x256 33x20"},
                 {icons.palette, {"24x24", "48x48"}, "24x24 48x48"}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-c", script, c.file};
        std::string expected = c.listed + "\n";
        for (const std::string& s : c.sizes) {
            // An argument looks like 16x16=/path/16.png. The script expects exactly two parts
            // around the equals sign, so the path must hold none, and the size must be a key of
            // inputs, since the index operator would add an empty path for an unknown one.
            args.push_back(s + "=" + icons.inputs[s]);
            expected += s + " same\n";
        }
        const Outcome o = run(TAMB_PYTHON, args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, expected);
    }
}

TEST(PeerReaders, IcotoolExtractsIconsAndCursorsWithHotSpots) {
    Icons icons;
    const std::string cursor = icons.dir.path("arrow.cur");
    ASSERT_EQ(run_tamb({"create", "-o", cursor, "--hotspot", "31,2", "--sizes", "48,24", icons.inputs["256x256"]}).status, 0);
    const Outcome listed = run(TAMB_ICOTOOL, {"-l", cursor});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The hot spot is scaled with the picture and cut to whole pixels, not rounded. From 31,2 at
    // 256 pixels, 31 * 48 / 256 is 5.8 and gives 5, 31 * 24 / 256 is 2.9 and gives 2, and the 2
    // falls below one pixel at both sizes.
    EXPECT_EQ(listed.out,
              "--cursor --index=1 --width=48 --height=48 --bit-depth=32 --palette-size=0 --hotspot-x=5 --hotspot-y=0\n"
              "--cursor --index=2 --width=24 --height=24 --bit-depth=32 --palette-size=0 --hotspot-x=2 --hotspot-y=0\n");

    const Pixels big = icons.c;
    struct Case {
        std::string file;
        std::vector<std::pair<std::string, Bytes>> images;  // icotool's name, the pixels
    } cases[] = {
        {icons.icon, {{"app_1_16x16x32.png", icons.a.bgra}, {"app_2_33x20x32.png", icons.b.bgra},
                      {"app_3_256x256x32.png", icons.c.bgra}}},
        {icons.palette, {{"pal_1_24x24x4.png", icons.p.bgra}, {"pal_2_48x48x4.png", icons.q.bgra}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The case's index comes from its address, which works because c is a reference into the
        // array. A folder for each case keeps the count below to the images of one file.
        const std::string out = icons.dir.path("x-" + std::to_string(&c - cases));
        std::filesystem::create_directories(out);
        const Outcome o = run(TAMB_ICOTOOL, {"-x", "-o", out, c.file});
        EXPECT_EQ(o.status, 0) << o.err;
        // The count finds images that should not be there; the loop after it finds missing or
        // misnamed ones.
        EXPECT_EQ(icons.dir.list("x-" + std::to_string(&c - cases)).size(), c.images.size());
        for (const auto& [name, bgra] : c.images) {
            const Png png = read_png(out + "/" + name);
            ASSERT_TRUE(png.ok) << name;
            // Type 6 is RGBA, expected for the 4-bit images too, so one comparison against the
            // input's pixels serves both icons.
            EXPECT_EQ(png.colorType, 6);
            EXPECT_EQ(png.bytes, rgba_of(bgra)) << name;
        }
    }
}

TEST(PeerReaders, GdkPixbufLoadsIconsAndAnimatedCursors) {
    Icons icons;
    // The stock icon loader shows one image per file: files of one image.
    struct Case {
        std::vector<std::string> options;
        std::string input;
        const Pixels* pixels;
    } cases[] = {
        {{}, icons.inputs["33x20"], &icons.b},
        // This loader refuses PNG streams in icons ("Compressed icons are
        // not supported"): the 256-pixel image as a bitmap.
        {{"--bmp"}, icons.inputs["256x256"], &icons.c},
        {{"--depth", "4"}, icons.inputs["24x24"], &icons.p},
        {{"--cursor"}, icons.inputs["16x16"], &icons.a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Each case overwrites the same file, so it has to be loaded and compared before the next
        // turn.
        const std::string out = icons.dir.path("one.ico");
        std::vector<std::string> args = {"create", "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.input);
        ASSERT_EQ(run_tamb(args).status, 0);
        GError* error = nullptr;
        GdkPixbuf* p = gdk_pixbuf_new_from_file(out.c_str(), &error);
        ASSERT_NE(p, nullptr) << (error ? error->message : "");
        EXPECT_EQ(uint32_t(gdk_pixbuf_get_width(p)), c.pixels->width);
        EXPECT_EQ(uint32_t(gdk_pixbuf_get_height(p)), c.pixels->height);
        EXPECT_EQ(bgra_of(p), c.pixels->bgra);
        g_object_unref(p);
    }

    // An animation played step by step: its frames, order and delays, with
    // and without a "seq " chunk (frames stored once, their times agreeing
    // for every reading of "rate"), a title and an author.
    std::vector<Pixels> frames;
    std::vector<std::string> inputs;
    // Each frame has its own seed, so a step that shows the wrong frame fails on its pixels and
    // not only on its delay.
    for (uint32_t i = 0; i < 3; ++i) {
        frames.push_back(sample_pixels(32, 32, 40 + i));
        inputs.push_back(icons.dir.write("f" + std::to_string(i) + ".png", png_of(frames.back())));
    }
    // The delays are those expected for each step, found through the frame it shows. With
    // 50,100,200 for the frames and the sequence 2,0,1,0, the steps last 200, 50, 100 and 50.
    // Where no delay is given, 100 is expected.
    const struct {
        std::vector<std::string> options;
        std::vector<uint32_t> steps;
        std::vector<int> delays;
    } animations[] = {
        {{"--delay", "50"}, {0, 1, 2}, {50, 50, 50}},
        {{"--delay", "50", "--sequence", "0,1,2,1"}, {0, 1, 2, 1}, {50, 50, 50, 50}},
        {{"--delays", "50,100,200", "--sequence", "0,1,2,1"}, {0, 1, 2, 1}, {50, 100, 200, 100}},
        {{"--delays", "50,100,200", "--title", "Busy"}, {0, 1, 2}, {50, 100, 200}},
        {{"--author", "Ann", "--sequence", "2,1,0"}, {2, 1, 0}, {100, 100, 100}},
        {{"--delays", "50,100,200", "--sequence", "2,0,1,0", "--title", "Busy", "--author", "Ann"},
         {2, 0, 1, 0}, {200, 50, 100, 50}},
    };
    // Every case writes this one file, and the last case's file is the input of the re-encoding
    // further down. The steps and delays expected there are that case's, so a case added at the
    // end must change them too.
    const std::string file = icons.dir.path("busy.ani");
    for (const auto& anim : animations) {
        std::string what;
        for (const std::string& o : anim.options) what += o + " ";
        SCOPED_TRACE(what);
        std::vector<std::string> args = {"create", "-o", file};
        args.insert(args.end(), anim.options.begin(), anim.options.end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        ASSERT_EQ(run_tamb(args).status, 0);
        std::vector<Bytes> shown;
        for (uint32_t f : anim.steps) shown.push_back(frames[f].bgra);
        expect_plays(file, shown, anim.delays);
    }

    // Re-encoded, an animated cursor plays as it did; and so does the
    // sample, which the generator writes.
    const std::string again = icons.dir.path("again.ani");
    ASSERT_EQ(run_tamb({"create", "-o", again, file}).status, 0);
    std::vector<Bytes> shown;
    for (uint32_t f : {2, 0, 1, 0}) shown.push_back(frames[f].bgra);
    expect_plays(again, shown, {200, 50, 100, 50});
    GError* error = nullptr;
    GdkPixbufAnimation* a = gdk_pixbuf_animation_new_from_file(TAMB_SAMPLES "/pulse.ani", &error);
    ASSERT_NE(a, nullptr) << (error ? error->message : "");
    GTimeVal t = {0, 0};
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(a, &t);
    // Here the delays alone are compared, not the pixels. The iterator is moved on by the expected
    // delay, so it reaches the next step only when the stored delays agree.
    for (int delay : {250, 83, 83, 83, 250, 83, 83, 83}) {
        EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(it), delay);
        g_time_val_add(&t, delay * 1000);
        gdk_pixbuf_animation_iter_advance(it, &t);
    }
    g_object_unref(it);
    g_object_unref(a);
}

// Pillow reads no animated cursors, but it reads cursors: each frame a
// written animated cursor stores, taken from its frame list, is one.
TEST(PeerReaders, PillowReadsEveryFrameOfAnAnimatedCursor) {
    TempDir dir;
    std::vector<std::string> inputs;
    for (uint32_t i = 0; i < 3; ++i) inputs.push_back(dir.write("f" + std::to_string(i) + ".png", png_of(sample_pixels(32, 32, 50 + i))));
    // The walk starts at byte 12, after RIFF, the size and the form type. A chunk is 8 bytes of
    // header and its data, padded to an even length, so 5 bytes of data move the walk by 14. A
    // LIST's data begins with a 4-byte type, which picks out the frames when there are two lists
    // and is skipped before walking them.
    const char* script =
        "import io, struct, sys\n"
        "from PIL import Image\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "def chunks(at, end):\n"
        "    while at + 8 <= end:\n"
        "        cid, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]\n"
        "        yield cid, at + 8, size\n"
        "        at += 8 + size + (size & 1)\n"
        "top = list(chunks(12, len(data)))\n"
        "print(','.join(c.decode() for c, _, _ in top))\n"
        "fram = [(a, n) for c, a, n in top if c == b'LIST' and data[a:a + 4] == b'fram'][0]\n"
        "for (c, a, n), png in zip(chunks(fram[0] + 4, fram[0] + fram[1]), sys.argv[2:]):\n"
        "    im = Image.open(io.BytesIO(data[a:a + n]))\n"
        "    ref = Image.open(png).convert('RGBA')\n"
        "    print(im.format, im.size == ref.size and im.convert('RGBA').tobytes() == ref.tobytes())\n";
    // The chunk names are compared in file order, and "seq " keeps the blank that makes it four
    // characters.
    const struct {
        std::vector<std::string> options;
        std::string chunks;
    } cases[] = {
        {{}, "anih,LIST"},
        {{"--title", "Busy", "--author", "Ann"}, "anih,LIST,LIST"},
        {{"--title", "Busy", "--delays", "50,100,200", "--sequence", "0,1,2,1"}, "anih,LIST,rate,seq ,LIST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunks);
        const std::string file = dir.path("busy.ani");
        std::vector<std::string> args = {"create", "-o", file};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        ASSERT_EQ(run_tamb(args).status, 0);
        std::vector<std::string> py = {"-c", script, file};
        py.insert(py.end(), inputs.begin(), inputs.end());
        const Outcome o = run(TAMB_PYTHON, py);
        EXPECT_EQ(o.status, 0) << o.err;
        // Three lines are expected in every case. The sequence 0,1,2,1 has four steps but still
        // stores three frames, and a frame missing from the list would print a line fewer.
        EXPECT_EQ(o.out, c.chunks + "\nCUR True\nCUR True\nCUR True\n");
    }
}

}  // namespace
