// What users of other icon tools expect: palette sizes, Windows-1252 texts,
// the directory's own fields, identify-style info, file:// URIs, a PNG file
// under an icon's name, images as stored, and the current folder by default.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/reason.h"
#include "tests/kit/png_oracle.h"
#include "tools/tests/cli_kit.h"
#include "tools/tests/image_readers.h"

namespace {

using namespace clitest;

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes palette_png() { return pngkit::write_png(pngkit::sample_picture(pngkit::PALETTE, 4, 0, 8, 8, false)); }
Bytes rgba_png() { return pngkit::write_png(pngkit::sample_picture(pngkit::RGBA, 8, 0, 8, 8, false)); }

// The entry says 32 x 16 where the bitmap is 16 x 16, and 8 bits where it has 4.
Bytes disagreeing_icon() {
    kit::Image lying = kit::pattern_image(16, 16, 4, 2);
    lying.bWidth = 32;
    lying.wBitCount = 8;
    return kit::build_icon({kit::pattern_image(16, 16, 4, 1), lying});
}

TEST(Habits, ListGivesPalettesTextsAndTheDirectorysFields) {
    TempDir dir;
    const std::string icon = dir.write("p.ico", kit::build_icon({kit::png_image(palette_png(), 8, 8),
                                                                kit::png_image(rgba_png(), 8, 8),
                                                                kit::pattern_image(16, 16, 4, 1)}));
    // Windows-1252: 0xA9 is the copyright sign, 0xE9 e acute, 0x80 the euro sign.
    const auto text = [](const std::string& s) {
        Bytes b(s.begin(), s.end());
        b.push_back(0);
        if (b.size() % 2 != 0) b.push_back(0);
        return b;
    };
    const Bytes info = kit::list("INFO", kit::concat({kit::chunk("INAM", text("\xA9 Caf\xE9")),
                                                      kit::chunk("IART", text("\x80 5"))}));
    const std::string ani = dir.write("t.ani", kit::riff({info, kit::anih(1, 1, 0, 0, 0, 6), kit::frame_list({frame(16, 1)})}));

    Outcome run = run_tamb({"list", "--json", icon, ani});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<JsonObject> files = json_lines(run.out);
    ASSERT_EQ(files.size(), 2u);
    const Json& images = files[0].at("images");
    EXPECT_EQ(images[0].at("paletteSize"), 13);  // the PNG stream's PLTE
    EXPECT_EQ(images[1].at("paletteSize"), 0);   // none
    EXPECT_EQ(images[2].at("paletteSize"), 16);  // a 4-bit colour table
    EXPECT_EQ(files[1].str("title"), "\u00A9 Caf\u00E9");
    EXPECT_EQ(files[1].str("author"), "\u20AC 5");
    run = run_tamb({"list", ani});
    EXPECT_NE(run.out.find(ani + ": title: \u00A9 Caf\u00E9\n"), std::string::npos) << run.out;

    // -v: the entry beside the header, the fields that disagree named.
    const std::string lying = dir.write("lying.ico", disagreeing_icon());
    run = run_tamb({"list", "-v", lying});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = run.outLines();
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[2].find(lying + ": image 0: entry 16x16, 16 colours, 1 plane, 4 bits, "), 0u) << lines[2];
    EXPECT_EQ(lines[2].find("differs"), std::string::npos);
    EXPECT_NE(lines[4].find("entry 32x16, 16 colours, 1 plane, 8 bits, "), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find("(the header differs: width, bits)"), std::string::npos) << lines[4];
    run = run_tamb({"list", "-v", "--json", lying});
    std::vector<JsonObject> json = json_lines(run.out);
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0].at("images")[1].at("entry").at("differs"), (Json{"width", "bits"}));
}

TEST(Habits, InfoFormatAsIdentifyPrintsIt) {
    TempDir dir;
    const std::string icon = dir.write("app.ico", depths_icon());
    const std::string ani = dir.write("busy.ani", sequenced_ani());
    const std::string tabbed = dir.write("a\tb.ico", depths_icon());
    struct Case {
        std::string format, out;
        int status;
    } cases[] = {
        {"%f %w %h %d %n %t\\n", icon + " 13 7 1 6 ICO\n" + ani + " 24 24 32 5 ANI\n", 0},
        {"%wx%h;", "13x7;24x24;", 0},
        {"100%% %w\\t\\\\", "100% 13\t\\100% 24\t\\", 0},
        // A slip is a wrong command line, told before any file is read.
        {"%q", "", 2},
        {"%w\\r", "", 2},
        {"50%", "", 2},
        {"%w\\", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Outcome run = run_tamb({"info", "--format", c.format, icon, ani});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
        if (c.status == 2) {
            EXPECT_EQ(run.err.rfind("tamb: --format: '", 0), 0u) << run.err;
        }
    }
    // A name's control characters are escaped; the format's own tab is not.
    Outcome run = run_tamb({"info", "--format", "%f\\t%n\\n", tabbed});
    EXPECT_EQ(run.out, dir.path("a\\x09b.ico") + "\t6\n");
}

TEST(Habits, DesktopsUrisStandardOutputAndPngFiles) {
    TempDir dir;
    const std::string icon = dir.write("My Icons/app.ico", depths_icon());
    const std::string uri = "file://" + dir.path("My%20Icons/app.ico");
    Outcome run = run_tamb({"check", uri, "file://localhost" + icon});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, icon + ": ICO\n" + icon + ": ICO\n");
    // Not a local file URI, or an escape that is none: the name as given, which does not exist.
    run = run_tamb({"check", "file://elsewhere" + icon, "file://" + dir.path("My%2Icons/app.ico")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errLines().size(), 2u);

    // A whole PNG file under an icon's name: the image it is, by our decoder.
    const Bytes png = rgba_png();
    const std::string favicon = dir.write("favicon.ico", png);
    run = run_tamb({"info", "--format", "%t %wx%h %d %n", favicon});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "PNG 8x8 32 1");
    run = run_tamb({"extract", "--json", "-o", dir.path("out"), favicon});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<JsonObject> lines = json_lines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(read_png(lines[0].str("png")).bytes == read_png(favicon).bytes);
    run = run_tamb({"thumbnail", "-s", "4", favicon, "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.compare(0, 4, "\x89PNG"), 0);
    // The exports refuse it, and check says so.
    EXPECT_EQ(run_tamb({"check", favicon}).status, 1);
    // A PNG cut inside its image data fails with the decoder's reason.
    const std::string cut = dir.write("cut.ico", kit::cut(png, png.size() - 20));
    run = run_tamb({"thumbnail", "-s", "4", cut, dir.path("t.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errLines().size(), 1u);
    EXPECT_EQ(run.err.rfind(cut + ": BADI: ", 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("t.png")));
}

TEST(Habits, ExtractAsIcotoolUsersExpect) {
    TempDir dir;
    const Bytes pngStream = rgba_png();
    kit::Image bitmap = kit::pattern_image(16, 16, 8, 3);
    const Bytes icon = kit::build_icon({kit::png_image(pngStream, 8, 8), bitmap});
    const std::string file = dir.write("in/app.ico", icon);

    // Without -o: the current folder.
    std::filesystem::create_directories(dir.path("here"));
    Launch here;
    here.cwd = dir.path("here");
    Outcome run = run_program({"extract", file}, here);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.list("here"), (std::set<std::string>{"app.ico-0.png", "app.ico-1.png"}));

    // --raw: the PNG stream as it is, the bitmap as a BMP file whose pixels
    // sit where its file header says and whose height is the colour rows'.
    run = run_tamb({"extract", "--raw", "--json", "-o", dir.path("raw"), file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.list("raw"), (std::set<std::string>{"app.ico-0.png", "app.ico-1.bmp"}));
    EXPECT_EQ(read_file(dir.path("raw/app.ico-0.png")), pngStream);
    const Bytes bmp = read_file(dir.path("raw/app.ico-1.bmp"));
    const Bytes stored = kit::image_data(bitmap);
    ASSERT_EQ(bmp.size(), 14 + stored.size());
    auto u32 = [&](size_t at) { return uint32_t(bmp[at]) | uint32_t(bmp[at + 1]) << 8 | uint32_t(bmp[at + 2]) << 16 | uint32_t(bmp[at + 3]) << 24; };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(2), bmp.size());
    EXPECT_EQ(u32(10), 14u + 40 + 256 * 4);  // after the header and the 8-bit colour table
    EXPECT_EQ(u32(14 + 8), 16u);             // not 32: the mask rows are not the picture's
    EXPECT_TRUE(std::equal(stored.begin() + 40, stored.end(), bmp.begin() + 54));
    std::vector<JsonObject> lines = json_lines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].str("raw"), dir.path("raw/app.ico-1.bmp"));
}

}  // namespace
