// The command-line host over real files of ../shared/corpus: the image
// chosen for a size, every image of every frame, broken images that do not
// hide the good ones, and one verdict per file whatever the command.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/kit/corpus.h"
#include "tools/tests/cli_kit.h"
#include "tools/tests/image_readers.h"

namespace {

using namespace clitest;

// The path of a corpus file; skips the test when the corpus is absent.
#define CORPUS_FILE(var, sub)                                                          \
    const std::string var = kit::corpus_dir() + "/" + (sub);                          \
    if (!std::filesystem::exists(var)) GTEST_SKIP() << "no corpus file " << var;

TEST(CorpusCli, TheBestImageForASize) {
    struct Case {
        const char* file;
        uint32_t size;
        int64_t index, width, bits;  // the image extract --size takes
    } cases[] = {
        // The 32-bit entry, not the 8-bit one listed first.
        {"valid/ico/decodeico-apple.ico", 32, 2, 32, 32},
        {"valid/ico/decodeico-apple.ico", 20, 2, 32, 32},
        // 128: the 256 x 256 image scaled down, not the largest below.
        {"valid/ico/pillow-pillow.ico", 128, 0, 256, 32},
        {"valid/ico/twelvemonkeys-down.ico", 128, 6, 256, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.size));
        CORPUS_FILE(file, c.file);
        TempDir dir;
        Outcome run = run_tamb({"extract", "--json", "--size", std::to_string(c.size), "-o", dir.path("out"), file});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<JsonObject> lines = json_lines(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_EQ(lines[0].num("index"), c.index);
        EXPECT_EQ(lines[0].num("width"), c.width);
        EXPECT_EQ(lines[0].num("bitsPerPixel"), c.bits);
        // The thumbnail shows the same image, scaled to the size.
        run = run_tamb({"thumbnail", "-s", std::to_string(c.size), file, dir.path("t.png")});
        EXPECT_EQ(run.status, 0) << run.err;
        const Png png = read_png(dir.path("t.png"));
        EXPECT_EQ(png.width, std::min<uint32_t>(c.size, uint32_t(c.width)));
    }
}

TEST(CorpusCli, EveryImageOfEveryFrame) {
    CORPUS_FILE(file, "valid/ani/pillow-aero_busy.ani");
    // 18 frames of three images each: 64, 48 and 32 pixels.
    Outcome run = run_tamb({"list", "--json", file});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<JsonObject> listed = json_lines(run.out);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].at("frames").size(), 18u);
    for (const auto& f : listed[0].at("frames")) EXPECT_EQ(f.at("images").size(), 3u);

    int64_t steps = 0;
    for (const auto& s : listed[0].at("steps")) steps += s.at("delayMs").get<int64_t>();
    struct Case {
        std::vector<std::string> filters;
        size_t pictures;
        int64_t width;      // of every picture
        int64_t webpWidth;  // the animation: each frame's best image for --size, else its largest
    } cases[] = {
        {{"-w", "64"}, 18, 64, 64},
        {{"-w", "32", "-H", "32"}, 18, 32, 64},
        {{"--size", "48"}, 18, 48, 48},
        {{"--size", "40"}, 18, 48, 48},
        {{}, 54, 0, 64},  // every image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filters.empty() ? "no filter" : c.filters[0] + " " + c.filters[1]);
        TempDir dir;
        std::vector<std::string> args = {"extract", "--json", "-o", dir.path("out")};
        args.insert(args.end(), c.filters.begin(), c.filters.end());
        args.push_back(file);
        run = run_tamb(args);
        EXPECT_EQ(run.status, 0) << run.err;
        size_t pictures = 0;
        for (const JsonObject& line : json_lines(run.out)) {
            if (line.has("webp")) {
                EXPECT_EQ(line.num("width"), c.webpWidth);
                int64_t played = 0;
                for (const auto& f : line.at("frames")) played += f.at("delayMs").get<int64_t>();
                EXPECT_EQ(played, steps);
                continue;
            }
            ++pictures;
            if (!c.filters.empty()) {
                EXPECT_EQ(line.num("width"), c.width);
            }
            EXPECT_EQ(line.str("png"), dir.path("out/pillow-aero_busy.ani-frame" + std::to_string(line.num("frame")) +
                                                "-image" + std::to_string(line.num("index")) + ".png"));
        }
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_EQ(dir.list("out").size(), c.pictures + 1);
    }
}

TEST(CorpusCli, ABrokenImageDoesNotHideTheGoodOnes) {
    CORPUS_FILE(file, "valid/ico/dotnet-pngwithheight_icon.ico");
    TempDir dir;
    Outcome run = run_tamb({"extract", "--json", "-o", dir.path("out"), file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errLines(), std::vector<std::string>{file + ": BADI: image 6: PNG chunk IDAT fails its CRC"});
    std::set<std::string> written = dir.list("out");
    EXPECT_EQ(written.size(), 17u);
    EXPECT_EQ(written.count("dotnet-pngwithheight_icon.ico-6.png"), 0u);
    EXPECT_EQ(written.count("dotnet-pngwithheight_icon.ico-17.png"), 1u);
    // A size whose best image is a good one succeeds.
    run = run_tamb({"extract", "--size", "96", "-o", dir.path("sized"), file});
    EXPECT_EQ(run.status, 0) << run.err;
    // The thumbnail at 128 would be the broken 256 x 256 image: the next best is shown.
    run = run_tamb({"thumbnail", "-s", "128", file, dir.path("t.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_png(dir.path("t.png")).width, 96u);
}

TEST(CorpusCli, EveryCommandGivesTheSameVerdict) {
    struct Case {
        const char* file;
        std::string line;  // after "FILE: "
    } cases[] = {
        {"valid/ani/kimageformats-test.ani", "NSUP: an animated cursor with no frames"},
        {"malformed/pillow-no_icons.ico", "NSUP: an icon directory with no entries"},
        {"malformed/dotnet-overflowicon.ico", "NSUP: image 0: unsupported bit depth"},
        {"malformed/imagers-bmp-32bpp-biWidth=biHeight=0.ico", "NSUP: image 0: a width or height of zero or below"},
        // A directory cut short is the file's fault, not image 0's.
        {"malformed/gdkpixbuf-bad-header.ico", "BADI: truncated data: the file ends inside the directory"},
        // A whole directory of one entry whose image lies past the end: the
        // image's fault, though the format check steps past the directory.
        {"malformed/gdkpixbuf-bug776040.ico", "BADI: image 0: the image's offset is past the end of the data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CORPUS_FILE(file, c.file);
        TempDir dir;
        for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
                 {"info"}, {"check"}, {"extract", "-o", dir.path("out")}, {"thumbnail", "-s", "32"}}) {
            SCOPED_TRACE(args[0]);
            args.push_back(file);
            if (args[0] == "thumbnail") args.push_back(dir.path("t.png"));
            Outcome run = run_tamb(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.errLines(), std::vector<std::string>{file + ": " + c.line});
        }
        // list shows what the headers hold, then the same verdict.
        Outcome run = run_tamb({"list", file});
        EXPECT_EQ(run.status, 1);
        ASSERT_FALSE(run.errLines().empty());
        EXPECT_EQ(run.errLines().back(), file + ": " + c.line);
        EXPECT_FALSE(std::filesystem::exists(dir.path("t.png")));
    }
}

}  // namespace
