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

// A copy that owns its pixels, so a test can keep images after libXcursor's list is freed.
struct XImage {
    uint32_t size, width, height, xhot, yhot, delay;
    std::vector<uint32_t> argb;
};

// The images libXcursor gave, copied out, and its list freed.
std::vector<XImage> taken(XcursorImages* all) {
    std::vector<XImage> out;
    // libXcursor gives null when a file or name cannot be loaded. That becomes an empty list, so
    // callers check the size before they index it.
    if (all == nullptr) return out;
    for (int i = 0; i < all->nimage; ++i) {
        const XcursorImage* im = all->images[i];
        out.push_back({im->size, im->width, im->height, im->xhot, im->yhot, im->delay,
                       std::vector<uint32_t>(im->pixels, im->pixels + size_t(im->width) * im->height)});
    }
    XcursorImagesDestroy(all);
    return out;
}

std::vector<XImage> load_xcursor(const std::string& path) { return taken(XcursorFilenameLoadAllImages(path.c_str())); }

// Straight BGRA to premultiplied ARGB, each channel c * a / 255 rounded.
std::vector<uint32_t> premultiply(const Bytes& bgra) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < bgra.size(); i += 4) {
        const double a = bgra[i + 3];
        // A channel of 200 under alpha 128 is 200 * 128 / 255 = 100.4 and gives 100. Under alpha 0
        // the whole pixel becomes 0, so any colour hidden there does not count in a comparison.
        auto m = [&](uint8_t c) { return uint32_t(std::lround(c * a / 255.0)); };
        out.push_back(uint32_t(a) << 24 | m(bgra[i + 2]) << 16 | m(bgra[i + 1]) << 8 | m(bgra[i]));
    }
    return out;
}

// A cursor of the given sizes, hot spots at a quarter of each.
kit::IconFile cursor_file_of(const std::vector<Pixels>& images) {
    kit::IconFile f;
    // Type 2 in the file's header marks a cursor; an icon is 1.
    f.type = 2;
    for (const Pixels& p : images) {
        kit::Image im;
        im.width = int32_t(p.width);
        im.rows = int32_t(p.height);
        im.bitCount = 32;
        for (size_t i = 0; i < p.bgra.size(); i += 4)
            im.values.push_back(uint32_t(p.bgra[i]) | p.bgra[i + 1] << 8 | p.bgra[i + 2] << 16 | uint32_t(p.bgra[i + 3]) << 24);
        // No pixel is set in the mask, so transparency comes from the alpha of the 32-bit pixels
        // alone.
        im.transparent.assign(size_t(p.width) * p.height, 0);
        // In a cursor's directory entry the two fields that hold planes and bit count for an icon
        // hold the hot spot's x and y. A 32-pixel image gets 8,8 this way.
        im.wPlanes = uint16_t(p.width / 4);
        im.wBitCount = uint16_t(p.height / 4);
        f.images.push_back(im);
    }
    return f;
}
Bytes cursor_of(const std::vector<Pixels>& images) { return kit::build_icon(cursor_file_of(images)); }

size_t dir_size(const std::string& dir) {
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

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
    // The 4-bit image goes in front of the 32-bit one of the same size, so taking the first that
    // fits would give the wrong pixels below.
    f.images.insert(f.images.begin(), kit::pattern_image(32, 32, 4, 9));
    const std::string in = dir.write("arrow.cur", kit::build_icon(f));
    const Outcome o = xcursor({"-o", dir.path("out"), in});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.path("out") + "/arrow\n");
    const std::vector<XImage> x = load_xcursor(dir.path("out/arrow"));
    ASSERT_EQ(x.size(), 2u);
    // The images come back with the smallest size first, although the cursor file lists the large
    // one first.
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
    // Two frames are played in three steps, 1, 0, 1. Frame 0 holds 32- and 16-pixel images and
    // frame 1 a 32-pixel one only, so the 16-pixel version of frame 1 has to be made.
    const Bytes ani = kit::riff({kit::anih(2, 3, 0, 0, 0, 6, 3), kit::chunk("rate", kit::u32s({3, 12, 6})),
                                 kit::chunk("seq ", kit::u32s({1, 0, 1})),
                                 kit::frame_list({cursor_of({a32, a16}), cursor_of({b32})})});
    const std::string in = dir.write("busy.ani", ani);
    const Outcome o = xcursor({"-o", dir.path("out"), in});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<XImage> x = load_xcursor(dir.path("out/busy"));
    // Three steps at two sizes make six images: all the steps at 16 pixels, then all at 32.
    ASSERT_EQ(x.size(), 6u);
    // The expected picture is made with the scaling function itself, so this checks which image is
    // scaled and where it is shown, not the averaging.
    const tamb::Picture b16 = tamb::fit_within(b32.bgra.data(), 32, 32, 16);
    // Rates belong to frames as the library reads them: frame 1 shows 200 ms.
    const struct {
        // Rates count sixtieths of a second, so 3 and 12 are 50 and 200 ms. They go to frames 0
        // and 1, not to the steps in turn; the steps 1, 0, 1 therefore last 200, 50 and 200, and
        // the third rate, 6, is not used.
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
        // The hot spot is scaled with the picture: frame 1 has it at 8 of 32 pixels, which becomes
        // 4 of 16.
        EXPECT_EQ(x[i].xhot, expected[i].size / 4);
    }
}

TEST(Xcursor, RefusedInputsAreNamedAndTheOthersWritten) {
    TempDir dir;
    const std::string good = dir.write("good.cur", cursor_of({sample_pixels(8, 8, 1)}));
    // Five bytes end inside the 6-byte header of a cursor file, so it cannot be read at all.
    const std::string bad = dir.write("bad.cur", Bytes{0, 0, 2, 0, 1});
    // The bad file comes first, so the good one is written only if the run goes on after a
    // failure. The exit status still tells of it.
    const Outcome o = xcursor({"-o", dir.path("out"), bad, good});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(lines_of(o.err).size(), 1u) << o.err;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(o.err.rfind(bad + ": ", 0), 0u) << o.err;
    EXPECT_EQ(dir.list("out"), (std::set<std::string>{"good"}));
    // One name twice: the later is NAME~2.
    const std::string ani = dir.write(
        "good.ani", kit::riff({kit::anih(1, 1, 0, 0, 0, 6), kit::frame_list({cursor_of({sample_pixels(8, 8, 2)})})}));
    // Output names are the input names without their extension, so good.cur and good.ani both ask
    // for "good".
    EXPECT_EQ(xcursor({"-o", dir.path("twice"), good, ani}).status, 0);
    EXPECT_EQ(dir.list("twice"), (std::set<std::string>{"good", "good~2"}));
    EXPECT_EQ(load_xcursor(dir.path("twice/good~2"))[0].argb, premultiply(sample_pixels(8, 8, 2).bgra));
    // An output that cannot be written is the line's subject, not the input.
    fs::create_directories(dir.path("blocked/good"));
    const Outcome blocked = xcursor({"-o", dir.path("blocked"), good});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.errLines(), std::vector<std::string>{dir.path("blocked/good") + ": cannot write: it is a folder"});
    // These are wrong command lines, answered with status 2, where an input that fails gives 1.
    // Neither may create the output folder, which is checked after the loop.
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
    // Together with the peak checked below, the limit makes a copy of the pixels for every step
    // show up as a failure.
    Launch launch;
    launch.addressSpace = 1ull << 30;
    const Outcome o = run_program({"xcursor", "-o", dir.path("out"), in}, launch);
    ASSERT_EQ(o.status, 0) << o.err;
    // Header, 1800 table entries, and six chunks: two frames at 16, 24 and 32.
    const uint64_t chunks = 2 * (3 * 36 + 4 * (16 * 16 + 24 * 24 + 32 * 32));
    // The file header is 16 bytes, a table entry 12, and an image chunk 36 and 4 for each pixel.
    // The three sizes have 256 + 576 + 1024 = 1856 pixels, so a frame takes 108 + 7424 = 7532
    // bytes. Two frames, 21600 bytes of table and the header make 36680.
    EXPECT_EQ(fs::file_size(dir.path("out/busy")), 16 + 12 * 1800 + chunks);
    // The peak is in KiB, so the bound is 32 MiB. Under the sanitizers the peak is reported as 0
    // and this check holds by itself.
    EXPECT_LT(o.peakKiB, 32 << 10);
    const std::vector<XImage> x = load_xcursor(dir.path("out/busy"));
    ASSERT_EQ(x.size(), 1800u);
    for (size_t i = 0; i < x.size(); ++i) {
        SCOPED_TRACE(i);
        // The table is grouped by size: entries 0 to 599 are the steps at 16 pixels, 600 to 1199
        // at 24, and the rest at 32.
        EXPECT_EQ(x[i].size, i < 600 ? 16u : i < 1200 ? 24u : 32u);
        EXPECT_EQ(x[i].delay, i % 2 == 0 ? 200u : 100u);  // frame 1 first
        // Two frames take turns, so a step looks like the one two before it. The first two steps
        // of a size have no such neighbour, since entry 598 is of another size than entry 600.
        if (i % 600 >= 2) {
            EXPECT_EQ(x[i].argb, x[i - 2].argb);
        }
    }
    // Without this, a file that showed one frame in every step would pass the loop above.
    EXPECT_NE(x[0].argb, x[1].argb);
}

TEST(Xcursor, BoundsRefusedBeforeAnyPictureIsMade) {
    TempDir dir;
    // One 4096 x 4096 picture: 64 MiB of pixels and the file's headers.
    Pixels grey;
    grey.width = grey.height = 4096;
    // The pixels alone are 4096 * 4096 * 4 = 67108864 bytes, exactly the bound. The file header,
    // one table entry and one chunk header add 16 + 12 + 36 = 64, which gives the 67108928 of the
    // message and puts the file just past it.
    grey.bgra.assign(size_t(4096) * 4096 * 4, 0x80);
    kit::IconFile big;
    big.type = 2;
    big.images.push_back(kit::png_image(png_of(grey), 0, 0));
    // Each file breaks a different bound: a frame without images, too many images (3 sizes * 700
    // steps = 2100, over 2048) and too many bytes.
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
    // The cases share one output folder, so this covers all three refusals: none may leave a file,
    // not even a partial one.
    EXPECT_TRUE(dir.list("out").empty());
}

// A pack of cursors named as packs name them, one of each role but two.
struct Pack {
    // dir must stay declared before folder, whose initial value is made from it; members are
    // initialised in the order of declaration.
    TempDir dir;
    std::string folder = dir.path("pack");
    std::vector<std::pair<std::string, std::string>> roles;  // role, file
    // The content is a plain 32-pixel cursor whatever the name's extension, so a pack's .ani files
    // hold cursors as well. The seed makes the pictures differ, so a test can tell which file a
    // theme name shows.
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
    // The expansion is held to 1 GiB of address space here and to 32 MiB of resident memory below,
    // so building the whole value before refusing it does not go unnoticed when the value is
    // large.
    launch.addressSpace = 1ull << 30;
    const Outcome o = run_program({"xcursor", "--theme", "Mine", "-o", pack.dir.path("icons"), pack.folder}, launch);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, pack.folder + ": install.inf: a value's [Strings] expand past 65536 bytes, more than any cursor pack's\n");
    EXPECT_LT(o.peakKiB, 32 << 10);
    // Within the bound, a string named a few times is expanded as before.
    pack.dir.write("pack/install.inf", Bytes(few.begin(), few.end()));
    // The same pack and limit are used with a new install.inf, so what decides between refusal and
    // success is the number of repetitions.
    EXPECT_EQ(run_program({"xcursor", "--theme", "Mine", "-o", pack.dir.path("icons"), pack.folder}, launch).status, 0);
}

// Converts the pack to a theme named Mine and checks the summary, the cursor names and the index.
// In links, a name equal to its target stands for the cursor file itself and any other for a
// symbolic link to it.
void expect_theme(const Pack& pack, const std::string& summary, const std::vector<std::pair<std::string, std::string>>& links) {
    const Outcome o = run_tamb({"xcursor", "--theme", "Mine", "-o", pack.dir.path("icons"), pack.folder});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(summary), std::string::npos) << o.out;
    const std::string cursors = pack.dir.path("icons/Mine/cursors");
    for (const auto& [name, target] : links) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(cursors + "/" + name));
        // The link's text is compared as stored. It is the bare name of a file in the same folder,
        // so the theme still works after it is moved.
        if (name != target) {
            EXPECT_EQ(fs::read_symlink(cursors + "/" + name).string(), target);
        }
        // Loading goes through the link, so this also shows that the target exists and is a cursor
        // of one image.
        EXPECT_EQ(load_xcursor(cursors + "/" + name).size(), 1u);
    }
    EXPECT_EQ(text_of(kit::read_all(pack.dir.path("icons/Mine/index.theme"))),
              "[Icon Theme]\nName=Mine\nComment=Mine cursors, converted from a Windows cursor pack by tamb\n"
              "Inherits=Adwaita\n");
}

TEST(XcursorTheme, RolesFromTheUsualFileNames) {
    Pack pack;
    // The file names mix several styles, with different words, case, prefixes and endings for the
    // same roles. zoom.cur has an empty role because it plays none, and UpArrow and Hand are left
    // out so that they are reported missing.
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
    // A role the pack lacks gets no name in the theme at all, not a link that leads nowhere, so a
    // lookup can go on to the inherited theme.
    EXPECT_FALSE(fs::exists(pack.dir.path("icons/Mine/cursors/pointer")));
    EXPECT_FALSE(fs::exists(pack.dir.path("icons/Mine/cursors/up-arrow")));
}

TEST(XcursorTheme, RolesFromInstallInf) {
    // Names that say nothing: only install.inf tells the roles, through its
    // scheme line and its per-role lines, with [Strings] substituted.
    Pack pack;
    // The file c0.cur has seed 10, c1.cur seed 11 and so on, which lets the check at the end tell
    // the files apart by their pixels.
    for (uint32_t i = 0; i < 6; ++i) pack.add("", "c" + std::to_string(i) + ".cur", 10 + i);
    pack.add("", "Hand.cur", 20);  // named as a role, but install.inf says otherwise
    // The scheme line gives files by position: the first three are Arrow, Help and AppStarting,
    // and the empty places up to the last, Hand, leave their roles unset. Crosshair and UpArrow
    // have lines of their own. C0.CUR must match c0.cur despite the case, and gone.cur names a
    // file that does not exist, so UpArrow stays missing with that reason.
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
    // The seeds follow from [Strings]: pointer is c3.cur, so 10 + 3 = 13, help is c0.cur and gives
    // 10, work is c5.cur and gives 15. The link role is c1.cur with 11, not Hand.cur with seed 20.
    const std::pair<const char*, uint32_t> chosen[] = {{"default", 13}, {"help", 10}, {"progress", 15}, {"pointer", 11},
                                                      {"crosshair", 12}};
    for (const auto& [name, seed] : chosen)
        EXPECT_EQ(load_xcursor(cursors + "/" + name)[0].argb, premultiply(sample_pixels(32, 32, seed).bgra)) << name;
}

// A whole pack named as the pointer dialog names its cursors.
const char* const kWholePack[15] = {"Normal Select.cur", "Help Select.cur", "Working in Background.ani", "Busy.ani",
                                    "Precision Select.cur", "Text Select.cur", "Handwriting.cur", "Unavailable.cur",
                                    "Vertical Resize.cur", "Horizontal Resize.cur", "Diagonal Resize 1.cur",
                                    "Diagonal Resize 2.cur", "Move.cur", "Alternate Select.cur", "Link Select.cur"};

// What libXcursor finds of the name in the theme, through XCURSOR_PATH.
std::vector<XImage> look_up(const std::string& path, const std::string& theme, const std::string& name) {
    // The search path holds the test's folder alone, so cursor themes installed on the machine
    // cannot supply a name this theme lacks.
    setenv("XCURSOR_PATH", path.c_str(), 1);
    return taken(XcursorLibraryLoadImages(name.c_str(), theme.c_str(), 32));
}

TEST(XcursorTheme, LibXcursorFindsEveryNameDesktopsLookUp) {
    Pack pack;
    // A file's seed is its place in the list plus one: Vertical Resize.cur at index 8 has seed 9
    // and Link Select.cur at index 14 has 15. The pixel checks below rely on this order.
    for (uint32_t r = 0; r < 15; ++r) pack.add("", kWholePack[r], r + 1);
    // Another theme, inherited, lends what this one lacks.
    pack.dir.write("icons/Base/cursors/only-in-base", Bytes());
    ASSERT_EQ(xcursor({"-o", pack.dir.path("icons/Base/cursors"), pack.folder + "/Move.cur"}).status, 0);
    // The converted cursor replaces the empty file written above under the same name. That name is
    // one the new theme does not have, so it can be found through inheritance alone.
    fs::rename(pack.dir.path("icons/Base/cursors/Move"), pack.dir.path("icons/Base/cursors/only-in-base"));
    // This index names no further theme, so the search ends at Base.
    pack.dir.write("icons/Base/index.theme", Bytes{'[', 'I', ']', '\n'});
    const Outcome o = xcursor({"--theme", "Mine", "--inherits", "Base", "-o", pack.dir.path("icons"), pack.folder});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("icons/Mine: 15 roles (by file name), 187 names, missing: none"), std::string::npos) << o.out;
    const std::string icons = pack.dir.path("icons");
    // The freedesktop cursor names and CSS's, X11's core cursor font, and
    // what Qt and GTK ask for beyond them.
    const char* names[] = {
        "default", "context-menu", "help", "pointer", "progress", "wait", "cell", "crosshair", "text", "vertical-text",
        "alias", "copy", "move", "no-drop", "not-allowed", "grab", "grabbing", "all-scroll", "col-resize", "row-resize",
        "n-resize", "e-resize", "s-resize", "w-resize", "ne-resize", "nw-resize", "sw-resize", "se-resize", "ew-resize",
        "ns-resize", "nesw-resize", "nwse-resize", "zoom-in", "zoom-out", "dnd-ask", "dnd-copy", "dnd-link", "dnd-move",
        "dnd-none", "X_cursor", "arrow", "based_arrow_down", "based_arrow_up", "boat", "bogosity", "bottom_left_corner",
        "bottom_right_corner", "bottom_side", "bottom_tee", "box_spiral", "center_ptr", "circle", "clock", "coffee_mug",
        "cross", "cross_reverse", "diamond_cross", "dot", "dotbox", "double_arrow", "draft_large", "draft_small",
        "draped_box", "exchange", "fleur", "gobbler", "gumby", "hand1", "hand2", "heart", "icon", "iron_cross", "left_ptr",
        "left_side", "left_tee", "leftbutton", "ll_angle", "lr_angle", "man", "middlebutton", "mouse", "pencil", "pirate",
        "plus", "question_arrow", "right_ptr", "right_side", "right_tee", "rightbutton", "rtl_logo", "sailboat",
        "sb_down_arrow", "sb_h_double_arrow", "sb_left_arrow", "sb_right_arrow", "sb_up_arrow", "sb_v_double_arrow",
        "shuttle", "sizing", "spider", "spraycan", "star", "target", "tcross", "top_left_arrow", "top_left_corner",
        "top_right_corner", "top_side", "top_tee", "trek", "ul_angle", "umbrella", "ur_angle", "watch", "xterm",
        "up_arrow", "split_h", "split_v", "size_ver", "size_hor", "size_bdiag", "size_fdiag", "size_all", "pointing_hand",
        "forbidden", "whats_this", "left_ptr_watch", "openhand", "closedhand", "ibeam", "half-busy",
        "e29285e634086352946a0e7090d73106", "5aca4d189052212118709018842178c0", "208530c400c041818281048008011002",
        "only-in-base"};
    for (const char* n : names) EXPECT_FALSE(look_up(icons, "Mine", n).empty()) << n;
    // Each name shows its role's cursor: the resize names the resize one.
    EXPECT_EQ(look_up(icons, "Mine", "row-resize")[0].argb, premultiply(sample_pixels(32, 32, 9).bgra));
    // Seed 15 is the Link Select cursor: the open hand is a name of the link role, as row-resize
    // is one of the vertical resize.
    EXPECT_EQ(look_up(icons, "Mine", "openhand")[0].argb, premultiply(sample_pixels(32, 32, 15).bgra));
    // right_ptr is the arrow mirrored, its hot spot with it.
    const XImage arrow = look_up(icons, "Mine", "default")[0], right = look_up(icons, "Mine", "right_ptr")[0];
    // Columns run from 0 to 31, so x becomes 31 - x: the hot spot at 8 moves to 23. Rows are not
    // changed.
    EXPECT_EQ(right.xhot, 31 - arrow.xhot);
    EXPECT_EQ(right.yhot, arrow.yhot);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(right.argb[y * 32 + x], arrow.argb[y * 32 + 31 - x]) << x << "," << y;
    EXPECT_NE(text_of(kit::read_all(icons + "/Mine/index.theme")).find("\nInherits=Base\n"), std::string::npos);
    // Without --inherits, Adwaita; with an empty one, none.
    EXPECT_EQ(xcursor({"--theme", "Mine", "--inherits", "", "-o", icons, pack.folder}).status, 0);
    // An empty value leaves out the whole Inherits line; it does not write one without a theme,
    // nor fall back to the default.
    EXPECT_EQ(text_of(kit::read_all(icons + "/Mine/index.theme")).find("Inherits"), std::string::npos);
}

TEST(XcursorTheme, TheFolderHoldsOnlyThePackJustConverted) {
    Pack pack;
    for (uint32_t r = 0; r < 15; ++r) pack.add("", kWholePack[r], r + 1);
    const std::string icons = pack.dir.path("icons");
    ASSERT_EQ(xcursor({"--theme", "Mine", "-o", icons, pack.folder}).status, 0);
    TempDir other;
    other.write("pack/busy.ani", kit::riff({kit::anih(1, 1, 0, 0, 0, 6), kit::frame_list({cursor_of({sample_pixels(8, 8, 2)})})}));
    // The same theme name is converted again from a pack with a single cursor, so what the first
    // pack left there would show.
    ASSERT_EQ(xcursor({"--theme", "Mine", "-o", icons, other.path("pack")}).status, 0);
    // The second pack's cursor and its names, nothing of the first, and no
    // folder left beside it.
    EXPECT_EQ(dir_size(icons + "/Mine/cursors"), 4u);
    EXPECT_TRUE(fs::exists(icons + "/Mine/cursors/wait"));
    // The first pack had an Arrow and the second has none, so a leftover "default" would mean the
    // two were merged.
    EXPECT_FALSE(fs::exists(icons + "/Mine/cursors/default"));
    EXPECT_EQ(pack.dir.list("icons"), (std::set<std::string>{"Mine"}));
    // A pack of no cursors, or of none that plays a role, is refused and
    // the theme there left as it was.
    TempDir empty;
    empty.write("pack/readme.txt", Bytes{'h', 'i'});
    TempDir roleless;
    roleless.write("pack/zoom.cur", cursor_of({sample_pixels(8, 8, 3)}));
    // Both messages are compared whole. The first folder has no cursor at all, the second has one
    // whose name matches no role, and the message lists it.
    const std::pair<std::string, std::string> refused[] = {
        {empty.path("pack"), empty.path("pack") + ": no .cur or .ani files; nothing written\n"},
        {roleless.path("pack"), roleless.path("pack") + ": none of its 1 cursors plays a role (zoom.cur); nothing written\n"}};
    for (const auto& [folder, words] : refused) {
        const Outcome o = xcursor({"--theme", "Mine", "-o", icons, folder});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, words);
        EXPECT_TRUE(fs::exists(icons + "/Mine/cursors/wait"));
        EXPECT_EQ(pack.dir.list("icons"), (std::set<std::string>{"Mine"}));
    }
    // With no theme there beforehand, a refusal must not create even the output folder.
    EXPECT_EQ(xcursor({"--theme", "New", "-o", pack.dir.path("fresh"), empty.path("pack")}).status, 1);
    EXPECT_FALSE(fs::exists(pack.dir.path("fresh")));
}

TEST(XcursorTheme, LinksThatLeadOutOfThePackAreNotFollowed) {
    Pack pack;
    pack.add("Arrow", "arrow.cur", 1);
    // This file is in the test's folder but beside the pack, and its name would give it the Wait
    // role if the link to it were followed.
    pack.dir.write("elsewhere/busy.ani", cursor_of({sample_pixels(32, 32, 2)}));
    pack.dir.write("pack/sub/text.cur", cursor_of({sample_pixels(32, 32, 3)}));
    fs::create_symlink(pack.dir.path("elsewhere/busy.ani"), pack.folder + "/busy.ani");
    // The links have names that would be used: help.cur would play a role and install.inf would be
    // read for roles. Leaving them out therefore changes the result and is not just a matter of
    // skipping unknown files.
    fs::create_symlink("/etc/passwd", pack.folder + "/help.cur");
    fs::create_symlink("/proc/self/environ", pack.folder + "/install.inf");
    fs::create_symlink("sub/text.cur", pack.folder + "/beam.cur");  // inside: followed
    const Outcome o = xcursor({"--theme", "Mine", "-o", pack.dir.path("icons"), pack.folder});
    ASSERT_EQ(o.status, 0) << o.err;
    // A link that is left out is no failure: it is listed on standard output and the status stays
    // 0.
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("not followed (links that lead out of the pack): busy.ani, help.cur, install.inf\n"),
              std::string::npos) << o.out;
    // The two roles are Arrow and IBeam, the second through the link that stays inside the pack.
    EXPECT_NE(o.out.find("2 roles (by file name)"), std::string::npos) << o.out;
    EXPECT_EQ(load_xcursor(pack.dir.path("icons/Mine/cursors/text"))[0].argb, premultiply(sample_pixels(32, 32, 3).bgra));
    EXPECT_FALSE(fs::exists(pack.dir.path("icons/Mine/cursors/wait")));
}

TEST(XcursorTheme, ThemeNamesAreOnePrintableFolderName) {
    Pack pack;
    pack.add("Arrow", "arrow.cur", 1);
    // The names are written into index.theme, where a line is a setting: a theme called x, a line
    // break and Inherits=evil would add a setting of its own. The message shows the line break as
    // \x0A, so it stays on one line itself.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--theme", "x\nInherits=evil"}, "--theme needs a plain folder name of printable characters, not 'x\\x0AInherits=evil'"},
        {{"--theme", "a/b"}, "--theme needs a plain folder name"},
        {{"--theme", ".."}, "--theme needs a plain folder name"},
        {{"--theme", "tab\there"}, "--theme needs a plain folder name"},
        {{"--theme", "Mine", "--inherits", "Adwaita\nName=evil"}, "--inherits needs theme names of printable characters"},
        {{"--theme", "Mine", "--inherits", "a,,b"}, "--inherits needs theme names"},
    };
    for (const auto& [args, words] : cases) {
        std::vector<std::string> all = args;
        // The rest of the command line is valid, so the theme or inherited name must be what is
        // refused.
        all.insert(all.end(), {"-o", pack.dir.path("icons"), pack.folder});
        const Outcome o = xcursor(all);
        EXPECT_EQ(o.status, 2) << args[1];
        EXPECT_NE(o.err.find(words), std::string::npos) << o.err;
    }
    // Names are checked before anything is written, so after all the refusals the output folder
    // still does not exist.
    EXPECT_FALSE(fs::exists(pack.dir.path("icons")));
    // Names of other scripts are printable.
    EXPECT_EQ(xcursor({"--theme", "Curseurs \xC3\xA9t\xC3\xA9", "-o", pack.dir.path("icons"), pack.folder}).status, 0);
}

// An I-beam as old packs draw it: white where the mask is set, which
// Windows draws by inverting the screen.
TEST(XcursorTheme, InvertingPixelsShowBlackEdgedWithWhite) {
    kit::Image beam;
    beam.width = beam.rows = 8;
    beam.bitCount = 1;
    beam.palette = {0xFF000000, 0xFFFFFFFF};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The bar is column 3, rows 1 to 6. There the colour is white and the mask is set,
            // which inverts the screen; the other masked pixels are black and so simply
            // transparent.
            const bool bar = x == 3 && y >= 1 && y <= 6;
            beam.values.push_back(bar ? 1 : 0);
            beam.transparent.push_back(y == 7 && x == 7 ? 0 : 1);  // one opaque black pixel in a corner
        }
    Pack pack;
    pack.dir.write("pack/beam.cur", kit::build_icon({beam}, 2));
    pack.add("Arrow", "arrow.cur", 1);
    const Outcome o = xcursor({"--theme", "Mine", "-o", pack.dir.path("icons"), pack.folder});
    ASSERT_EQ(o.status, 0) << o.err;
    // The line breaks on both sides make this the whole line, so IBeam is the only role reported
    // and the arrow is not counted as inverting.
    EXPECT_NE(o.out.find("\ninverting pixels, shown black edged with white: IBeam\n"), std::string::npos) << o.out;
    const std::vector<XImage> x = load_xcursor(pack.dir.path("icons/Mine/cursors/text"));
    ASSERT_EQ(x.size(), 1u);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t c = 0; c < 8; ++c) {
            // The bar itself becomes black.
            const bool bar = c == 3 && y >= 1 && y <= 6;
            // The white edge is one pixel wide on all sides and includes the corners: columns 2 to
            // 4, with rows 0 and 7 closing the ends.
            const bool edge = !bar && c >= 2 && c <= 4 && y <= 7;
            // The pixel at 7,7 is black and not masked, so it is ordinary opaque black: it keeps
            // its colour and gets no edge. All that is left is fully transparent.
            const uint32_t want = bar ? 0xFF000000 : (y == 7 && c == 7) ? 0xFF000000 : edge ? 0xFFFFFFFF : 0;
            EXPECT_EQ(x[0].argb[y * 8 + c], want) << c << "," << y;
        }
    // The arrow's 32-bit pixels are its own, whatever their colour under alpha 0.
    EXPECT_EQ(o.out.find("Arrow: arrow.cur (its name): default and 47 more names\n"), 0u) << o.out;
}

TEST(XcursorTheme, TheCorpusCursorsAsOnePack) {
    const std::string corpus = kit::corpus_dir();
    // The corpus is not needed to run the tests: where its folder is absent, this one is skipped
    // and does not fail.
    if (!fs::is_directory(corpus + "/valid/cur")) GTEST_SKIP() << "no corpus at " << corpus;
    TempDir dir;
    fs::create_directories(dir.path("pack"));
    // Both folders are copied into one. copy_file does not overwrite, so a file name found in both
    // would end the test with an exception.
    for (const char* sub : {"/valid/cur", "/valid/ani"})
        for (const auto& e : fs::directory_iterator(corpus + sub))
            fs::copy_file(e.path(), dir.path("pack/" + e.path().filename().string()));
    const Outcome o = run_tamb({"xcursor", "--theme", "Corpus", "-o", dir.path("icons"), dir.path("pack")});
    EXPECT_EQ(o.status, 0) << o.err;
    std::printf("%s", o.out.c_str());
    EXPECT_NE(o.out.find("Arrow: pillow-aero_arrow.cur"), std::string::npos) << o.out;
    // The list holds every step at every size, so its length is the number of steps times the
    // number of sizes. Checking for a multiple leaves the number of sizes open.
    EXPECT_EQ(load_xcursor(dir.path("icons/Corpus/cursors/wait")).size() % 18, 0u);
}

}  // namespace
