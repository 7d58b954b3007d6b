// Real files from other projects' test suites, when they are beside the
// checkout. Whatever the answer, it must be a result code, with every pixel
// block accounted for and every page's memory as large as it claims.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>

#include "tests/kit/builder.h"
#include "tests/kit/corpus.h"
#include "tests/kit/expect.h"
#include "tests/kit/host_kit.h"
#include "platform/linux/accounting.h"
#include "plugin/codes.h"
#include "stream/mem_stream.h"

namespace {

using kit::corpus_dir;
using kit::files_under;
using kit::read_all;

bool is_code(u32 r) { return r == RCOK || r == BADI || r == NSUP || r == OMEM || r == USRA; }

void exercise(const std::string& path, std::map<std::string, int>* tally) {
    SCOPED_TRACE(path);
    kit::Bytes bytes = read_all(path);
    if (bytes.empty()) return;
    plat::VirtualStats before = plat::virtual_stats();
    {
        kit::TestHost fromMemory, fromFile;
        u32 r = fromMemory.load(bytes);
        EXPECT_TRUE(is_code(r)) << kit::fourcc(r);
        (*tally)[kit::fourcc(r)]++;
        EXPECT_EQ(fromFile.load_file(path), r) << "file and memory sources agree";
        EXPECT_EQ(fromMemory.calls.allocs, fromMemory.calls.releases);
        ASSERT_EQ(fromMemory.page_count(), fromFile.page_count());
        for (u32 i = 0; i < fromMemory.page_count(); ++i) {
            ASSERT_NE(fromMemory.page(i)->pixels, nullptr);
            EXPECT_EQ(fromMemory.pixels(i), fromFile.pixels(i));
        }
        glib::ANILoad sized;
        sized.preferredSize = 32;
        EXPECT_TRUE(is_code(fromMemory.load(bytes, &sized)));

        kit::Info info;
        EXPECT_TRUE(is_code(fromMemory.info(bytes, &info)));
        for (u32 format : {u32(FORMAT_ICO), u32(FORMAT_CUR)}) {
            VMemStream stream(bytes.data(), u32(bytes.size()));
            EXPECT_TRUE(is_code(CheckImageFormat(&stream, format)));
        }
    }
    plat::VirtualStats after = plat::virtual_stats();
    EXPECT_EQ(after.blocksLive, before.blocksLive);
    EXPECT_EQ(after.badFrees, before.badFrees);
}

void run_folder(const std::string& sub) {
    std::vector<std::string> files = files_under(corpus_dir() + "/" + sub);
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    std::map<std::string, int> tally;
    for (const std::string& f : files) exercise(f, &tally);
    std::string summary;
    for (auto& [code, n] : tally) summary += code + " " + std::to_string(n) + "  ";
    std::cout << sub << ": " << files.size() << " files: " << summary << "\n";
}

u32 transparent_pixels(const kit::TestHost& host, u32 page) {
    u32 n = 0;
    for (uint32_t w : host.words(page)) n += (w >> 24) == 0;
    return n;
}

bool have_corpus() { return !files_under(corpus_dir() + "/valid").empty(); }

// Real files whose pictures depend on a rule that was once wrong: how many
// pixels the AND mask of a 16- or 24-bit image makes transparent.
TEST(Corpus, HighColourImagesAreMasked) {
    if (!have_corpus()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    const struct {
        const char* file;
        u32 pages, page, transparent;
    } cases[] = {
        {"valid/ico/imagers-bmp-24bpp-mask.ico", 1, 0, 464},
        {"valid/ico/twelvemonkeys-rgb24bitmask.ico", 1, 0, 480},
        {"valid/ico/imagers-bmp_v5_with_icc.ico", 1, 0, 2086},
        {"valid/ico/dotnet-256x256_seven_entries_multiple_bits.ico", 7, 4, 650},
        {"valid/ico/dotnet-256x256_seven_entries_multiple_bits.ico", 7, 5, 735},
        {"valid/ico/icojs-basic.ico", 7, 3, 2160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << ", page " << c.page);
        kit::TestHost host;
        ASSERT_EQ(host.load_file(corpus_dir() + "/" + c.file), RCOK);
        ASSERT_EQ(host.page_count(), c.pages);
        EXPECT_HAVE_WANT(transparent_pixels(host, c.page), c.transparent);
    }
}

// Real files whose descriptions depend on rules that were once wrong: the
// depth of cursor frames (their entry's bit count is the hot spot's y), an
// entry size of 0 (256), and an icon's count only with its first image.
TEST(Corpus, DescriptionsTellTrueDepthsAndSizes) {
    if (!have_corpus()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    const struct {
        const char* file;
        u32 want;
        int32_t width, height;
        uint32_t bits, count;
    } cases[] = {
        {"valid/ani/pillow-stopwtch.ani", RCOK, 32, 32, 4, 45},           // hot spot y 19
        {"valid/ani/gdkpixbuf-test-animation.ani", RCOK, 48, 48, 32, 18},  // hot spot y 12
        {"malformed/gdkpixbuf-CVE-2022-48622.ani", RCOK, 48, 48, 32, 2},
        {"valid/ani/sdlimage-rgbrgb.ani", RCOK, 256, 256, 32, 6},          // PNG frames, entry sizes 0
        {"valid/ani/pillow-aero_busy.ani", RCOK, 64, 64, 32, 18},
        {"malformed/gdkpixbuf-bad-header.ico", BADI, 0, 0, 0, 1},
        {"malformed/gdkpixbuf-bug778204.ico", BADI, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        kit::TestHost host;
        kit::Info info;
        EXPECT_HAVE_WANT(kit::fourcc(host.info_file(corpus_dir() + "/" + c.file, &info)), kit::fourcc(c.want));
        EXPECT_HAVE_WANT(info.width, c.width);
        EXPECT_HAVE_WANT(info.height, c.height);
        EXPECT_HAVE_WANT(info.bitsPerPixel, c.bits);
        EXPECT_HAVE_WANT(info.imageCount, c.count);
    }
}

TEST(Corpus, ValidFiles) { run_folder("valid"); }
TEST(Corpus, MalformedFiles) { run_folder("malformed"); }

}  // namespace
