// The Linux stand-ins for the Windows calls: pixel memory and its counters,
// memory metafiles, FreeLibrary, the descriptor functions of the runtime,
// _vsnprintf and object storage.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/accounting.h"

#include "tests/kit/expect.h"

namespace {

// Both flags together make the plain request of these tests, so a case that wants one wrong
// argument starts from this and changes only that argument.
const u32 kCommitReserve = plat::MEM_COMMIT | plat::MEM_RESERVE;

void* alloc(usize n) { return plat::VirtualAlloc(nullptr, n, kCommitReserve, plat::PAGE_READWRITE); }

// Restores the stand-ins' failure switches however a test ends.
struct Switches {
    // Runs even when an ASSERT returns from the test early. The switches live outside any test
    // object, so one left on would make allocations in later tests fail. The value that turns a
    // switch off differs: -1 for the two counters, 0 for the size limit.
    ~Switches() {
        plat::virtual_fail_after(-1);
        plat::virtual_set_limit(0);
        plat::objects_fail_after(-1);
    }
};

// Counter changes since construction.
struct VirtualDelta {
    // The starting counters are read when the object is constructed, so it must be declared before
    // the action it measures. Differences are unsigned: releasing a block that was already live at
    // construction makes blocks() and bytes() wrap to huge values instead of going negative.
    plat::VirtualStats s0 = plat::virtual_stats();
    u64 blocks() const { return plat::virtual_stats().blocksLive - s0.blocksLive; }
    u64 bytes() const { return plat::virtual_stats().bytesLive - s0.bytesLive; }
    u64 allocations() const { return plat::virtual_stats().allocations - s0.allocations; }
    u64 releases() const { return plat::virtual_stats().releases - s0.releases; }
    u64 badFrees() const { return plat::virtual_stats().badFrees - s0.badFrees; }
};

TEST(VirtualMemoryTest, RefusesRequestsWindowsWouldRefuse) {
    int somewhere = 0;
    // Each row has exactly one unacceptable argument and keeps the rest as alloc() passes them, so
    // a refusal can be put down to that argument alone.
    const struct {
        const char* name;
        void* address;
        usize size;
        u32 type, protect;
    } cases[] = {
        {"preferred address", &somewhere, 64, kCommitReserve, plat::PAGE_READWRITE},
        {"zero size", nullptr, 0, kCommitReserve, plat::PAGE_READWRITE},
        {"reserve only", nullptr, 64, plat::MEM_RESERVE, plat::PAGE_READWRITE},
        {"read-only", nullptr, 64, kCommitReserve, 0x02},
        {"executable", nullptr, 64, kCommitReserve, 0x40},
    };
    VirtualDelta d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_HAVE_WANT(plat::VirtualAlloc(c.address, c.size, c.type, c.protect), static_cast<void*>(nullptr));
    }
    // A refused request counts neither as an allocation nor as a live block. The delta spans the
    // whole loop, so one stray count from any row shows here.
    EXPECT_HAVE_WANT(d.allocations(), 0u);
    EXPECT_HAVE_WANT(d.blocks(), 0u);

    // Commit alone is enough.
    void* p = plat::VirtualAlloc(nullptr, 8, plat::MEM_COMMIT, plat::PAGE_READWRITE);
    ASSERT_NE(p, nullptr);
    // The release takes size 0 with MEM_RELEASE and answers 1 on success, 0 on refusal.
    EXPECT_HAVE_WANT(plat::VirtualFree(p, 0, plat::MEM_RELEASE), 1);
}

TEST(VirtualMemoryTest, BlocksAreZeroedWritableAndCounted) {
    // The sizes include odd ones because bytesLive must count what was asked for, without
    // rounding: a 3-byte request adds 3, and the last one adds 1048576 + 5 = 1048581.
    for (usize n : {usize{1}, usize{3}, usize{4096}, usize{(1u << 20) + 5}}) {
        SCOPED_TRACE(testing::Message() << n << " bytes");
        VirtualDelta d;
        auto* p = static_cast<unsigned char*>(alloc(n));
        ASSERT_NE(p, nullptr);
        EXPECT_HAVE_WANT(d.allocations(), 1u);
        EXPECT_HAVE_WANT(d.blocks(), 1u);
        EXPECT_HAVE_WANT(d.bytes(), u64{n});
        // Nonzero bytes are summed and checked once, so a dirty block gives one failure line and
        // not up to a million.
        usize nonzero = 0;
        for (usize i = 0; i < n; ++i) nonzero += p[i] != 0;
        EXPECT_HAVE_WANT(nonzero, usize{0});
        std::memset(p, 0xAB, n);  // the whole block is ours (the sanitizer build checks the end)

        EXPECT_HAVE_WANT(plat::VirtualFree(p, 0, plat::MEM_RELEASE), 1);
        EXPECT_HAVE_WANT(d.blocks(), 0u);
        // The release was given size 0, yet the byte count falls by n, so the size has to be
        // remembered from the allocation.
        EXPECT_HAVE_WANT(d.bytes(), 0u);
        EXPECT_HAVE_WANT(d.releases(), 1u);
        EXPECT_HAVE_WANT(d.badFrees(), 0u);
    }
    // A block released dirty and asked for again (the runtime hands small
    // ones straight back) still reads as zero.
    for (usize n : {usize{1024}, usize{4096}}) {
        SCOPED_TRACE(testing::Message() << n << " bytes, again");
        // The first round may get fresh memory, which proves little. Each round leaves the block
        // full of 0xCD, so rounds two and three fail if a recycled block is handed out without
        // being cleared.
        for (int round = 0; round < 3; ++round) {
            auto* p = static_cast<unsigned char*>(alloc(n));
            ASSERT_NE(p, nullptr);
            usize nonzero = 0;
            for (usize i = 0; i < n; ++i) nonzero += p[i] != 0;
            EXPECT_HAVE_WANT(nonzero, usize{0});
            std::memset(p, 0xCD, n);
            EXPECT_HAVE_WANT(plat::VirtualFree(p, 0, plat::MEM_RELEASE), 1);
        }
    }
}

// Bad releases are counted and refused without touching the heap: pages use
// the count to prove they never free a block twice.
TEST(VirtualMemoryTest, BadReleasesAreCountedNotPerformed) {
    unsigned char* live = static_cast<unsigned char*>(alloc(64));
    ASSERT_NE(live, nullptr);
    void* gone = alloc(64);
    ASSERT_NE(gone, nullptr);
    // Releases the block before the table runs. Nothing calls VirtualAlloc again until the cases
    // are done, so this address cannot become a live block in the meantime.
    ASSERT_EQ(plat::VirtualFree(gone, 0, plat::MEM_RELEASE), 1);
    void* heap = std::malloc(64);
    std::memset(heap, 0, 64);
    unsigned char stack[64] = {};

    // Three rows use the live block with a wrong size, type or address, and the others pass
    // addresses that are not live blocks at all. The live block has to survive its three rows,
    // since it is written and released properly afterwards.
    const struct {
        const char* name;
        void* address;
        usize size;
        u32 type;
    } cases[] = {
        {"null", nullptr, 0, plat::MEM_RELEASE},
        {"nonzero size", live, 64, plat::MEM_RELEASE},
        {"decommit", live, 0, 0x4000},
        {"already released", gone, 0, plat::MEM_RELEASE},
        {"inside a block", live + 16, 0, plat::MEM_RELEASE},
        {"malloc memory", heap, 0, plat::MEM_RELEASE},
        {"stack memory", stack + 32, 0, plat::MEM_RELEASE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new delta for each row lets every case expect exactly one bad free instead of a
        // running total.
        VirtualDelta d;
        EXPECT_HAVE_WANT(plat::VirtualFree(c.address, c.size, c.type), 0);
        EXPECT_HAVE_WANT(d.badFrees(), 1u);
        EXPECT_HAVE_WANT(d.releases(), 0u);
        // A zero here also covers the rows aimed at the live block: it is still counted as live
        // after the refusal.
        EXPECT_HAVE_WANT(d.blocks(), 0u);
    }
    // None of that disturbed the live block.
    live[63] = 1;
    // Succeeds only if the block is still registered, so neither the nonzero size nor the 0x4000
    // request released it earlier.
    EXPECT_HAVE_WANT(plat::VirtualFree(live, 0, plat::MEM_RELEASE), 1);
    std::free(heap);
}

TEST(VirtualMemoryTest, FailAfterAndLimit) {
    Switches restore;
    {
        SCOPED_TRACE("fail after 2");
        // The argument is the number of requests that still succeed. With 2, requests one and two
        // get memory and the third and later ones get null until the switch is set again.
        plat::virtual_fail_after(2);
        void* a = alloc(8);
        void* b = alloc(8);
        EXPECT_NE(a, nullptr);
        EXPECT_NE(b, nullptr);
        EXPECT_HAVE_WANT(alloc(8), static_cast<void*>(nullptr));
        EXPECT_HAVE_WANT(alloc(8), static_cast<void*>(nullptr));  // stays failed
        // Turning the switch off brings allocation back at once, with the blocks a and b still
        // held.
        plat::virtual_fail_after(-1);
        void* c = alloc(8);
        EXPECT_NE(c, nullptr);
        for (void* p : {a, b, c}) plat::VirtualFree(p, 0, plat::MEM_RELEASE);
    }
    {
        SCOPED_TRACE("fail after 0");
        plat::virtual_fail_after(0);
        // Taken after the switch is set and before the request, so it shows that a forced failure
        // is not counted as an allocation, just like a refused argument.
        VirtualDelta d;
        EXPECT_HAVE_WANT(alloc(8), static_cast<void*>(nullptr));
        EXPECT_HAVE_WANT(d.allocations(), 0u);
        plat::virtual_fail_after(-1);
    }
    {
        SCOPED_TRACE("limit 100");
        // The limit itself is still allowed: 101 bytes are refused and 100 are granted.
        plat::virtual_set_limit(100);
        EXPECT_HAVE_WANT(alloc(101), static_cast<void*>(nullptr));
        void* atLimit = alloc(100);
        EXPECT_NE(atLimit, nullptr);
        // Zero means no limit, not a limit of nothing, so the 1000-byte request after it succeeds.
        plat::virtual_set_limit(0);
        void* big = alloc(1000);
        EXPECT_NE(big, nullptr);
        for (void* p : {atLimit, big}) plat::VirtualFree(p, 0, plat::MEM_RELEASE);
    }
}

TEST(MetafileTest, CreateCopyDelete) {
    // The counters are shared by all tests, so live handles and bad deletes are compared with
    // these starting values and not with zero.
    const plat::MetafileStats m0 = plat::metafile_stats();
    std::string bytes = "header and records";
    plat::HENHMETAFILE a = plat::metafile_create(bytes.data(), bytes.size());
    ASSERT_NE(a, nullptr);
    bytes[0] = 'X';  // the metafile holds its own copy
    EXPECT_HAVE_WANT(plat::metafile_size(a), usize{18});
    // The bytes carry no terminator of their own, so the string is built with the explicit length
    // 18, the length of the text above.
    EXPECT_HAVE_WANT(std::string(static_cast<const char*>(plat::metafile_bytes(a)), 18),
                     std::string("header and records"));

    plat::HENHMETAFILE b = plat::CopyEnhMetaFileA(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    // Different handles alone would not show a real copy. Distinct storage with equal contents
    // does, and it lets either metafile be deleted without harming the other.
    EXPECT_NE(plat::metafile_bytes(b), plat::metafile_bytes(a));
    EXPECT_HAVE_WANT(plat::metafile_size(b), usize{18});
    EXPECT_HAVE_WANT(std::memcmp(plat::metafile_bytes(b), plat::metafile_bytes(a), 18), 0);
    EXPECT_HAVE_WANT(plat::metafile_stats().live - m0.live, 2u);

    // An empty metafile is still a metafile, and copies as one.
    plat::HENHMETAFILE empty = plat::metafile_create(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_HAVE_WANT(plat::metafile_size(empty), usize{0});
    plat::HENHMETAFILE emptyCopy = plat::CopyEnhMetaFileA(empty, nullptr);
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_HAVE_WANT(plat::metafile_size(emptyCopy), usize{0});

    // The sources are deleted before their copies, and every delete must still answer 1, so no
    // copy depends on the metafile it came from.
    for (plat::HENHMETAFILE m : {a, b, empty, emptyCopy}) EXPECT_HAVE_WANT(plat::DeleteEnhMetaFile(m), 1);
    EXPECT_HAVE_WANT(plat::metafile_stats().live, m0.live);
    EXPECT_HAVE_WANT(plat::metafile_stats().badDeletes, m0.badDeletes);
}

TEST(MetafileTest, RefusedCopiesAndBadDeletes) {
    const plat::MetafileStats m0 = plat::metafile_stats();
    const char bytes[] = "emf";
    plat::HENHMETAFILE live = plat::metafile_create(bytes, sizeof bytes);
    plat::HENHMETAFILE gone = plat::metafile_create(bytes, sizeof bytes);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(plat::DeleteEnhMetaFile(gone), 1);

    {
        SCOPED_TRACE("copies");
        // Taken once the live metafile exists, so an unchanged count means that none of the
        // refused copies created a handle.
        const plat::MetafileStats s = plat::metafile_stats();
        EXPECT_HAVE_WANT(plat::CopyEnhMetaFileA(nullptr, nullptr), static_cast<plat::HENHMETAFILE>(nullptr));
        EXPECT_HAVE_WANT(plat::CopyEnhMetaFileA(gone, nullptr), static_cast<plat::HENHMETAFILE>(nullptr));
        // Only copies in memory exist here; a file copy is refused.
        EXPECT_HAVE_WANT(plat::CopyEnhMetaFileA(live, "copy.emf"), static_cast<plat::HENHMETAFILE>(nullptr));
        EXPECT_HAVE_WANT(plat::metafile_stats().live, s.live);
    }
    {
        SCOPED_TRACE("fail next copy");
        // Works once and then clears itself, unlike the fail-after switches, which keep failing
        // until they are reset.
        plat::metafile_fail_next_copy();
        EXPECT_HAVE_WANT(plat::CopyEnhMetaFileA(live, nullptr), static_cast<plat::HENHMETAFILE>(nullptr));
        plat::HENHMETAFILE again = plat::CopyEnhMetaFileA(live, nullptr);  // one failure only
        ASSERT_NE(again, nullptr);
        EXPECT_HAVE_WANT(plat::DeleteEnhMetaFile(again), 1);
    }
    {
        SCOPED_TRACE("deletes");
        EXPECT_HAVE_WANT(plat::DeleteEnhMetaFile(nullptr), 0);
        EXPECT_HAVE_WANT(plat::DeleteEnhMetaFile(gone), 0);
        // The null handle and the second delete of the same handle count one each. The first
        // delete of that handle succeeded, so the total since the start of the test is 2.
        EXPECT_HAVE_WANT(plat::metafile_stats().badDeletes - m0.badDeletes, 2u);
    }
    EXPECT_HAVE_WANT(plat::DeleteEnhMetaFile(live), 1);
    EXPECT_HAVE_WANT(plat::metafile_stats().live, m0.live);
}

TEST(FreeLibraryTest, RecordsEveryCallAndTheLastHandle) {
    // Two locals supply two distinct nonzero addresses, which serve as module handles. The test
    // needs only to tell them apart.
    int a = 0, b = 0;
    const u64 calls0 = plat::free_library_calls();
    EXPECT_NE(plat::FreeLibrary(reinterpret_cast<plat::HMODULE>(&a)), 0);
    EXPECT_NE(plat::FreeLibrary(reinterpret_cast<plat::HMODULE>(&b)), 0);
    EXPECT_HAVE_WANT(plat::free_library_calls() - calls0, 2u);
    EXPECT_HAVE_WANT(plat::last_freed_library(), reinterpret_cast<plat::HMODULE>(&b));
    // A null handle is recorded like any other: it raises the count to 3 and replaces the last
    // handle. Code that must skip the call for an empty module can therefore be checked through
    // the count.
    plat::FreeLibrary(nullptr);
    EXPECT_HAVE_WANT(plat::last_freed_library(), static_cast<plat::HMODULE>(nullptr));
    EXPECT_HAVE_WANT(plat::free_library_calls() - calls0, 3u);
}

TEST(FileDescriptorTest, LengthAndStatusOfAnOpenFile) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{70000}}) {
        SCOPED_TRACE(testing::Message() << n << " bytes");
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        // One element more than is written, so that the vector is not empty when n is 0 and data()
        // points at real storage.
        std::vector<char> data(n + 1, 'q');
        ASSERT_EQ(std::fwrite(data.data(), 1, n, f), n);
        // The descriptor sees only what has left the stdio buffer. Without the flush the length
        // could come out below n.
        ASSERT_EQ(std::fflush(f), 0);

        int fd = plat::_fileno(f);
        EXPECT_HAVE_WANT(fd, ::fileno(f));
        EXPECT_HAVE_WANT(plat::_filelength(fd), static_cast<long>(n));

        // A known time, well away from now, so the check cannot pass by luck.
        const timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
        // Sets the times after the flush, because a later write would move the modification time
        // again. The first entry is the access time and the second the modification time. They
        // differ, so reading the wrong one fails.
        ASSERT_EQ(::futimens(fd, times), 0);
        // Starts from -1 so that the empty file's size of 0 has to be written by the call and
        // cannot be left over.
        plat::FileStatus st{-1, -1};
        EXPECT_HAVE_WANT(plat::_fstat(fd, &st), 0);
        EXPECT_HAVE_WANT(st.size, static_cast<i64>(n));
        EXPECT_HAVE_WANT(st.modified, i64{1234567890});
        std::fclose(f);
    }
}

TEST(FileDescriptorTest, ClosedDescriptorFails) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The number is read while the stream is open, since the stream may not be used after fclose.
    // No file is opened afterwards in this test, so the number is not taken up again here.
    int fd = plat::_fileno(f);
    std::fclose(f);
    for (int bad : {fd, -1}) {
        SCOPED_TRACE(testing::Message() << "descriptor " << bad);
        EXPECT_HAVE_WANT(plat::_filelength(bad), -1L);
        plat::FileStatus st{7, 7};
        EXPECT_HAVE_WANT(plat::_fstat(bad, &st), -1);
    }
}

int format(char* buffer, usize count, const char* fmt, ...) {
    plat_va_list args;
    plat_va_start(args, fmt);
    int r = plat::_vsnprintf(buffer, count, fmt, args);
    plat_va_end(args);
    return r;
}

// Windows rules: a terminator only when there is room for it, exactly count
// characters written in full, and a negative result when the text is longer.
TEST(VsnprintfTest, WindowsResultsAndTerminator) {
    // The rows with count 3 and count 1 fit exactly and so have no terminator. For text that is
    // too long, only the -1 is promised here: an empty `written` leaves the buffer contents
    // unchecked.
    const struct {
        usize count;
        const char* text;
        int result;
        const char* written;  // what the buffer must start with
        bool terminated;
    } cases[] = {
        {8, "abc", 3, "abc", true},
        {8, "", 0, "", true},
        {3, "abc", 3, "abc", false},
        {1, "a", 1, "a", false},
        {2, "abc", -1, "", false},
        {0, "a", -1, "", false},
        {0, "", 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" into " << c.count);
        char buffer[16];
        // The filler marks bytes that were not written. The buffer is longer than the largest
        // count, 8, so the byte at index count can be inspected in every row.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_HAVE_WANT(format(buffer, c.count, "%s", c.text), c.result);
        size_t w = std::strlen(c.written);
        EXPECT_HAVE_WANT(std::string(buffer, w), std::string(c.written));
        if (c.terminated) EXPECT_HAVE_WANT(buffer[w], '\0');
        // Nothing beyond count characters is ever touched.
        EXPECT_HAVE_WANT(buffer[c.count], '#');
    }
    char buffer[32];
    // The result is the number of characters without the terminator: "-12-34-x" has 8. With 32
    // bytes of room the text is terminated, which the string built from it below relies on.
    EXPECT_HAVE_WANT(format(buffer, sizeof buffer, "%d-%u-%s", -12, 34u, "x"), 8);
    EXPECT_HAVE_WANT(std::string(buffer), std::string("-12-34-x"));
}

TEST(ObjectStorageTest, FailAfter) {
    Switches restore;
    // Object storage has its own switch with the same meaning: one request succeeds, then all fail
    // until -1 turns it off.
    plat::objects_fail_after(1);
    void* a = plat::alloc_object(32);
    EXPECT_NE(a, nullptr);
    EXPECT_HAVE_WANT(plat::alloc_object(32), static_cast<void*>(nullptr));
    EXPECT_HAVE_WANT(plat::alloc_object(32), static_cast<void*>(nullptr));
    plat::objects_fail_after(-1);
    void* b = plat::alloc_object(32);
    EXPECT_NE(b, nullptr);
    // An object obtained before the failures can still be freed after them.
    plat::free_object(a);
    plat::free_object(b);
    plat::free_object(nullptr);  // like delete of a null pointer
}

}  // namespace
