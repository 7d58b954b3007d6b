// Every command that writes treats its outputs as careful tools do: only a
// regular file is replaced, and it keeps its mode; a signal that ends the
// program leaves no temporary file and the old output as it was; a folder
// that takes no files is told once and ends the run; a run that writes
// nothing makes no folder.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/kit/corpus.h"
#include "tools/tests/write_kit.h"

namespace {

using namespace clitest;

mode_t mode_of(const std::string& path) {
    struct stat s {};
    return ::lstat(path.c_str(), &s) == 0 ? s.st_mode : 0;
}

// Each command once, writing OUT (a file, or for extract and xcursor a
// file inside the folder named).
struct Writer {
    const char* what;
    std::vector<std::string> args;  // "OUT" begins the output
    std::string written;            // the file written: what follows OUT, or the file inside the folder OUT
    bool folder;
};

std::vector<Writer> writers(const TempDir& dir) {
    const std::string png = dir.write("in.png", png_of(sample_pixels(16, 16, 3)));
    const std::string icon = dir.write("in.ico", depths_icon());
    const std::string cursor = dir.write("arrow.cur", cursor_file());
    return {{"create", {"create", "-o", "OUT.ico", png}, ".ico", false},
            {"thumbnail", {"thumbnail", "-s", "16", icon, "OUT.png"}, ".png", false},
            {"extract", {"extract", "--index", "0", "-o", "OUT", icon}, "/in.ico-0.png", true},
            {"xcursor", {"xcursor", "-o", "OUT", cursor}, "/arrow", true}};
}

std::vector<std::string> with_output(const Writer& w, const std::string& out) {
    std::vector<std::string> args = w.args;
    for (std::string& a : args)
        if (a.rfind("OUT", 0) == 0) a = out + a.substr(3);
    return args;
}

TEST(Outputs, OnlyARegularFileIsReplacedAndItKeepsItsMode) {
    TempDir dir;
    for (const Writer& w : writers(dir)) {
        SCOPED_TRACE(w.what);
        const std::string out = dir.path(std::string("out-") + w.what), file = out + w.written;
        if (w.folder) {
            ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
        }
        // A FIFO stays a FIFO (a device, as /dev/null, the same): refused.
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        Outcome o = run_tamb(with_output(w, out));
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(file + ": cannot write: it is not a regular file"), std::string::npos) << o.err;
        EXPECT_TRUE(S_ISFIFO(mode_of(file)));
        ::unlink(file.c_str());
        // A folder of the name: refused in the same words everywhere.
        ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
        o = run_tamb(with_output(w, out));
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(file + ": cannot write: it is a folder"), std::string::npos) << o.err;
        ::rmdir(file.c_str());
        // A private file stays private.
        dir.write(file.substr(dir.root().size() + 1), {'o', 'l', 'd'});
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        o = run_tamb(with_output(w, out));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(mode_of(file), S_IFREG | 0600);
        EXPECT_GT(kit::read_all(file).size(), 3u);
    }
}

TEST(Outputs, ASignalThatEndsTheRunLeavesNoTemporaryFile) {
    TempDir dir;
    for (int signal : {SIGTERM, SIGHUP, SIGPIPE}) {
        for (const Writer& w : writers(dir)) {
            SCOPED_TRACE(std::string(w.what) + ", signal " + std::to_string(signal));
            const std::string folder = "sig-" + std::to_string(signal) + "-" + w.what;
            const std::string out = dir.path(folder), file = out + w.written;
            dir.write(file.substr(dir.root().size() + 1), {'o', 'l', 'd'});
            const std::set<std::string> before = dir.list(w.folder ? folder : ".");
            // The signal comes while the output's temporary file is there.
            const Outcome o = run_tamb(with_output(w, out), "",
                                       {{"LD_PRELOAD", TAMB_INTERRUPT_SHIM},
                                        {"TAMB_SHIM_WRITE_SIGNAL", std::to_string(signal)},
                                        {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
            EXPECT_EQ(o.signal, signal);  // ended as it would have been, after tidying
            EXPECT_EQ(dir.list(w.folder ? folder : "."), before);
            EXPECT_EQ(kit::read_all(file), (Bytes{'o', 'l', 'd'}));
        }
    }
}

TEST(Outputs, CtrlCWhileCreatingWritesNothing) {
    TempDir dir;
    // A 37 x 37 input: its picture is one allocation of 5476 bytes.
    const std::string png = dir.write("in.png", png_of(sample_pixels(37, 37, 3)));
    const Outcome o = run_tamb({"create", "-o", dir.path("out.ico"), png}, "",
                               {{"LD_PRELOAD", TAMB_INTERRUPT_SHIM}, {"TAMB_SHIM_SIGINT", "5476:1"},
                                {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 130);
    EXPECT_EQ(dir.list("."), (std::set<std::string>{"in.png"}));
}

TEST(Outputs, AFolderThatTakesNoFilesIsToldOnceAndEndsTheRun) {
    TempDir dir;
    const std::string a = dir.write("a.ico", depths_icon()), b = dir.write("b.ico", depths_icon());
    // Nothing can be made in /proc/self, not even by root.
    const Outcome o = run_tamb({"extract", "-o", "/proc/self", a, b});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.errLines(), std::vector<std::string>{"/proc/self: cannot write: No such file or directory"});
    EXPECT_EQ(o.out, "");

    // A run that writes nothing leaves no folder behind.
    const Outcome missing = run_tamb({"extract", "-o", dir.path("out"), dir.path("missing.ico")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path("out")));
}

}  // namespace
