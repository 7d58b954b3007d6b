// Several threads loading, describing and checking different files at once:
// the exports share no state between calls, and the platform's pixel memory
// and its counters are process-wide, as on Windows. Each thread repeats the
// work of one pass over the fixtures, from memory and from files, and must
// see exactly what a single thread saw; the counters must add up to eight
// times the single pass, so that no update was lost. The tsan preset runs
// this under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "tests/fixtures/fixtures.h"
#include "tests/kit/host_kit.h"
#include "platform/linux/accounting.h"
#include "plugin/codes.h"
#include "stream/mem_stream.h"

namespace {

const int kThreads = 8;
const int kRounds = 2;

// Everything one call's caller can see, as text, so that outcomes compare
// whole and a difference prints readably.
void describe_pages(std::ostringstream& out, const kit::TestHost& h) {
    out << " pages " << h.page_count();
    for (u32 i = 0; i < h.page_count(); ++i) {
        const glib::IDEPage* p = h.page(i);
        u64 hash = 1469598103934665603ull;
        for (u8 b : h.pixels(i)) hash = (hash ^ b) * 1099511628211ull;
        out << " [" << p->width << "x" << p->height << " " << p->delay << "ms " << std::hex << hash << std::dec
            << "]";
    }
    out << " allocs " << h.calls.allocs << " releases " << h.calls.releases << " progress " << h.calls.progress;
}

void describe_info(std::ostringstream& out, u32 result, const kit::Info& i) {
    out << " info " << kit::fourcc(result) << " " << kit::fourcc(i.formatId) << " " << i.width << "x" << i.height
        << " " << i.bitsPerPixel << " bits, " << i.imageCount << " images, " << i.fileSize << " bytes, time "
        << i.modified << ", " << (i.hasName ? i.name : "(no name)");
}

std::string outcome(const kit::Fixture& f, const std::string& path) {
    std::ostringstream out;
    {
        kit::TestHost h;
        out << "memory load " << kit::fourcc(h.load(f.bytes));
        describe_pages(out, h);
    }
    {
        kit::TestHost h;
        glib::ANILoad request;
        request.preferredSize = 32;
        out << "; file load, size 32 " << kit::fourcc(h.load_file(path, &request));
        describe_pages(out, h);
    }
    {
        kit::TestHost h;
        kit::Info info;
        u32 r = h.info(f.bytes, &info);
        describe_info(out, r, info);
        r = h.info_file(path, &info);
        describe_info(out, r, info);
    }
    kit::Bytes copy = f.bytes;
    copy.push_back(0);  // a valid block even for an empty file
    for (u32 format : {FORMAT_ICO, FORMAT_CUR}) {
        VMemStream stream(copy.data(), u32(f.bytes.size()));
        out << "; check " << kit::fourcc(format) << " " << kit::fourcc(CheckImageFormat(&stream, format));
    }
    kit::TestFilterList registry;
    out << "; registration " << kit::fourcc(GetFilterInfo(0, &registry.list)) << " " << registry.filters.count;
    return out.str();
}

class Threads : public ::testing::Test {
protected:
    void SetUp() override {
        files = kit::fixtures();
        dir = ::testing::TempDir() + "tamb-threads-" + std::to_string(getpid());
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        for (const kit::Fixture& f : files) {
            paths.push_back(dir + "/" + f.name);
            std::ofstream(paths.back(), std::ios::binary)
                .write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        }
    }
    void TearDown() override {
        for (const std::string& p : paths) std::remove(p.c_str());
        ::rmdir(dir.c_str());
    }
    std::vector<kit::Fixture> files;
    std::vector<std::string> paths;
    std::string dir;
};

TEST_F(Threads, LoadsDescriptionsAndChecksFromEightThreads) {
    ASSERT_GE(files.size(), 20u);
    const plat::VirtualStats before = plat::virtual_stats();
    std::vector<std::string> want;
    for (size_t i = 0; i < files.size(); ++i) want.push_back(outcome(files[i], paths[i]));
    const plat::VirtualStats single = plat::virtual_stats();
    const u64 passAllocations = single.allocations - before.allocations;
    ASSERT_GT(passAllocations, 0u);
    ASSERT_EQ(single.allocations - before.allocations, single.releases - before.releases);

    struct Tally {
        int calls = 0, mismatches = 0;
        std::string first;  // the first difference seen
    };
    std::vector<Tally> tallies(kThreads);
    std::atomic<int> ready(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Tally& tally = tallies[t];
            // Start together, each at another file, so that different files
            // are in flight at the same moment.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                for (size_t k = 0; k < files.size(); ++k) {
                    size_t i = (k + size_t(t) * 3) % files.size();
                    std::string have = outcome(files[i], paths[i]);
                    ++tally.calls;
                    if (have != want[i] && tally.mismatches++ == 0)
                        tally.first = files[i].name + ": have " + have + "\nwant " + want[i];
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();

    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(::testing::Message() << "thread " << t);
        EXPECT_EQ(tallies[t].calls, int(kRounds * files.size()));
        EXPECT_EQ(tallies[t].mismatches, 0) << tallies[t].first;
    }
    // Every pixel block of every thread was counted, and released, once.
    const plat::VirtualStats after = plat::virtual_stats();
    const u64 wantAllocations = passAllocations * kThreads * kRounds;
    EXPECT_EQ(after.allocations - single.allocations, wantAllocations);
    EXPECT_EQ(after.releases - single.releases, wantAllocations);
    EXPECT_EQ(after.blocksLive, before.blocksLive);
    EXPECT_EQ(after.bytesLive, before.bytesLive);
    EXPECT_EQ(after.badFrees, before.badFrees);
}

}  // namespace
