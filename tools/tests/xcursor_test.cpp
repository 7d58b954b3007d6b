// tamb xcursor: Xcursor files read back with libXcursor (sizes, hot spots,
// premultiplied pixels, steps and delays), and cursor packs made by the
// test kit converted to themes, with and without install.inf.
#include <gtest/gtest.h>

#include <filesystem>
// After the test framework: Xlib's macros (None, Status...) would rename its names.
#include <X11/Xcursor/Xcursor.h>

#include "tests/fixtures/audit.h"
#include "tests/kit/corpus.h"
#include "tools/tamb/writing/scale.h"
#include "tools/tests/write_kit.h"

namespace {

using namespace clitest;
namespace fs = std::filesystem;

struct XImage {
    uint32_t size, width, height, xhot, yhot, delay;
    std::vector<uint32_t> argb;
};

std::vector<XImage> load_xcursor(const std::string& path) {
    std::vector<XImage> out;
    XcursorImages* all = XcursorFilenameLoadAllImages(path.c_str());
    if (all == nullptr) return out;
    for (int i = 0; i < all->nimage; ++i) {
        const XcursorImage* im = all->images[i];
        out.push_back({im->size, im->width, im->height, im->xhot, im->yhot, im->delay,
                       std::vector<uint32_t>(im->pixels, im->pixels + size_t(im->width) * im->height)});
    }
    XcursorImagesDestroy(all);
    return out;
}

// Straight BGRA to premultiplied ARGB, each channel c * a / 255 rounded.
std::vector<uint32_t> premultiply(const Bytes& bgra) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < bgra.size(); i += 4) {
        const double a = bgra[i + 3];
        auto m = [&](uint8_t c) { return uint32_t(std::lround(c * a / 255.0)); };
        out.push_back(uint32_t(a) << 24 | m(bgra[i + 2]) << 16 | m(bgra[i + 1]) << 8 | m(bgra[i]));
    }
    return out;
}

// A cursor of the given sizes, hot spots at a quarter of each.
kit::IconFile cursor_file_of(const std::vector<Pixels>& images) {
    kit::IconFile f;
    f.type = 2;
    for (const Pixels& p : images) {
        kit::Image im;
        im.width = int32_t(p.width);
        im.rows = int32_t(p.height);
        im.bitCount = 32;
        for (size_t i = 0; i < p.bgra.size(); i += 4)
            im.values.push_back(uint32_t(p.bgra[i]) | p.bgra[i + 1] << 8 | p.bgra[i + 2] << 16 | uint32_t(p.bgra[i + 3]) << 24);
        im.transparent.assign(size_t(p.width) * p.height, 0);
        im.wPlanes = uint16_t(p.width / 4);
        im.wBitCount = uint16_t(p.height / 4);
        f.images.push_back(im);
    }
    return f;
}
Bytes cursor_of(const std::vector<Pixels>& images) { return kit::build_icon(cursor_file_of(images)); }

Outcome xcursor(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"xcursor"};
    all.insert(all.end(), args.begin(), args.end());
    return run_tamb(all);
}

TEST(Xcursor, EverySizeWithHotSpotsAndPremultipliedPixels) {
    TempDir dir;
    const Pixels big = sample_pixels(32, 32, 1), small = sample_pixels(16, 16, 2);
    // Of two images of one size, the one of more bits is taken.
    kit::IconFile f = cursor_file_of({big, small});
    f.images.insert(f.images.begin(), kit::pattern_image(32, 32, 4, 9));
    const std::string in = dir.write("arrow.cur", kit::build_icon(f));
    const Outcome o = xcursor({"-o", dir.path("out"), in});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.path("out") + "/arrow\n");
    const std::vector<XImage> x = load_xcursor(dir.path("out/arrow"));
    ASSERT_EQ(x.size(), 2u);
    const Pixels* by_size[2] = {&small, &big};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(x[i].size, by_size[i]->width);
        EXPECT_EQ(x[i].width, by_size[i]->width);
        EXPECT_EQ(x[i].xhot, by_size[i]->width / 4);
        EXPECT_EQ(x[i].yhot, by_size[i]->height / 4);
        EXPECT_EQ(x[i].delay, 0u);
        EXPECT_EQ(x[i].argb, premultiply(by_size[i]->bgra));
    }
}

TEST(Xcursor, AnimationStepsAtEverySizeFromEachFramesOwnImage) {
    TempDir dir;
    // Frame 1 lacks the 16-pixel image: its best image is scaled for it.
    const Pixels a32 = sample_pixels(32, 32, 3), a16 = sample_pixels(16, 16, 4), b32 = sample_pixels(32, 32, 5);
    const Bytes ani = kit::riff({kit::anih(2, 3, 0, 0, 0, 6, 3), kit::chunk("rate", kit::u32s({3, 12, 6})),
                                 kit::chunk("seq ", kit::u32s({1, 0, 1})),
                                 kit::frame_list({cursor_of({a32, a16}), cursor_of({b32})})});
    const std::string in = dir.write("busy.ani", ani);
    const Outcome o = xcursor({"-o", dir.path("out"), in});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<XImage> x = load_xcursor(dir.path("out/busy"));
    ASSERT_EQ(x.size(), 6u);
    const tamb::Picture b16 = tamb::fit_within(b32.bgra.data(), 32, 32, 16);
    // Rates belong to frames as the library reads them: frame 1 shows 200 ms.
    const struct {
        uint32_t size;
        const Bytes* pixels;
        uint32_t delay;
    } expected[6] = {{16, &b16.bgra, 200}, {16, &a16.bgra, 50}, {16, &b16.bgra, 200},
                     {32, &b32.bgra, 200}, {32, &a32.bgra, 50}, {32, &b32.bgra, 200}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(x[i].size, expected[i].size);
        EXPECT_EQ(x[i].delay, expected[i].delay);
        EXPECT_EQ(x[i].argb, premultiply(*expected[i].pixels));
        EXPECT_EQ(x[i].xhot, expected[i].size / 4);
    }
}

TEST(Xcursor, RefusedInputsAreNamedAndTheOthersWritten) {
    TempDir dir;
    const std::string good = dir.write("good.cur", cursor_of({sample_pixels(8, 8, 1)}));
    const std::string bad = dir.write("bad.cur", Bytes{0, 0, 2, 0, 1});
    const Outcome o = xcursor({"-o", dir.path("out"), bad, good});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(lines_of(o.err).size(), 1u) << o.err;
    EXPECT_EQ(o.err.rfind(bad + ": ", 0), 0u) << o.err;
    EXPECT_EQ(dir.list("out"), (std::set<std::string>{"good"}));
    // One name twice: the later is NAME~2.
    const std::string ani = dir.write(
        "good.ani", kit::riff({kit::anih(1, 1, 0, 0, 0, 6), kit::frame_list({cursor_of({sample_pixels(8, 8, 2)})})}));
    EXPECT_EQ(xcursor({"-o", dir.path("twice"), good, ani}).status, 0);
    EXPECT_EQ(dir.list("twice"), (std::set<std::string>{"good", "good~2"}));
    EXPECT_EQ(load_xcursor(dir.path("twice/good~2"))[0].argb, premultiply(sample_pixels(8, 8, 2).bgra));
    for (const auto& [args, words] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--theme", "../up", "-o", dir.path("t"), dir.root()}, "--theme needs a plain folder name"},
             {{"--theme", "T", "-o", dir.path("t"), good, bad}, "--theme takes one pack folder"}}) {
        const Outcome u = xcursor(args);
        EXPECT_EQ(u.status, 2);
        EXPECT_NE(u.err.find(words), std::string::npos) << u.err;
    }
    EXPECT_FALSE(fs::exists(dir.path("t")));
    const Outcome help = xcursor({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"--theme", "install.inf", "examples:", "tamb xcursor --theme"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

// Steps that repeat pictures share them: each frame's picture at each size
// is in the file once (with its delay), listed by every step.
TEST(Xcursor, RepeatedStepsShareTheirImages) {
    TempDir dir;
    const std::string in = dir.write("busy.ani", kit::alternating_steps_ani(600));
    Launch launch;
    launch.addressSpace = 1ull << 30;
    const Outcome o = run_program({"xcursor", "-o", dir.path("out"), in}, launch);
    ASSERT_EQ(o.status, 0) << o.err;
    // Header, 1800 table entries, and six chunks: two frames at 16, 24 and 32.
    const uint64_t chunks = 2 * (3 * 36 + 4 * (16 * 16 + 24 * 24 + 32 * 32));
    EXPECT_EQ(fs::file_size(dir.path("out/busy")), 16 + 12 * 1800 + chunks);
    EXPECT_LT(o.peakKiB, 32 << 10);
    const std::vector<XImage> x = load_xcursor(dir.path("out/busy"));
    ASSERT_EQ(x.size(), 1800u);
    for (size_t i = 0; i < x.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(x[i].size, i < 600 ? 16u : i < 1200 ? 24u : 32u);
        EXPECT_EQ(x[i].delay, i % 2 == 0 ? 200u : 100u);  // frame 1 first
        if (i % 600 >= 2) {
            EXPECT_EQ(x[i].argb, x[i - 2].argb);
        }
    }
    EXPECT_NE(x[0].argb, x[1].argb);
}

TEST(Xcursor, BoundsRefusedBeforeAnyPictureIsMade) {
    TempDir dir;
    // One 4096 x 4096 picture: 64 MiB of pixels and the file's headers.
    Pixels grey;
    grey.width = grey.height = 4096;
    grey.bgra.assign(size_t(4096) * 4096 * 4, 0x80);
    kit::IconFile big;
    big.type = 2;
    big.images.push_back(kit::png_image(png_of(grey), 0, 0));
    const struct {
        const char* name;
        Bytes file;
        std::string words;
    } cases[] = {
        {"imageless.ani", kit::frame_without_images_ani(), "frame 1 (shown by step 1) holds no images"},
        {"long.ani", kit::alternating_steps_ani(700), "3 sizes of 700 steps make 2100 images, more than the 2048 an Xcursor file is made with"},
        {"big.cur", kit::build_icon(big), "the Xcursor file would take 67108928 bytes, more than the 67108864 one is made with"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = xcursor({"-o", dir.path("out"), dir.write(c.name, c.file)});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, dir.path(c.name) + ": " + c.words + "\n");
    }
    EXPECT_TRUE(dir.list("out").empty());
}

// A pack of cursors named as packs name them, one of each role but two.
struct Pack {
    TempDir dir;
    std::string folder = dir.path("pack");
    std::vector<std::pair<std::string, std::string>> roles;  // role, file
    void add(const std::string& role, const std::string& file, uint32_t seed) {
        dir.write("pack/" + file, cursor_of({sample_pixels(32, 32, seed)}));
        if (!role.empty()) roles.push_back({role, file});
    }
};

TEST(XcursorTheme, InstallInfExpandingPastItsBoundIsRefused) {
    Pack pack;
    pack.add("Arrow", "arrow.cur", 1);
    // 30,000 times a string of 160 bytes: 4.8 MB from a file of 90 KB.
    const std::string inf = kit::expanding_install_inf(30000), few = kit::expanding_install_inf(3);
    pack.dir.write("pack/install.inf", Bytes(inf.begin(), inf.end()));
    Launch launch;
    launch.addressSpace = 1ull << 30;
    const Outcome o = run_program({"xcursor", "--theme", "Mine", "-o", pack.dir.path("icons"), pack.folder}, launch);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, pack.folder + ": install.inf: a value's [Strings] expand past 65536 bytes, more than any cursor pack's\n");
    EXPECT_LT(o.peakKiB, 32 << 10);
    // Within the bound, a string named a few times is expanded as before.
    pack.dir.write("pack/install.inf", Bytes(few.begin(), few.end()));
    EXPECT_EQ(run_program({"xcursor", "--theme", "Mine", "-o", pack.dir.path("icons"), pack.folder}, launch).status, 0);
}

void expect_theme(const Pack& pack, const std::string& summary, const std::vector<std::pair<std::string, std::string>>& links) {
    const Outcome o = run_tamb({"xcursor", "--theme", "Mine", "-o", pack.dir.path("icons"), pack.folder});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(summary), std::string::npos) << o.out;
    const std::string cursors = pack.dir.path("icons/Mine/cursors");
    for (const auto& [name, target] : links) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(cursors + "/" + name));
        if (name != target) {
            EXPECT_EQ(fs::read_symlink(cursors + "/" + name).string(), target);
        }
        EXPECT_EQ(load_xcursor(cursors + "/" + name).size(), 1u);
    }
    EXPECT_EQ(text_of(kit::read_all(pack.dir.path("icons/Mine/index.theme"))),
              "[Icon Theme]\nName=Mine\nComment=Mine cursors, converted from a Windows cursor pack by tamb\n"
              "Inherits=Adwaita\n");
}

TEST(XcursorTheme, RolesFromTheUsualFileNames) {
    Pack pack;
    const char* names[][2] = {
        {"Arrow", "Normal Select.cur"}, {"Help", "aero_helpsel.cur"}, {"AppStarting", "Working In Background.ani"},
        {"Wait", "busy_l.cur"}, {"Crosshair", "Precision.cur"}, {"IBeam", "beam_r.cur"}, {"NWPen", "Handwriting.cur"},
        {"No", "aero_unavail.cur"}, {"SizeNS", "Vertical Resize.cur"}, {"SizeWE", "aero_ew.cur"},
        {"SizeNWSE", "Diagonal Resize 1.cur"}, {"SizeNESW", "dgn2.cur"}, {"SizeAll", "Move.cur"},
        {"", "zoom.cur"},
    };
    uint32_t seed = 1;
    for (auto& n : names) pack.add(n[0], n[1], seed++);
    pack.dir.write("pack/readme.txt", Bytes{'h', 'i'});
    expect_theme(pack, "icons/Mine: 13 roles (by file name), 168 names, missing: UpArrow, Hand",
                 {{"default", "default"}, {"left_ptr", "default"}, {"help", "help"}, {"progress", "progress"},
                  {"left_ptr_watch", "progress"}, {"wait", "wait"}, {"watch", "wait"}, {"crosshair", "crosshair"},
                  {"text", "text"}, {"xterm", "text"}, {"pencil", "pencil"}, {"not-allowed", "not-allowed"},
                  {"circle", "not-allowed"}, {"ns-resize", "ns-resize"}, {"ew-resize", "ew-resize"},
                  {"nwse-resize", "nwse-resize"}, {"nesw-resize", "nesw-resize"}, {"move", "move"}, {"fleur", "move"}});
    EXPECT_FALSE(fs::exists(pack.dir.path("icons/Mine/cursors/pointer")));
    EXPECT_FALSE(fs::exists(pack.dir.path("icons/Mine/cursors/up-arrow")));
}

TEST(XcursorTheme, RolesFromInstallInf) {
    // Names that say nothing: only install.inf tells the roles, through its
    // scheme line and its per-role lines, with [Strings] substituted.
    Pack pack;
    for (uint32_t i = 0; i < 6; ++i) pack.add("", "c" + std::to_string(i) + ".cur", 10 + i);
    pack.add("", "Hand.cur", 20);  // named as a role, but install.inf says otherwise
    const std::string inf =
        "[Version]\r\nsignature=\"$CHICAGO$\"\r\n\r\n"
        "[Scheme.Reg]\r\n"
        "HKCU,\"Control Panel\\Cursors\\Schemes\",\"%SCHEME_NAME%\",,\"%10%\\%CUR_DIR%\\%pointer%,%10%\\%CUR_DIR%\\%help%,"
        "%10%\\%CUR_DIR%\\%work%,,,,,,,,,,,,%10%\\%CUR_DIR%\\%link%\"\r\n"
        "HKCU,\"Control Panel\\Cursors\",Crosshair,0x00020000,\"%10%\\%CUR_DIR%\\%cross%\"\r\n"
        "HKCU,\"Control Panel\\Cursors\",UpArrow,0x00020000,\"%10%\\%CUR_DIR%\\gone.cur\"\r\n"
        "\r\n[Strings]\r\nCUR_DIR = \"Cursors\\Mine\"\r\nSCHEME_NAME = \"Mine\"\r\n"
        "pointer = \"c3.cur\"\r\nhelp = \"C0.CUR\"\r\nwork = \"c5.cur\"\r\nlink = \"c1.cur\"\r\ncross = \"c2.cur\"\r\n";
    pack.dir.write("pack/install.inf", Bytes(inf.begin(), inf.end()));
    expect_theme(pack, "icons/Mine: 5 roles (5 from install.inf, 0 by file name), 93 names, missing: Wait, IBeam, "
                       "NWPen, No, SizeNS, SizeWE, SizeNWSE, SizeNESW, SizeAll, UpArrow (install.inf names gone.cur, "
                       "which the pack lacks)",
                 {{"default", "default"}, {"help", "help"}, {"progress", "progress"}, {"pointer", "pointer"},
                  {"hand2", "pointer"}, {"crosshair", "crosshair"}});
    // Each role's file is the one install.inf named.
    const std::string cursors = pack.dir.path("icons/Mine/cursors");
    const std::pair<const char*, uint32_t> chosen[] = {{"default", 13}, {"help", 10}, {"progress", 15}, {"pointer", 11},
                                                      {"crosshair", 12}};
    for (const auto& [name, seed] : chosen)
        EXPECT_EQ(load_xcursor(cursors + "/" + name)[0].argb, premultiply(sample_pixels(32, 32, seed).bgra)) << name;
}

TEST(XcursorTheme, TheCorpusCursorsAsOnePack) {
    const std::string corpus = kit::corpus_dir();
    if (!fs::is_directory(corpus + "/valid/cur")) GTEST_SKIP() << "no corpus at " << corpus;
    TempDir dir;
    fs::create_directories(dir.path("pack"));
    for (const char* sub : {"/valid/cur", "/valid/ani"})
        for (const auto& e : fs::directory_iterator(corpus + sub))
            fs::copy_file(e.path(), dir.path("pack/" + e.path().filename().string()));
    const Outcome o = run_tamb({"xcursor", "--theme", "Corpus", "-o", dir.path("icons"), dir.path("pack")});
    EXPECT_EQ(o.status, 0) << o.err;
    std::printf("%s", o.out.c_str());
    EXPECT_NE(o.out.find("Arrow: pillow-aero_arrow.cur"), std::string::npos) << o.out;
    EXPECT_EQ(load_xcursor(dir.path("icons/Corpus/cursors/wait")).size() % 18, 0u);
}

}  // namespace
