// The command-line host end to end: the built program, its module opened
// at run time, on files from the test kit's builder. Pixels it writes are
// compared with the same files decoded in-process by the linked library.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tools/tests/cli_kit.h"
#include "tools/tests/image_readers.h"
#include "tests/kit/builder.h"
#include "tests/kit/host_kit.h"
#include "formats/reason.h"
#include "plugin/codes.h"
#include "plugin/load_request.h"
#include "tools/tests/run_program.h"

namespace fs = std::filesystem;
using namespace clitest;
using kit::Bytes;

namespace {

// Compared as a whole with the parsed object's key list, so a key that is added, dropped or moved
// fails the test.
const std::vector<std::string> kInfoKeys = {"file",         "result",     "format",   "width",     "height",
                                            "bitsPerPixel", "imageCount", "fileSize", "modified", "formatName"};

// The expected values come from outside the program: the picture's properties from kit::TestHost
// in this process, the time from stat, and the file size from the bytes the test itself wrote.
TEST(Info, JsonAgreesWithTheLibraryAndTheFileSystem) {
    TempDir dir;
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"depths.ico", depths_icon()}, {"pointer.cur", cursor_file()}, {"steps.ani", sequenced_ani()}};
    // Two words stand before the files, so file i is args[i + 2] from here on. A further option
    // added here would shift those indexes.
    std::vector<std::string> args = {"info", "--json"};
    for (const auto& f : files) args.push_back(dir.write(f.first, f.second));

    Outcome run = run_tamb(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<JsonObject> lines = json_lines(run.out);
    // An assertion and not an expectation, because the loop indexes lines by file and would read
    // past the end if one were missing.
    ASSERT_EQ(lines.size(), files.size());
    const char* formats[] = {"ICO", "CUR", "ANI"};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        const JsonObject& j = lines[i];
        EXPECT_EQ(j.keys, kInfoKeys);
        kit::TestHost h;
        kit::Info want;
        // Stops the test on failure, since the comparisons below would otherwise run against a
        // default Info.
        ASSERT_EQ(h.info_file(args[i + 2], &want), RCOK);
        struct stat st;
        ASSERT_EQ(stat(args[i + 2].c_str(), &st), 0);
        EXPECT_EQ(j.str("file"), args[i + 2]);
        EXPECT_EQ(j.str("result"), "RCOK");
        EXPECT_EQ(j.str("format"), formats[i]);
        EXPECT_EQ(j.num("width"), want.width);
        EXPECT_EQ(j.num("height"), want.height);
        EXPECT_EQ(j.num("bitsPerPixel"), want.bitsPerPixel);
        EXPECT_EQ(j.num("imageCount"), want.imageCount);
        EXPECT_EQ(j.num("fileSize"), int64_t(files[i].second.size()));
        EXPECT_EQ(j.num("modified"), int64_t(st.st_mtime));
        EXPECT_EQ(j.str("formatName"), want.name);
    }
    // The animated cursor counts its steps.
    EXPECT_EQ(lines[2].num("imageCount"), 5);

    // Without --json: one line per file, in order, naming it and its format.
    run = run_tamb({"info", args[2], args[3], args[4]});
    ASSERT_EQ(run.outLines().size(), 3u);
    // rfind with position 0 can match at the start alone, so a result of 0 means "begins with this
    // prefix". The tests below use the same idiom for error lines.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(run.outLines()[i].rfind(args[i + 2] + ": " + formats[i] + " ", 0), 0u) << run.outLines()[i];
}

// Runs one command over recognised and refused files together, then walks the JSON lines and the
// error lines side by side. Both must follow the order of the arguments, and a refused file must
// not stop the ones after it.
TEST(Check, MatchesTheRegisteredFormats) {
    TempDir dir;
    Bytes riffAnyBytes = sequenced_ani();
    // Overwrites bytes 4 to 7, the RIFF size field, and leaves the tags on both sides of it as
    // they were. The file must still be recognised with a size that has nothing to do with its
    // length.
    std::copy_n(Bytes{0xFF, 0x00, 0x7F, 0x80}.begin(), 4, riffAnyBytes.begin() + 4);
    // The size field of 4 covers just the form type ACON, so the file ends before its first chunk.
    const Bytes riffNoFrames = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O', 'N'};
    Bytes header = depths_icon();
    // An icon's fixed header takes 6 bytes, so 5 leaves it one short. That is damage (BADI),
    // unlike the whole header below that lists no images (NSUP).
    header.resize(5);
    Bytes noImages = kit::build_icon(std::vector<kit::Image>{});
    struct Case {
        std::string name;
        Bytes bytes;
        std::string want;  // the format, or the error line's code
    } cases[] = {
        {"icon.ico", depths_icon(), "ICO"},
        {"cursor.cur", cursor_file(), "CUR"},
        {"anim.ani", sequenced_ani(), "ANI"},
        {"cursor-named.ico", cursor_file(), "CUR"},  // the bytes decide, not the name
        {"wildcards.ani", riffAnyBytes, "ANI"},      // '?' in the signature takes any byte
        {"riff-other.ani", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "NSUP"},
        // Claimed by its signature, yet no image can come from it: refused as every command refuses it.
        {"no-frames.ani", riffNoFrames, "NSUP"},
        {"short.ico", header, "BADI"},
        {"empty-dir.ico", noImages, "NSUP"},
        {"text.ico", {'h', 'e', 'l', 'l', 'o', '\n'}, "NSUP"},
    };
    std::vector<std::string> args = {"check", "--json"};
    for (const Case& c : cases) args.push_back(dir.write(c.name, c.bytes));
    Outcome run = run_tamb(args);
    // One refused file is enough for status 1, although the first five rows are recognised.
    EXPECT_EQ(run.status, 1);
    std::vector<JsonObject> lines = json_lines(run.out);
    ASSERT_EQ(lines.size(), std::size(cases));
    size_t errors = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Format names have three letters and result codes four, so the length of want tells the
        // two kinds of row apart. A new row has to keep to that.
        bool known = cases[i].want.size() == 3;
        EXPECT_EQ(lines[i].str("file"), args[i + 2]);
        EXPECT_EQ(lines[i].str("result"), known ? "RCOK" : cases[i].want);
        // A null format is turned into an empty string, so that one comparison serves both kinds
        // of row.
        EXPECT_EQ(lines[i].is_null("format") ? "" : lines[i].str("format"), known ? cases[i].want : "");
        if (!known) {
            ASSERT_LT(errors, run.errLines().size());
            EXPECT_EQ(run.errLines()[errors++].rfind(args[i + 2] + ": " + cases[i].want + ": ", 0), 0u);
        }
    }
    // No lines may be left over, which also shows that the recognised files caused no message.
    EXPECT_EQ(run.errLines().size(), errors);

    // Only recognised files: success, and the plain form names each format.
    run = run_tamb({"check", args[2], args[3], args[4]});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.outLines(), (std::vector<std::string>{args[2] + ": ICO", args[3] + ": CUR", args[4] + ": ANI"}));
}

// Walks the program's JSON lines in step with pages decoded in this process. A still file gives
// one line per page; an animated one gives one line per frame and then a line for the animation.
// Each PNG is read back and compared byte for byte, after the decoded BGRA is reordered to RGBA.
TEST(Extract, PngFilesHoldThePagesWithStraightAlpha) {
    TempDir dir;
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"depths.ico", depths_icon()}, {"pointer.cur", cursor_file()}, {"steps.ani", sequenced_ani()}};
    // Four words stand before the files here, so the checks below rebuild input paths with
    // dir.path instead of indexing args.
    std::vector<std::string> args = {"extract", "--json", "-o", dir.path("out")};
    for (const auto& f : files) args.push_back(dir.write(f.first, f.second));

    Outcome run = run_tamb(args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<JsonObject> lines = json_lines(run.out);
    // Runs on across all the files, while i below starts again at 0 for each of them.
    size_t line = 0;
    for (const auto& f : files) {
        Decoded want = decode(f.second);
        ASSERT_EQ(want.result, RCOK);
        const bool animated = f.first.find(".ani") != std::string::npos;
        // An animated cursor's pictures are its frames' images, not its steps.
        if (animated) {
            want.pages.clear();
            // The sequence has five steps but four frames, made by frame(24, 1) to frame(24, 4).
            // Each is decoded on its own to stand for one expected PNG, so the step that repeats a
            // frame adds none.
            for (uint32_t k = 1; k <= 4; ++k) want.pages.push_back(decode(frame(24, k)).pages.at(0));
        }
        for (size_t i = 0; i < want.pages.size(); ++i, ++line) {
            SCOPED_TRACE(f.first + " page " + std::to_string(i));
            ASSERT_LT(line, lines.size());
            const JsonObject& j = lines[line];
            // Named after the whole input name, so that x.cur and x.ani differ.
            const std::string png = dir.path("out/" + f.first + "-" +
                                             (animated ? "frame" + std::to_string(i) + "-image0" : std::to_string(i)) +
                                             ".png");
            if (animated) {
                EXPECT_EQ(j.keys, (std::vector<std::string>{"file", "frame", "index", "width", "height", "bitsPerPixel", "png"}));
                EXPECT_EQ(j.num("frame"), int64_t(i));
            } else {
                EXPECT_EQ(j.keys, (std::vector<std::string>{"file", "index", "width", "height", "bitsPerPixel", "png"}));
            }
            EXPECT_EQ(j.str("file"), dir.path(f.first));
            // Each frame of this cursor holds one image, so the index stays 0 and the "frame" key
            // tells the pictures apart.
            EXPECT_EQ(j.num("index"), animated ? 0 : int64_t(i));
            EXPECT_EQ(j.num("width"), want.pages[i].width);
            EXPECT_EQ(j.num("height"), want.pages[i].height);
            EXPECT_EQ(j.str("png"), png);

            clitest::Png read = clitest::read_png(png);
            ASSERT_TRUE(read.ok);
            EXPECT_EQ(read.bitDepth, 8);
            EXPECT_EQ(read.colorType, 6);  // RGBA
            EXPECT_EQ(read.width, want.pages[i].width);
            EXPECT_EQ(read.height, want.pages[i].height);
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing both pixel buffers.
            EXPECT_TRUE(read.bytes == rgba_of(want.pages[i].bgra)) << "pixels differ";
        }
        if (animated) {
            // Then the animation's own line.
            ASSERT_LT(line, lines.size());
            EXPECT_EQ(lines[line].keys, (std::vector<std::string>{"file", "webp", "width", "height", "frames"}));
            // The increment steps over the animation's line, so that the next file starts at its
            // own first line.
            EXPECT_EQ(lines[line++].str("webp"), dir.path("out/steps.ani.webp"));
        }
    }
    EXPECT_EQ(line, lines.size());
    std::set<std::string> written = dir.list("out");
    // One file per JSON line. Two pictures given the same name would make the set smaller than the
    // list and fail here.
    EXPECT_EQ(written.size(), lines.size());
    EXPECT_EQ(written.count("steps.ani.webp"), 1u);
}

// The pages in display order, joined where the encoder joins them (a frame
// identical to the one before adds its delay to it), placed on the canvas.
struct Shown {
    int delay;
    Bytes canvas;
};
// Builds what a player should show. Each page is compared with the page just before it, so a run
// of equal pages collapses into one entry with the summed delay, while a frame that returns after
// a different one gets a new entry. With pages A, A, B, A the result is A (both delays), B, A.
std::vector<Shown> expected_frames(const std::vector<Page>& pages, uint32_t width, uint32_t height) {
    std::vector<Shown> out;
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        // The test for i > 0 guards both pages[i - 1] and out.back(): page 0 is always pushed, so
        // out is not empty once a page can be joined.
        if (i > 0 && p.width == pages[i - 1].width && p.height == pages[i - 1].height && p.bgra == pages[i - 1].bgra) {
            out.back().delay += p.delay;
            continue;
        }
        // Starts fully transparent, and the page goes in the top left corner. An 8 x 8 page on a
        // 32 x 32 canvas copies 32 bytes per row to offsets 0, 128, 256 and so on. No page may be
        // larger than the canvas, as nothing here clips it.
        Bytes canvas(size_t(width) * height * 4, 0);
        for (uint32_t y = 0; y < p.height; ++y)
            std::copy_n(&p.bgra[size_t(y) * p.width * 4], p.width * 4, &canvas[size_t(y) * width * 4]);
        out.push_back({p.delay, canvas});
    }
    return out;
}

// Checks in two stages: the JSON line against the file that was written, then the file against the
// frames expected_frames works out from the decoded pages.
TEST(Extract, WebpPlaysThePagesWithTheirDelays) {
    struct Case {
        const char* what;
        Bytes ani;
        uint32_t width, height;
        // The count after equal neighbours are joined, not the number of steps.
        size_t frames;
    } cases[] = {
        {"a sequence repeating a frame", sequenced_ani(), 24, 24, 4},
        {"frames of three sizes",
         kit::riff({kit::anih(3, 3, 0, 0, 0, 4), kit::frame_list({frame(16, 5), frame(32, 6), frame(8, 7)})}), 32, 32,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, since both write the same names.
        TempDir dir;
        Outcome run = run_tamb({"extract", "--json", "-o", dir.path("out"), dir.write("anim.ani", c.ani)});
        ASSERT_EQ(run.status, 0) << run.err;
        Decoded want = decode(c.ani);
        ASSERT_EQ(want.result, RCOK);

        clitest::Webp webp = clitest::read_webp(dir.path("out/anim.ani.webp"));
        ASSERT_TRUE(webp.ok);
        // The JSON line tells the frames the file holds.
        std::vector<JsonObject> lines = json_lines(run.out);
        ASSERT_FALSE(lines.empty());
        // The animation's line comes last, after those of the pictures.
        const JsonObject& line = lines.back();
        EXPECT_EQ(line.str("webp"), dir.path("out/anim.ani.webp"));
        EXPECT_EQ(line.num("width"), c.width);
        EXPECT_EQ(line.num("height"), c.height);
        ASSERT_EQ(line.at("frames").size(), webp.frameCount);
        for (size_t k = 0; k < webp.frameCount; ++k)
            EXPECT_EQ(line.at("frames")[k].at("delayMs").get<int>(), webp.durations[k]);
        EXPECT_EQ(webp.width, c.width);
        EXPECT_EQ(webp.height, c.height);
        EXPECT_EQ(webp.loopCount, 0u);  // forever
        std::vector<Shown> shown = expected_frames(want.pages, c.width, c.height);
        // Checks the helper against the count written in the table, so that a joining mistake in
        // expected_frames cannot pass just because the file agrees with it.
        ASSERT_EQ(shown.size(), c.frames);
        ASSERT_EQ(webp.frameCount, shown.size());
        for (size_t k = 0; k < shown.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            EXPECT_EQ(webp.durations[k], shown[k].delay);
            // Lossless: alpha everywhere, colour wherever it can be seen.
            const Bytes& got = webp.canvases[k];
            size_t bad = 0;
            for (size_t p = 0; p < got.size(); p += 4) {
                // Byte 3 of a BGRA pixel is its alpha. Where it is 0 the colour bytes may differ,
                // as nobody can see them, but the alpha itself must still match.
                bool visible = shown[k].canvas[p + 3] != 0;
                if (got[p + 3] != shown[k].canvas[p + 3] ||
                    (visible && !std::equal(&got[p], &got[p + 3], &shown[k].canvas[p])))
                    ++bad;
            }
            // One count per frame, rather than a failure for each pixel that differs.
            EXPECT_EQ(bad, 0u);
        }
    }
}

TEST(Extract, SizeTakesTheBestImageAndNamesItByItsIndex) {
    TempDir dir;
    // Two 32 x 32 entries, the 4-bit one first: the most bits win, not the
    // earliest; a size between two takes the larger one, scaled down.
    Bytes icon = kit::build_icon({kit::pattern_image(16, 16, 8, 1), kit::pattern_image(48, 48, 24, 3),
                                  kit::pattern_image(32, 32, 4, 4), kit::pattern_image(32, 32, 32, 2)});
    // Decoded without a preferred size, so the pages are all the entries in file order and can be
    // looked up by the index in the file name.
    const Decoded all = decode(icon);
    const std::string file = dir.write("sizes.ico", icon);
    // The entries are 16, 48, 32 (4 bits) and 32 (32 bits) pixels wide, at indexes 0 to 3. Size 1
    // takes the 16. Size 30 finds two of 32, and the deeper one at index 3 wins. Size 41 lies
    // between 32 and 48 and takes the 48. Size 1000 is beyond them all and falls back to the
    // largest, again index 1.
    for (auto [size, index] : {std::pair{1u, 0}, {30u, 3}, {32u, 3}, {41u, 1}, {1000u, 1}}) {
        SCOPED_TRACE(size);
        const std::string out = dir.path("out" + std::to_string(size));
        Outcome run = run_tamb({"extract", "--size", std::to_string(size), "-o", out, file});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string name = "sizes.ico-" + std::to_string(index) + ".png";
        // Exactly one file, which keeps the image's index within the icon instead of starting
        // again from 0.
        EXPECT_EQ(dir.list("out" + std::to_string(size)), std::set<std::string>{name});
        clitest::Png png = clitest::read_png(out + "/" + name);
        // The picture is written at its own size: --size 30 gives a PNG 32 pixels wide. The size
        // chooses an image and does not resize it.
        EXPECT_EQ(png.width, all.pages[index].width);
        EXPECT_TRUE(png.bytes == rgba_of(all.pages[index].bgra));
    }
}

// The input is reported as "-" in the output lines, but the files made from it are named after
// "stdin", as a dash would make a poor file name stem.
TEST(Stdin, DashReadsStandardInputIntoMemory) {
    TempDir dir;
    const Bytes ani = sequenced_ani();
    const std::string input = text_of(ani);

    Outcome run = run_tamb({"info", "--json", "-"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<JsonObject> info = json_lines(run.out);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].str("file"), "-");
    EXPECT_EQ(info[0].str("format"), "ANI");
    EXPECT_EQ(info[0].num("fileSize"), int64_t(ani.size()));
    EXPECT_EQ(info[0].num("modified"), 0);  // a memory source has no time

    EXPECT_EQ(run_tamb({"check", "-"}, input).out, "-: ANI\n");

    run = run_tamb({"extract", "--json", "-o", dir.path("out"), "-"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<JsonObject> pages = json_lines(run.out);
    ASSERT_EQ(pages.size(), 4u + 1);  // its four frames, and the animation
    EXPECT_EQ(pages.back().str("webp"), dir.path("out/stdin.webp"));
    // Takes the animation's line off, so that the loop sees picture lines alone and i is the frame
    // number.
    pages.pop_back();
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].str("file"), "-");
        EXPECT_EQ(pages[i].str("png"), dir.path("out/stdin-frame" + std::to_string(i) + "-image0.png"));
        EXPECT_TRUE(clitest::read_png(pages[i].str("png")).bytes ==
                    rgba_of(decode(frame(24, uint32_t(i) + 1)).pages.at(0).bgra));
    }
    EXPECT_TRUE(fs::exists(dir.path("out/stdin.webp")));

    // Named twice, standard input is read once and given to both.
    EXPECT_EQ(run_tamb({"check", "-", "-"}, input).out, "-: ANI\n-: ANI\n");
    // Empty input gets a message of its own, without a result code such as NSUP, and still ends
    // with status 1.
    run = run_tamb({"info", "-"}, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "-: standard input is empty\n");
}

// Puts three bad files of different kinds between two good ones and runs three commands over the
// same list. Each must report just the problems it meets, in argument order, and go on to the last
// file.
TEST(BadInput, AnUnreadableFileAmongGoodOnes) {
    TempDir dir;
    const Bytes full =
        kit::riff({kit::anih(3, 3, 0, 0, 0, 6), kit::frame_list({frame(16, 1), frame(16, 2), frame(16, 3)})});
    const Bytes cutAni = kit::cut(full, full.size() - 200);  // inside the last frame
    const Decoded cutDecoded = decode(cutAni);
    ASSERT_EQ(cutDecoded.result, BADI);
    // The decoder reports the damage but keeps the two frames before it. The checks on written
    // files below rest on this.
    ASSERT_EQ(cutDecoded.pages.size(), 2u);

    const std::string good = dir.write("good.ico", depths_icon());
    const std::string missing = dir.path("missing.ico");
    const std::string text = dir.write("notes.ico", kit::Bytes(20, 'z'));
    const std::string cut = dir.write("cut.ani", cutAni);
    const std::string cursor = dir.write("pointer.cur", cursor_file());
    // The order matters: the expected error lists follow it, and a good file stands last to show
    // that the run went on.
    const std::vector<std::string> files = {good, missing, text, cut, cursor};

    const std::string missingLine =
        missing + ": MISS: the file cannot be opened for reading: No such file or directory";
    const std::string textLine = text + ": NSUP: " + formats::reason_words(formats::Reason::NOT_ANIMATED_CURSOR);
    const std::string cutLine =
        cut + ": BADI: frame 2: image 0: " + formats::reason_words(formats::Reason::TRUNCATED_BITMAP);
    struct Case {
        std::vector<std::string> command;
        std::vector<std::string> errors;
    } cases[] = {
        // Neither describing nor checking reads the frame that is cut.
        {{"info"}, {missingLine, textLine}},
        {{"check"}, {missingLine, textLine}},
        {{"extract", "-o", dir.path("out")}, {missingLine, textLine, cutLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0]);
        std::vector<std::string> args = c.command;
        args.insert(args.end(), files.begin(), files.end());
        Outcome run = run_tamb(args);
        EXPECT_EQ(run.status, 1);
        // Compares the complete list, so an extra line for a good file fails as well. The cut file
        // is missing from the info and check rows because those commands succeed on it.
        EXPECT_EQ(run.errLines(), c.errors);
        // The files after the bad ones are still done.
        EXPECT_NE(run.out.find(cursor + ": "), std::string::npos) << run.out;
    }
    // info --json says why, in the object of the file.
    Outcome info = run_tamb({"info", "--json", missing, text});
    std::vector<JsonObject> infoLines = json_lines(info.out);
    ASSERT_EQ(infoLines.size(), 2u);
    EXPECT_EQ(infoLines[0].str("result"), "MISS");
    EXPECT_EQ(infoLines[0].str("error"), "the file cannot be opened for reading: No such file or directory");
    EXPECT_EQ(infoLines[1].str("result"), "NSUP");
    EXPECT_EQ(infoLines[1].str("error"), formats::reason_words(formats::Reason::NOT_ANIMATED_CURSOR));

    // Frames that decoded are written, nothing for the rest, and no animation
    // of a file that failed.
    std::set<std::string> written = dir.list("out");
    // A name is in the set once or not at all, so a sum of 2 means that both files exist, and the
    // sum of 0 on the next line that neither does. The folder was filled by the extract row of the
    // loop above.
    EXPECT_EQ(written.count("cut.ani-frame0-image0.png") + written.count("cut.ani-frame1-image0.png"), 2u);
    EXPECT_EQ(written.count("cut.ani-frame2-image0.png") + written.count("cut.ani.webp"), 0u);
    EXPECT_TRUE(clitest::read_png(dir.path("out/cut.ani-frame1-image0.png")).bytes == rgba_of(cutDecoded.pages[1].bgra));
    // One picture from the file before the bad ones and one from the file after them.
    EXPECT_EQ(written.count("good.ico-5.png") + written.count("pointer.cur-1.png"), 2u);
}

TEST(BadInput, OutputFilesAreReplacedWholeOrNotAtAll) {
    TempDir dir;
    const std::string file = dir.write("two.cur", cursor_file());
    fs::create_directories(dir.path("out/two.cur-1.png"));  // a folder where a picture must go
    // Three bytes that are not a PNG, so reading a valid picture from this name later proves that
    // the file was replaced.
    dir.write("out/two.cur-0.png", {'o', 'l', 'd'});

    Outcome run = run_tamb({"extract", "-o", dir.path("out"), file});
    // One picture that cannot be written makes the run fail, even though the other was written.
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.errLines().size(), 1u);
    EXPECT_EQ(run.errLines()[0], dir.path("out/two.cur-1.png") + ": cannot write: it is a folder");
    // The old file is replaced by a whole picture; no temporary is left.
    EXPECT_TRUE(clitest::read_png(dir.path("out/two.cur-0.png")).ok);
    // The full listing would show a leftover temporary under whatever name it had, and shows that
    // the folder in the way is still there.
    EXPECT_EQ(dir.list("out"), (std::set<std::string>{"two.cur-0.png", "two.cur-1.png"}));
    struct stat st;
    ASSERT_EQ(stat(dir.path("out/two.cur-0.png").c_str(), &st), 0);
    // umask can be read just by setting it, so it is set to 0 and put back at once. The program
    // inherits the same mask. With a mask of 022 the picture must have mode 0644, as any newly
    // created file would; the private 0600 that mkstemp gives a temporary would fail here.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(BadInput, AnOutputFolderThatCannotBeMade) {
    TempDir dir;
    const std::string file = dir.write("one.ico", depths_icon());
    const std::string blocker = dir.write("plain-file", {'x'});
    // Tries the plain file itself as the output folder, and then a folder beneath it. Both must
    // end in the same message, with the path as it was given.
    for (const std::string& out : {blocker, blocker + "/sub"}) {
        SCOPED_TRACE(out);
        Outcome run = run_tamb({"extract", "-o", out, file});
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 1);
        // One line about the folder, and no further line for each picture that could not be stored
        // in it.
        EXPECT_EQ(run.errLines(), std::vector<std::string>{out + ": cannot make the folder: Not a directory"});
        EXPECT_EQ(run.out, "");
    }
}

TEST(Interrupt, CtrlCDuringALoadCancelsItAndEndsTheRun) {
    TempDir dir;
    // Four frames of 37 x 37: each picture is one allocation of 5476 bytes.
    const std::string ani = dir.write(
        "slow.ani", kit::riff({kit::anih(4, 4, 0, 0, 0, 10), kit::frame_list({frame(37, 1), frame(37, 2), frame(37, 3), frame(37, 4)})}));
    // Named after the file that is interrupted, so any output from it would show that the run went
    // on.
    const std::string after = dir.write("after.ico", depths_icon());
    // Ctrl-C while the second frame's picture is made, from a preloaded
    // allocator (the sanitizers' runtimes need not come first for it).
    Outcome run = run_tamb({"extract", "-o", dir.path("out"), ani, after}, "",
                           {{"LD_PRELOAD", TAMB_INTERRUPT_SHIM}, {"TAMB_SHIM_SIGINT", "5476:2"},
                            {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    // The program must end by its own exit and not be killed by the signal. The status below is
    // 128 plus 2, the number of SIGINT.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 130);  // as a shell reports a program ended by Ctrl-C
    EXPECT_EQ(run.errLines(), std::vector<std::string>{ani + ": USRA: the load was cancelled"});
    // Nothing is left behind, neither the first frame, which came before the interruption, nor
    // anything from after.ico.
    EXPECT_EQ(dir.list("out"), std::set<std::string>{});
}

// Fixes the three exit statuses: 0 for success, 1 when a file or the plug-in cannot be used, and 2
// when the command line itself is wrong.
TEST(CommandLine, ExitStatusAndMessages) {
    TempDir dir;
    const std::string icon = dir.write("x.ico", depths_icon());
    // A file that exists but is no shared library, as against none.so below, which does not exist.
    // Both must give the same opening words.
    const std::string notModule = dir.write("not-a-module.so", {'n', 'o'});
    struct Case {
        std::vector<std::string> args;
        int status;
        // outHas may stand anywhere in standard output, while errStarts must begin standard error.
        // An empty string matches whatever is there, so it leaves that stream unchecked by these
        // two tests.
        std::string outHas, errStarts;
    } cases[] = {
        {{}, 2, "", "tamb: a command is needed"},
        {{"frob", icon}, 2, "", "tamb: unknown command 'frob' (try 'tamb --help')"},
        {{"info"}, 2, "", "tamb: FILE: is needed (try 'tamb info --help')"},
        {{"info", "--size", "3", icon}, 2, "", "tamb: --size: not expected here"},
        {{"info", "--bogus", icon}, 2, "", "tamb: --bogus: not expected here"},
        {{"extract", "--size", "3", "--size", "4", "-o", dir.path("o"), icon}, 2, "", "tamb: --size: given 2 times, once at most"},
        {{"xcursor", "-o", dir.path("o"), "--inherits", "Adwaita", icon}, 2, "", "tamb: --inherits requires --theme"},
        {{"extract", "-b", "7", "-o", dir.path("o"), icon}, 2, "", "tamb: --bit-depth: needs a depth of 1, 4, 8, 16, 24 or 32 bits, not '7'"},
        {{"extract", icon, "-o"}, 2, "", "tamb: --out: needs a value (DIR)"},
        {{"extract", "--size", "0", "-o", dir.path("o"), icon}, 2, "", "tamb: --size: needs a whole number"},
        {{"extract", "--size=12px", "-o", dir.path("o"), icon}, 2, "", "tamb: --size: needs a whole number"},
        {{"extract", "--index", "-1", "-o", dir.path("o"), icon}, 2, "", "tamb: --index: needs a whole number from 0"},
        {{"extract", "--index", "1,x", "-o", dir.path("o"), icon}, 2, "", "tamb: --index: needs a whole number"},
        {{"extract", "-w", "0", "-o", dir.path("o"), icon}, 2, "", "tamb: --width: needs a whole number"},
        {{"thumbnail", icon, dir.path("t.png")}, 2, "", "tamb: --size: is needed"},
        {{"thumbnail", "-s", "32", icon}, 2, "", "tamb: OUTPUT: is needed"},
        {{"thumbnail", "-s", "32", icon, dir.path("t.png"), icon}, 2, "", "tamb: " + icon + ": not expected here"},
        {{"--help"}, 0, "Usage: tamb [OPTIONS] [SUBCOMMAND]", ""},
        {{"info", "--help"}, 0, "Usage: tamb info [OPTIONS] FILE...", ""},
        {{"check", "-h"}, 0, "Usage: tamb check ", ""},
        {{"extract", "--help"}, 0, "NAME-INDEX.png", ""},
        {{"thumbnail", "--help"}, 0, "tamb thumbnail -s %s %i %o", ""},
        {{"--version"}, 0, "tamb " TAMB_VERSION "\n", ""},
        {{"--plugin", dir.path("none.so"), "info", icon}, 1, "", "tamb: cannot use the plug-in " + dir.path("none.so")},
        {{"info", "--plugin", notModule, icon}, 1, "", "tamb: cannot use the plug-in " + notModule},
        {{"info", "--", "--help"}, 1, "", "--help: MISS: "},  // after --, a file name
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        Outcome run = run_tamb(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
        EXPECT_EQ(run.err.rfind(c.errStarts, 0), 0u) << run.err;
        // A wrong command line must give exactly one line of error and nothing on standard output,
        // so that a script reading the output never takes a message for data. Rows with status 1
        // are not held to this.
        if (c.status == 2) {
            EXPECT_EQ(run.errLines().size(), 1u) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

}  // namespace
