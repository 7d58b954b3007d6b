// extract end to end: the filters, names that never collide within a run,
// files that yield nothing, and a JSON line for every output and failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tools/tests/cli_kit.h"
#include "tools/tests/image_readers.h"
#include "formats/reason.h"
#include "plugin/codes.h"
#include "tests/kit/png_oracle.h"

namespace {

using namespace clitest;

// Four entries, two of them 32 x 32 at different depths.
Bytes filter_icon() {
    return kit::build_icon({kit::pattern_image(16, 16, 8, 1), kit::pattern_image(32, 32, 32, 2),
                            kit::pattern_image(32, 32, 4, 3), kit::pattern_image(48, 48, 24, 4)});
}

// Three frames in four steps; steps 1 and 2 show frames of different sizes.
Bytes filter_ani() {
    return kit::riff({kit::anih(3, 4, 0, 0, 0, 5), kit::chunk("seq ", kit::u32s({2, 0, 1, 2})),
                      kit::chunk("rate", kit::u32s({7, 8, 9, 10})),
                      kit::frame_list({frame(16, 1), frame(24, 2), frame(16, 3)})});
}

TEST(ExtractFilters, KeepTheImagesThatMatchEveryFilterGiven) {
    TempDir dir;
    const Bytes icon = filter_icon(), ani = filter_ani();
    const std::string iconFile = dir.write("f.ico", icon), aniFile = dir.write("f.ani", ani);
    const std::vector<Picture> iconPictures = every_image(icon), aniPictures = every_image(ani);
    ASSERT_EQ(iconPictures.size(), 4u);
    ASSERT_EQ(aniPictures.size(), 3u);  // one image in each frame
    const Decoded steps = decode(ani);
    struct Case {
        std::string file;
        std::vector<std::string> filters;
        std::set<uint32_t> kept;  // images of the icon, frames of the animated cursor
    } cases[] = {
        {iconFile, {}, {0, 1, 2, 3}},
        {iconFile, {"--index", "1", "--index", "3"}, {1, 3}},
        {iconFile, {"-i", "3,1"}, {1, 3}},
        {iconFile, {"-w", "32"}, {1, 2}},
        {iconFile, {"--width=32", "--height=32", "-i2"}, {2}},
        {iconFile, {"-H", "48"}, {3}},
        // Depths as stored, which the pictures (all 32-bit) no longer tell.
        {iconFile, {"-b", "4"}, {2}},
        {iconFile, {"--bit-depth=32", "-w", "32"}, {1}},
        {iconFile, {"--bit-depth", "1"}, {}},
        {iconFile, {"-i", "7"}, {}},
        {iconFile, {"--cursor"}, {}},
        {iconFile, {"--icon", "-i", "0"}, {0}},
        // The size takes the best image (for 40 the smallest that is larger),
        // then the filters judge it.
        {iconFile, {"--size", "40"}, {3}},
        {iconFile, {"--size", "32", "-i", "1"}, {1}},
        {iconFile, {"--size", "32", "-i", "2"}, {}},
        // Animated cursors: every image of every frame, the index within its frame.
        {aniFile, {}, {0, 1, 2}},
        {aniFile, {"-i", "0"}, {0, 1, 2}},
        {aniFile, {"-i", "1"}, {}},
        {aniFile, {"-w", "24"}, {1}},
        {aniFile, {"-w", "16", "-H", "16"}, {0, 2}},
        {aniFile, {"-w", "99"}, {}},
        {aniFile, {"-b", "32", "-i", "0"}, {0, 1, 2}},
        {aniFile, {"-b", "8"}, {}},
        {aniFile, {"--size", "20"}, {0, 1, 2}},
    };
    int run_number = 0;
    for (const Case& c : cases) {
        std::string shown = c.file;
        for (const std::string& f : c.filters) shown += " " + f;
        SCOPED_TRACE(shown);
        const bool animated = c.file == aniFile;
        const std::vector<Picture>& want = animated ? aniPictures : iconPictures;
        const std::string out = "out" + std::to_string(run_number++);
        std::vector<std::string> args = {"extract", "--json", "-o", dir.path(out)};
        args.insert(args.end(), c.filters.begin(), c.filters.end());
        args.push_back(c.file);
        Outcome run = run_tamb(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");

        const std::string base = animated ? "f.ani" : "f.ico";
        std::set<std::string> names;
        for (uint32_t i : c.kept) names.insert(base + want[i].suffix + ".png");
        if (animated && !c.kept.empty()) names.insert(base + ".webp");
        EXPECT_EQ(dir.list(out), names);
        // Each picture is the image it is named after; the animation plays every step.
        std::vector<JsonObject> lines = json_lines(run.out);
        EXPECT_EQ(lines.size(), names.size());
        for (const JsonObject& line : lines) {
            if (line.has("webp")) {
                int64_t total = 0, want_total = 0;
                for (const auto& f : line.at("frames")) total += f.at("delayMs").get<int64_t>();
                for (const Page& p : steps.pages) want_total += p.delay;
                EXPECT_EQ(total, want_total);
                continue;
            }
            const uint32_t i = uint32_t(animated ? line.num("frame") : line.num("index"));
            ASSERT_EQ(c.kept.count(i), 1u) << i;
            EXPECT_EQ(line.str("png"), dir.path(out + "/" + base + want[i].suffix + ".png"));
            EXPECT_TRUE(read_png(line.str("png")).bytes == rgba_of(want[i].page.bgra)) << i;
        }
        // Without --json, a file whose images are all filtered out says so, and is no failure.
        if (c.kept.empty()) {
            Outcome text = run_tamb({"extract", "-o", dir.path(out), c.file, "-w", "1"});
            EXPECT_EQ(text.status, 0);
            EXPECT_EQ(text.out, c.file + ": none of the " + std::to_string(want.size()) +
                                    " images matches the filters\n");
        }
    }
}

TEST(ExtractNames, NoOutputOfARunReplacesAnother) {
    TempDir dir;
    const Bytes icon = depths_icon(), cursor = cursor_file(), ani = sequenced_ani();
    // Same names in two folders, a cursor and an animated cursor of the same
    // stem, one file twice, a name that looks like a renamed one, and
    // standard input twice.
    const std::vector<std::pair<std::string, Bytes>> inputs = {
        {dir.write("a/x.ico", icon), icon},    {dir.write("b/x.ico", cursor), cursor},
        {dir.path("a/x.ico"), icon},           {dir.write("c/x.ico~2", cursor), cursor},
        {dir.write("a/stop.cur", cursor), cursor}, {dir.write("a/stop.ani", ani), ani},
        {"-", ani},                            {"-", ani},
    };
    const std::vector<std::string> bases = {"x.ico", "x.ico~2", "x.ico~3", "x.ico~2~2",
                                            "stop.cur", "stop.ani", "stdin", "stdin~2"};
    std::vector<std::string> args = {"extract", "--json", "-o", dir.path("out")};
    for (const auto& in : inputs) args.push_back(in.first);
    Outcome run = run_tamb(args, text_of(ani));
    ASSERT_EQ(run.status, 0) << run.err;

    std::set<std::string> expected;
    size_t pngLines = 0;
    std::vector<JsonObject> lines = json_lines(run.out);
    for (size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE(inputs[k].first);
        for (const Picture& p : every_image(inputs[k].second)) {
            const std::string name = bases[k] + p.suffix + ".png";
            expected.insert(name);
            EXPECT_TRUE(read_png(dir.path("out/" + name)).bytes == rgba_of(p.page.bgra)) << name;
        }
        if (inputs[k].second == ani) expected.insert(bases[k] + ".webp");
    }
    for (const JsonObject& line : lines) pngLines += line.has("png") ? 1 : 0;
    EXPECT_EQ(dir.list("out"), expected);
    EXPECT_EQ(lines.size(), expected.size());  // every file written has its line
    EXPECT_EQ(pngLines + 3, expected.size());  // and three of them are animations
}

TEST(ExtractNames, InputNamesCannotLeadOutOfTheOutputFolder) {
    TempDir dir;
    dir.write("in/sub/x.cur", cursor_file());
    // A file argument ending in "." or ".." names a folder: refused, nothing written.
    for (const std::string& name : {dir.path("in/sub/."), dir.path("in/sub/..")}) {
        Outcome run = run_tamb({"extract", "-o", dir.path("in/out"), name});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, name + ": is a folder (-r reads the files in it)\n");
    }
    // With -r the files found keep their own names inside the output folder.
    Outcome run = run_tamb({"extract", "-r", "-o", dir.path("in/out"), dir.path("in/sub/..")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.list("in/out"), (std::set<std::string>{"x.cur-0.png", "x.cur-1.png"}));
    EXPECT_EQ(dir.list("in"), (std::set<std::string>{"out", "sub"}));
}

TEST(ExtractFailures, EachFailureHasItsLineAndItsJsonObject) {
    using formats::Reason;
    using formats::reason_words;
    TempDir dir;
    const Bytes full =
        kit::riff({kit::anih(3, 3, 0, 0, 0, 6), kit::frame_list({frame(16, 1), frame(16, 2), frame(16, 3)})});
    kit::IconFile pastEnd;
    pastEnd.images = {kit::pattern_image(16, 16, 8, 1), kit::pattern_image(16, 16, 8, 2)};
    pastEnd.offsets = {std::nullopt, 99999};
    // A PNG image whose IDAT fails its CRC.
    Bytes badCrc = pngkit::write_png(pngkit::sample_picture(pngkit::RGBA, 8, 0, 8, 8, false));
    const std::string idat = "IDAT";
    const size_t at = std::search(badCrc.begin(), badCrc.end(), idat.begin(), idat.end()) - badCrc.begin();
    const size_t length = size_t(badCrc[at - 4]) << 24 | size_t(badCrc[at - 3]) << 16 | badCrc[at - 2] << 8 | badCrc[at - 1];
    badCrc[at + 4 + length] ^= 0xFF;
    kit::Image cutBitmap = kit::pattern_image(16, 16, 24, 3);
    cutBitmap.keepBytes = 60;  // the header whole, the bitmap not
    struct Case {
        std::string name;
        std::optional<Bytes> bytes;  // none: the file is missing
        std::string code;            // "" when the library gave no code
        std::string words;
        std::optional<int> frame, image;
    } cases[] = {
        {"missing.ico", std::nullopt, "MISS", "the file cannot be opened for reading: No such file or directory", {}, {}},
        {"text.ico", Bytes(20, 'z'), "NSUP", reason_words(Reason::NOT_ANIMATED_CURSOR), {}, {}},
        {"short.ico", Bytes{0, 0, 1}, "BADI", reason_words(Reason::TRUNCATED_HEADER), {}, {}},
        {"empty.cur", Bytes{}, "BADI", reason_words(Reason::TRUNCATED_HEADER), {}, {}},
        {"cut.ani", kit::cut(full, full.size() - 200), "BADI", reason_words(Reason::TRUNCATED_BITMAP), 2, 0},
        {"past-end.ico", kit::build_icon(pastEnd), "BADI", reason_words(Reason::OFFSET_PAST_END), {}, 1},
        // A frame with no readable icon: its failure, and the other frames' pictures.
        {"bad-frame.ani", kit::riff({kit::anih(3, 3, 0, 0, 0, 6), kit::frame_list({frame(16, 1), Bytes{1, 2, 3}, frame(16, 3)})}),
         "NSUP", reason_words(Reason::NOT_ICON_OR_CURSOR), 1, {}},
        // Failures past the headers, found by decoding in-process.
        {"cut-bitmap.ico", kit::build_icon({kit::pattern_image(8, 8, 4, 4), cutBitmap}), "BADI",
         reason_words(Reason::TRUNCATED_BITMAP), {}, 1},
        {"bad-crc.ico", kit::build_icon({kit::png_image(badCrc, 8, 8)}), "BADI", "PNG chunk IDAT fails its CRC", {}, 0},
        // Nothing an image can come from: the verdict of every command.
        {"no-entries.ico", kit::build_icon(std::vector<kit::Image>{}), "NSUP", reason_words(Reason::NO_IMAGES), {}, {}},
        {"no-frames.ani", kit::riff({kit::anih(0, 0, 0, 0, 0, 6)}), "NSUP", "an animated cursor with no frames", {}, {}},
        {"folder", std::nullopt, "", "is a folder (-r reads the files in it)", {}, {}},
    };
    std::vector<std::string> args = {"extract", "--json", "-o", dir.path("out")};
    std::map<std::string, const Case*> byFile;
    for (const Case& c : cases) {
        std::string path = c.bytes ? dir.write(c.name, *c.bytes) : dir.path(c.name);
        args.push_back(path);
        byFile[path] = &c;
    }
    std::filesystem::create_directories(dir.path("folder"));
    const std::string good = dir.write("good.cur", cursor_file());
    args.push_back(good);

    Outcome run = run_tamb(args);
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> errors = run.errLines();
    size_t failures = 0;
    std::set<std::string> pictures;
    for (const JsonObject& line : json_lines(run.out)) {
        if (line.has("png")) {
            pictures.insert(line.str("png").substr(dir.path("out/").size()));
            continue;
        }
        ASSERT_TRUE(line.has("error")) << line.value.dump();
        const Case& c = *byFile.at(line.str("file"));
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line.has("result"), !c.code.empty());
        if (!c.code.empty()) {
            EXPECT_EQ(line.str("result"), c.code);
        }
        EXPECT_EQ(line.has("frame"), c.frame.has_value());
        EXPECT_EQ(line.has("image"), c.image.has_value());
        if (c.frame) {
            EXPECT_EQ(line.num("frame"), *c.frame);
        }
        if (c.image) {
            EXPECT_EQ(line.num("image"), *c.image);
        }
        EXPECT_EQ(line.str("error"), c.words);
        std::string where = (c.frame ? "frame " + std::to_string(*c.frame) + ": " : std::string()) +
                            (c.image ? "image " + std::to_string(*c.image) + ": " : std::string());
        ASSERT_LT(failures, errors.size());
        EXPECT_EQ(errors[failures++],
                  line.str("file") + ": " + (c.code.empty() ? "" : c.code + ": ") + where + c.words);
    }
    EXPECT_EQ(failures, std::size(cases));
    EXPECT_EQ(errors.size(), failures);
    // What decoded before a failure is written, and the files after them all.
    EXPECT_EQ(pictures, (std::set<std::string>{"cut.ani-frame0-image0.png", "cut.ani-frame1-image0.png", "past-end.ico-0.png",
                                               "bad-frame.ani-frame0-image0.png", "bad-frame.ani-frame2-image0.png",
                                               "cut-bitmap.ico-0.png", "good.cur-0.png", "good.cur-1.png"}));
}

}  // namespace
