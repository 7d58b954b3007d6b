// The habits of command-line tools: every spelling of the output folder,
// folders and -r, -q, and what a terminal sees (progress and a summary).
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/reason.h"
#include "tools/tests/cli_kit.h"

namespace {

using namespace clitest;

// The same cursor is extracted once per spelling, and each run must leave the same two pictures in
// the folder. The first three entries cover the short option with its value joined on and both
// option names with the value as the next argument. The others join the value with an equals sign.
TEST(Conventions, EveryWayOfNamingTheOutputFolder) {
    TempDir dir;
    const std::string file = dir.write("x.cur", cursor_file());
    const std::string d = dir.path("d");
    const std::vector<std::vector<std::string>> spellings = {
        {"-o" + d}, {"-o", d}, {"--out", d}, {"--out=" + d}, {"--output", d}, {"--output=" + d},
    };
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling[0]);
        // The folder is emptied before each run, so a spelling that the tool ignored could not
        // pass on the files left by the one before it.
        std::filesystem::remove_all(d);
        std::vector<std::string> args = {"extract"};
        args.insert(args.end(), spelling.begin(), spelling.end());
        args.push_back(file);
        Outcome run = run_tamb(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // The whole set is compared, so a stray extra file fails as well as a missing one. A
        // picture is named after the input, extension included, then its index counted from 0.
        EXPECT_EQ(dir.list("d"), (std::set<std::string>{"x.cur-0.png", "x.cur-1.png"}));
    }
}

TEST(Conventions, AFolderIsOneErrorWithoutRAndItsFilesWithR) {
    TempDir dir;
    dir.write("tree/b.ico", depths_icon());
    dir.write("tree/a/deep/c.ANI", sequenced_ani());  // extensions compared without case
    dir.write("tree/a/notes.txt", {'x'});             // not of a registered extension: not read
    dir.write("tree/a/pointer.cur", cursor_file());
    std::filesystem::create_directories(dir.path("empty/sub"));
    const std::string tree = dir.path("tree"), empty = dir.path("empty");
    // The order is that of the full paths, not of the creation above: "a/deep" sorts before
    // "a/pointer.cur", and both before "b.ico". The text file must not turn up here.
    const std::vector<std::string> found = {dir.path("tree/a/deep/c.ANI"), dir.path("tree/a/pointer.cur"),
                                            dir.path("tree/b.ico")};
    const std::string after = dir.write("after.cur", cursor_file());

    for (const std::string command : {"info", "check", "extract"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> base = {command, "--json"};
        if (command == std::string("extract")) base.insert(base.end(), {"-o", dir.path("out")});

        // Without -r: one line for the folder, and the run goes on.
        std::vector<std::string> args = base;
        // The good file comes after the folder on purpose: its object as the last line of the
        // output proves that the folder's error did not end the run.
        args.insert(args.end(), {tree, after});
        Outcome run = run_tamb(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errLines(), std::vector<std::string>{tree + ": is a folder (-r reads the files in it)"});
        std::vector<JsonObject> lines = json_lines(run.out);
        // This stops the test when there is no output, since front() and back() on an empty vector
        // are undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().str("file"), tree);
        EXPECT_EQ(lines.front().str("error"), "is a folder (-r reads the files in it)");
        EXPECT_EQ(lines.back().str("file"), after);

        // With -r: the files of the registered extensions, in name order; an
        // empty folder is an error of its own.
        args = base;
        // The second folder does hold a subfolder, but no file anywhere below it, and that still
        // counts as having nothing to read.
        args.insert(args.end(), {"-r", tree, empty});
        run = run_tamb(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errLines(), std::vector<std::string>{empty + ": no .ani, .cur or .ico files in the folder"});
        std::vector<std::string> files;
        // A file can yield several objects, as extract reports each picture, so neighbours with
        // the same name are folded into one. Only neighbours are folded: a file that came up again
        // later would still break the comparison.
        for (const JsonObject& line : json_lines(run.out))
            if (files.empty() || files.back() != line.str("file")) files.push_back(line.str("file"));
        std::vector<std::string> want = found;
        want.push_back(empty);
        EXPECT_EQ(files, want);
    }
}

TEST(Conventions, QuietPrintsOnlyErrors) {
    TempDir dir;
    const std::string good = dir.write("good.ani", sequenced_ani());
    const std::string bad = dir.write("bad.ico", Bytes(20, 'z'));
    // The expected words come from the library's own table, so a change of wording there does not
    // break this test; the "NSUP" verdict and the layout of the line are fixed here.
    const std::string badLine = bad + ": NSUP: " + formats::reason_words(formats::Reason::NOT_ANIMATED_CURSOR);
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"list", "-q"}, {"info", "-q"}, {"check", "--quiet"}, {"extract", "-q", "-o", dir.path("out")}}) {
        SCOPED_TRACE(args[0]);
        args.insert(args.end(), {good, bad});
        Outcome run = run_tamb(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.errLines(), std::vector<std::string>{badLine});
    }
    // This has to stand before the JSON runs, which extract into the same folder.
    EXPECT_EQ(dir.list("out").size(), 5u);  // the quiet extract still wrote four frames and the animation

    // With --json, only the failures' objects.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"list", "-q", "--json"}, {"info", "-q", "--json"}, {"check", "--json", "-q"},
             {"extract", "--json", "-q", "-o", dir.path("out")}}) {
        SCOPED_TRACE(args[0]);
        args.insert(args.end(), {good, bad});
        Outcome run = run_tamb(args);
        EXPECT_EQ(run.status, 1);
        std::vector<JsonObject> lines = json_lines(run.out);
        // One object for two inputs means that the good file's was held back. The error line on
        // stderr stays the same as without --json.
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_EQ(lines[0].str("file"), bad);
        EXPECT_EQ(lines[0].str("result"), "NSUP");
        EXPECT_EQ(run.errLines(), std::vector<std::string>{badLine});
    }
}

TEST(Conventions, ATerminalSeesTheProgressAndOneSummaryLine) {
    TempDir dir;
    const std::string ani = dir.write("steps.ani", sequenced_ani());
    const std::string icon = dir.write("depths.ico", depths_icon());
    const std::string bad = dir.write("bad.ico", Bytes(8, 'z'));
    Launch terminal;
    terminal.stderrTerminal = true;
    // The totals count files, failed ones included. In the first case the 11 written are five from
    // the animated cursor (four frames and the animation) and six from the icon. That run also
    // fills the "out" folder under the root, which the later check -r walks, yet its count stays
    // at 3 because pictures are not of a registered extension.
    struct Case {
        std::vector<std::string> args;
        std::string summary;  // "" for none
    } cases[] = {
        {{"extract", "-o", dir.path("out"), ani, icon, bad}, "tamb: 3 files, 11 written, 1 failed"},
        {{"info", ani, icon}, "tamb: 2 files, 0 failed"},
        {{"check", "-r", dir.root()}, "tamb: 3 files, 1 failed"},
        {{"extract", "-o", dir.path("out"), ani}, ""},       // one file: nothing to sum up
        {{"info", "-q", ani, icon, bad}, ""},                // quiet: only the error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Outcome run = run_program(c.args, terminal);
        EXPECT_EQ(run.signal, 0);
        // The search finds the first "tamb: ", and the comparison below takes everything from
        // there to the end. A second summary, or any text after it, would therefore fail.
        const size_t at = run.err.find("tamb: ");
        if (c.summary.empty()) {
            EXPECT_EQ(at, std::string::npos) << run.err;
        } else {
            // The last line, once.
            EXPECT_EQ(run.err.substr(at), c.summary + "\r\n") << run.err;
        }
    }
    // The animated cursor's load drew its bar on the terminal and cleared it.
    Outcome run = run_program({"extract", "-o", dir.path("out"), ani}, terminal);
    // Two of four steps fill half of the bar's cells.
    EXPECT_NE(run.err.find(ani + " [###############---------------] 2/4"), std::string::npos) << run.err;
    // The four last characters return the cursor to the start of the line and erase to its end.
    // With a single file no summary follows, so they really are the end of the output.
    EXPECT_EQ(run.err.substr(run.err.size() - 4), "\r\033[K");
}

}  // namespace
