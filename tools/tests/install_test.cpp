// `cmake --install BUILD --prefix P`: P/bin/tamb finds its module from any
// folder, the thumbnailer entry calls it there, and a program copied away
// from its module says where it looked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/tests/cli_kit.h"
#include "tools/tests/image_readers.h"

namespace fs = std::filesystem;

namespace {

using namespace clitest;

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The installed tree, made once for the tests of this file.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        Launch install;
        install.program = TAMB_CMAKE;
        Outcome run = run_program({"--install", TAMB_BUILD_DIR, "--prefix", dir_->path("prefix")}, install);
        installStatus_ = run.status;
        installLog_ = run.out + run.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(installStatus_, 0) << installLog_; }

    static std::string prefix(const std::string& sub) { return dir_->path("prefix/" + sub); }

    // Run from the file system's root with an empty environment: nothing
    // but the program's own location can lead it to its module.
    static Outcome run_from_root(const std::string& program, const std::vector<std::string>& args) {
        Launch launch;
        launch.program = program;
        launch.cwd = "/";
        launch.emptyEnvironment = true;
        return run_program(args, launch);
    }

    static TempDir* dir_;
    static int installStatus_;
    static std::string installLog_;
};

TempDir* Installed::dir_ = nullptr;
int Installed::installStatus_ = -1;
std::string Installed::installLog_;

TEST_F(Installed, TheProgramFindsItsModuleInThePrefix) {
    const std::string cursor = dir_->write("x.cur", cursor_file());
    const std::string tamb = prefix("bin/tamb");
    Outcome run = run_from_root(tamb, {"check", cursor});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, cursor + ": CUR\n");
    EXPECT_EQ(run_from_root(tamb, {"--version"}).out, "tamb " TAMB_VERSION "\n");

    // A whole prefix moved elsewhere still works: the module is found
    // relative to the program.
    fs::rename(dir_->path("prefix"), dir_->path("moved"));
    run = run_from_root(dir_->path("moved/bin/tamb"), {"check", cursor});
    fs::rename(dir_->path("moved"), dir_->path("prefix"));
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(Installed, AProgramBesideItsModuleWorksAndOneAloneSaysWhereItLooked) {
    const std::string cursor = dir_->write("x.cur", cursor_file());
    std::string module;
    for (const auto& e : fs::recursive_directory_iterator(dir_->path("prefix")))
        if (e.path().filename() == "libtamb.so") module = e.path().string();
    ASSERT_NE(module, "");

    fs::create_directories(dir_->path("pair"));
    fs::copy_file(prefix("bin/tamb"), dir_->path("pair/tamb"));
    fs::copy_file(module, dir_->path("pair/libtamb.so"));
    EXPECT_EQ(run_from_root(dir_->path("pair/tamb"), {"check", cursor}).status, 0);

    if (fs::exists(TAMB_INSTALLED_MODULE)) GTEST_SKIP() << "a module is installed at " << TAMB_INSTALLED_MODULE;
    fs::create_directories(dir_->path("alone"));
    fs::copy_file(prefix("bin/tamb"), dir_->path("alone/tamb"));
    Outcome run = run_from_root(dir_->path("alone/tamb"), {"check", cursor});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("tamb: cannot find the plug-in libtamb.so (looked for " + dir_->path("alone/libtamb.so") +
                                ", ",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find(TAMB_INSTALLED_MODULE), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--plugin PATH"), std::string::npos) << run.err;
}

TEST_F(Installed, TheThumbnailerEntryCallsTheInstalledProgram) {
    const std::string entry = read_text(prefix("share/thumbnailers/tamb.thumbnailer"));
    const std::string tamb = prefix("bin/tamb");
    EXPECT_EQ(entry, "[Thumbnailer Entry]\nTryExec=" + tamb + "\nExec=" + tamb +
                         " thumbnail -s %s %i %o\n"
                         "MimeType=image/vnd.microsoft.icon;image/x-win-bitmap;application/x-navi-animation;\n");

    // As a file manager runs it: the Exec line with %s, %i and %o filled in.
    const std::string input = dir_->write("busy.ani", sequenced_ani()), output = dir_->path("thumb.png");
    std::istringstream exec(entry.substr(entry.find("\nExec=") + 6));
    std::string program, word;
    exec >> program;
    std::vector<std::string> args;
    while (exec >> word && word.find('=') == std::string::npos)
        args.push_back(word == "%s" ? "16" : word == "%i" ? input : word == "%o" ? output : word);
    Outcome run = run_from_root(program, args);
    EXPECT_EQ(run.status, 0) << run.err;
    Png png = read_png(output);
    EXPECT_TRUE(png.ok);
    EXPECT_EQ(png.width, 16u);
}

}  // namespace
