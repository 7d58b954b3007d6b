// The streams: VMemStream in its fixed and growable modes, VStdioFileStream
// over the runtime, and the Windows-style _vsnprintf stand-in that the memory
// stream's Printf leans on.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <dirent.h>
#include <unistd.h>
#include <utime.h>

#include "platform/platform.h"
#include "stream/mem_stream.h"
#include "plugin/stream_bytes.h"
#include "stream/stdio_file_stream.h"

namespace {

typedef std::vector<u8> Bytes;

// The range constructor copies exactly s.size() bytes, so no terminator is added: bytesOf("hello")
// has 5 bytes. Zero bytes inside s survive, but one inside a string literal would already have
// ended s.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Takes a length instead of looking for a terminator, because stream data has none and may hold
// zero bytes. The caller must make sure that n bytes can be read at p.
std::string text(const u8* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Allocation callbacks for growable streams that can be told to fail and that
// remember every block, so a double or stray release is counted rather than
// left to chance.
struct CountingHeap {
    long failAfter = -1;  // calls that still succeed before every call fails; -1 never
    // Counts successful calls, as do reallocations and releases, while requests also records the
    // refused ones. Comparing the two shows whether a stream asked again after a failure.
    int allocations = 0;
    int reallocations = 0;
    int releases = 0;
    int badReleases = 0;          // null, unknown or already released
    std::vector<usize> requests;  // sizes asked of allocate and reallocate, in order
    // Blocks handed out and not yet given back. Membership here is what separates a proper release
    // from a stray one, so each callback must keep it in step with malloc, realloc and free.
    std::set<void*> live;
};
// The callbacks are plain functions without a context argument, so they share this one object.
// Tests that look at its counts must start from a fresh value, which the fixture's SetUp or an
// assignment inside a case loop provides.
CountingHeap heap;

// Allocate and reallocate draw on the same budget. With failAfter 2 the first two calls count down
// to 0 and succeed; from then on the value stays 0 and each further call is refused until a test
// sets it again. At -1 neither branch applies.
bool heapRefuses() {
    if (heap.failAfter == 0) return true;
    if (heap.failAfter > 0) --heap.failAfter;
    return false;
}

void* heapAllocate(usize bytes) {
    // Recorded before the refusal check, so a failed attempt still shows up: with failAfter 0, a
    // stream asking for 32 bytes leaves {32} here and no allocation counted.
    heap.requests.push_back(bytes);
    if (heapRefuses()) return nullptr;
    void* p = std::malloc(bytes);
    if (p == nullptr) return nullptr;
    heap.live.insert(p);
    ++heap.allocations;
    return p;
}

void heapRelease(void* p) {
    // erase returns how many entries it removed, so 0 means the pointer was never handed out or
    // was already released. Such a pointer is counted and not passed to free, which keeps a double
    // release from becoming undefined behaviour.
    if (p == nullptr || heap.live.erase(p) == 0) {
        ++heap.badReleases;
        return;
    }
    ++heap.releases;
    std::free(p);
}

void* heapReallocate(void* p, usize bytes) {
    heap.requests.push_back(bytes);
    // A pointer that is not live is counted as a bad release and refused before failAfter is
    // consulted. Null is let through, since realloc then acts like malloc.
    if (p != nullptr && heap.live.count(p) == 0) {
        ++heap.badReleases;
        return nullptr;
    }
    if (heapRefuses()) return nullptr;  // like realloc: the old block stays valid
    void* q = std::realloc(p, bytes);
    if (q == nullptr) return nullptr;
    // The old pointer serves only as a key here. The erase has to come before the insert: when
    // realloc extends the block in place, q equals p, and the opposite order would drop a block
    // that is still live.
    heap.live.erase(p);
    heap.live.insert(q);
    ++heap.reallocations;
    return q;
}

// Formats a request list for failure messages: 8 and 12 become {8, 12}, and an empty list becomes
// {}.
std::string sizes(const std::vector<usize>& v) {
    std::string s = "{";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return s + "}";
}

// Every growable test ends with the heap as it began: nothing live, nothing
// released twice.
class Growable : public ::testing::Test {
protected:
    // Replacing the whole object also empties live, so a block leaked by an earlier test is
    // reported there and not charged to this one.
    void SetUp() override { heap = CountingHeap(); }
    // Runs after the test body has returned, when its local streams are already destroyed, so
    // their destructors count too. A test that takes a block with Detach must hand it to
    // heapRelease itself, or it is reported here as live.
    void TearDown() override {
        EXPECT_EQ(heap.badReleases, 0) << "have " << heap.badReleases << " bad releases, want 0";
        EXPECT_TRUE(heap.live.empty()) << "have " << heap.live.size() << " blocks live, want 0";
    }
};

class GrowableEitherWay : public Growable, public ::testing::WithParamInterface<bool> {
protected:
    // A null reallocator makes the stream grow by allocating, copying and releasing. The heap
    // requests are expected to be the same both ways; the numbers of reallocations and releases
    // differ.
    VMemStream::ReallocateFn reallocator() const { return GetParam() ? heapReallocate : nullptr; }
};

INSTANTIATE_TEST_SUITE_P(Reallocation, GrowableEitherWay, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the two instances in the test output in place of the default
                             // index. GoogleTest accepts only letters, digits and underscores in
                             // such a name.
                             return std::string(info.param ? "WithReallocate" : "AllocateCopyRelease");
                         });

// Everything the stream holds from 0 to its size, read through the interface.
Bytes contents(VStream& s) {
    // A negative size, which a stream may report when it has none, is treated as empty; converted
    // to size_t it would ask for an enormous vector.
    i32 size = s.GetSize();
    Bytes out(size > 0 ? size_t(size) : 0);
    // The caller's position is not restored. After a full read the stream stands at the end of its
    // data, so a test that goes on reading or overwriting must seek first, while one that appends
    // can simply write.
    s.Seek(0, 0);
    if (!out.empty()) { EXPECT_EQ(s.Read(out.data(), 1, u32(out.size())), u32(out.size())); }
    return out;
}

// A growable stream on the counting heap holding the given bytes.
std::unique_ptr<VMemStream> growableWith(const Bytes& data, u32 initial = 64) {
    // The step of 0 is taken as 65535, so the first growth usually makes the buffer far larger
    // than the data. With initial 8 and ten bytes needed, the capacity becomes 8 + 65535.
    std::unique_ptr<VMemStream> s(new VMemStream(heapAllocate, heapRelease, heapReallocate, initial, 0));
    if (!data.empty()) { EXPECT_EQ(s->Write(data.data(), 1, u32(data.size())), u32(data.size())); }
    // Filling the stream left the position at the end of the data; callers expect to start at 0.
    s->Seek(0, 0);
    return s;
}

// ---- the interface both streams share ----

class TempFile {
public:
    explicit TempFile(const Bytes& bytes = Bytes()) {
        std::string pattern = ::testing::TempDir() + "tamb-stream-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        // mkstemp replaces the X characters in place, so it needs a writable array that ends in a
        // zero byte, which the copied characters alone do not have.
        name.push_back(0);
        int fd = mkstemp(name.data());
        if (fd < 0) {
            ADD_FAILURE() << "mkstemp failed for " << pattern;
            return;
        }
        path = name.data();
        if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            ADD_FAILURE() << "could not fill " << path;
        // The file is used by name from here on. Keeping this descriptor open would also shift the
        // counts that openDescriptors takes.
        close(fd);
    }
    // Declare a TempFile before the stream that opens it: locals are destroyed in reverse order,
    // so the stream then closes the file before its name is removed. An empty path means that no
    // file was created, and nothing is removed.
    ~TempFile() {
        if (!path.empty()) std::remove(path.c_str());
    }
    std::string path;
};

// Typed writes with and without swapping, checked byte for byte and read back
// under the same setting. The swapped 64-bit value is two reversed 32-bit
// halves that keep their places, not one eight-byte reversal.
void checkTypedRoundTrip(VStream& s) {
    // Both passes write one after the other into the same stream, 2 + 4 + 8 = 14 bytes each, so
    // the stream ends with 28 bytes: first the plain ones, then the swapped ones.
    for (bool swap : {false, true}) {
        s.swapBytes = swap;
        EXPECT_EQ(s.Write16(0x0102), 1);
        EXPECT_EQ(s.Write32(0x01020304u), 1);
        EXPECT_EQ(s.Write64(0x0102030405060708ull), 1);
    }
    s.swapBytes = false;
    // The first row is plain little-endian. In the second row the 64-bit value 0x0102030405060708
    // still stores its low half first, but with that half's bytes reversed: 05 06 07 08, then 01
    // 02 03 04.
    const Bytes want = {0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                        0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x03, 0x04};
    Bytes have = contents(s);
    EXPECT_EQ(have, want) << "have " << ::testing::PrintToString(have) << ", want "
                          << ::testing::PrintToString(want);
    // contents left the stream at its end. A failing ASSERT here leaves only this helper, not the
    // test that called it.
    ASSERT_TRUE(s.Seek(0, 0));
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "swapped" : "plain");
        s.swapBytes = swap;
        // The values are kept in locals because each read moves the position; calling Read16 again
        // inside the failure message would consume further bytes and print a different value.
        u16 v16 = s.Read16();
        u32 v32 = s.Read32();
        u64 v64 = s.Read64();
        EXPECT_EQ(v16, 0x0102) << "have " << std::hex << v16 << ", want 102";
        EXPECT_EQ(v32, 0x01020304u) << "have " << std::hex << v32 << ", want 1020304";
        EXPECT_EQ(v64, 0x0102030405060708ull) << "have " << std::hex << v64 << ", want 102030405060708";
    }
    // The reads used up exactly the 28 bytes. Standing at the end is not yet the end-of-file
    // state; a read has to ask for more than there is.
    EXPECT_FALSE(s.IsEOF());
}

// The three objects cover the fixed, growable and file constructors, each of which has to leave
// the flags clear.
TEST(StreamInterface, NewStreamsHaveAllFlagsClear) {
    u8 block[4] = {};
    VMemStream fixed(block, 4);
    VMemStream growable(nullptr, nullptr, nullptr, 16, 16);
    TempFile f;
    VStdioFileStream file(f.path.c_str(), "rb");
    VStream* streams[] = {&fixed, &growable, &file};
    for (VStream* s : streams) {
        EXPECT_FALSE(s->swapBytes);
        EXPECT_FALSE(s->flag2);
        EXPECT_FALSE(s->flag3);
    }
}

TEST(StreamInterface, TypedValuesFromKnownBytes) {
    // Each byte equals its offset, so an expected value shows which bytes went where. For the
    // swapped 64-bit read, bytes 0 to 3 give the low half 0x00010203 and bytes 4 to 7 the high
    // half 0x04050607. The narrower reads start at offset 1 to cover an unaligned position.
    const u8 bytes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    struct Case {
        int width;
        bool swap;
        u32 at;
        u64 want;
    } cases[] = {
        {16, false, 1, 0x0201},
        {16, true, 1, 0x0102},
        {32, false, 1, 0x04030201},
        {32, true, 1, 0x01020304},
        {64, false, 0, 0x0706050403020100ull},
        {64, true, 0, 0x0405060700010203ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " bits" << (c.swap ? ", swapped" : ""));
        // A fixed stream works on a writable block, and the table is const, so every case gets its
        // own copy.
        Bytes copy(bytes, bytes + sizeof bytes);
        VMemStream s(copy.data(), u32(copy.size()));
        s.swapBytes = c.swap;
        ASSERT_TRUE(s.Seek(i32(c.at), 0));
        u64 have = c.width == 16 ? s.Read16() : c.width == 32 ? s.Read32() : s.Read64();
        EXPECT_EQ(have, c.want) << "have 0x" << std::hex << have << ", want 0x" << c.want;
        EXPECT_EQ(s.Tell(), i32(c.at) + c.width / 8);
    }
}

TEST(StreamInterface, TypedRoundTripInMemory) {
    VMemStream s(nullptr, nullptr, nullptr, 4, 4);  // small, so the writes grow it
    checkTypedRoundTrip(s);
}

TEST(StreamInterface, TypedRoundTripInFile) {
    TempFile f;
    // The mode w+b empties the file and allows both writing and reading. The runtime requires a
    // seek or flush between output and input on such a file, and the Seek inside contents provides
    // it.
    VStdioFileStream s(f.path.c_str(), "w+b");
    ASSERT_FALSE(s.IsNull());
    checkTypedRoundTrip(s);
}

// ---- memory stream: fixed mode ----

TEST(MemStream, OpenAndGetTimeAreTheDefaults) {
    Bytes data = bytesOf("abcdef");
    VMemStream s(data.data(), u32(data.size()));
    ASSERT_TRUE(s.Seek(2, 0));
    // A memory stream has nothing to open: the call reports success even for a path that does not
    // exist, and must leave position, size and data as they were.
    EXPECT_TRUE(s.Open("/no/such/file", "rb"));
    EXPECT_EQ(s.Tell(), 2);
    EXPECT_EQ(s.GetSize(), 6);
    EXPECT_EQ(s.GetTime(), 0u);
    EXPECT_EQ(s.GetC(), 'c');
}

TEST(MemStream, IsNullMeansNoData) {
    VMemStream empty(nullptr, 0);  // no block at all: nothing may be touched
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(empty.GetC(), 0);
    EXPECT_TRUE(empty.IsEOF());
    u8 sink = 0x5A;
    EXPECT_EQ(empty.Read(&sink, 1, 1), 0u);
    EXPECT_EQ(sink, 0x5A);

    // IsNull goes by the data held, not by the buffer: this stream has a buffer from the start,
    // yet counts as null until the first byte is written.
    VMemStream growable(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_TRUE(growable.IsNull());
    EXPECT_EQ(growable.PutC('x'), 1);
    EXPECT_FALSE(growable.IsNull());
}

TEST(MemStream, SeekRules) {
    // Origins 0, 1 and 2 count from the start, the current position and the end. With 10 bytes and
    // position 4, an offset of 6 from the current position lands on 10, the end, and is allowed; 7
    // would give 11 and is refused. The INT32 limits catch a sum formed in 32 bits, where 4 +
    // INT32_MAX overflows.
    struct Case {
        i32 offset, origin;
        bool ok;
        i32 wantPos;
    } cases[] = {
        {0, 0, true, 0},          {10, 0, true, 10},         {11, 0, false, 4},       {-1, 0, false, 4},
        {3, 1, true, 7},          {-4, 1, true, 0},          {-5, 1, false, 4},       {6, 1, true, 10},
        {7, 1, false, 4},         {0, 1, true, 4},           {0, 2, true, 10},        {-10, 2, true, 0},
        {1, 2, false, 4},         {-11, 2, false, 4},        {INT32_MAX, 0, false, 4}, {INT32_MIN, 0, false, 4},
        {INT32_MAX, 1, false, 4}, {INT32_MIN, 1, false, 4},  {INT32_MAX, 2, false, 4}, {INT32_MIN, 2, false, 4},
        {0, 3, false, 4},         {0, -1, false, 4},         {0, INT32_MIN, false, 4},
    };
    for (bool fixedMode : {true, false}) {
        Bytes data = bytesOf("0123456789");
        // The growable buffer has 64 bytes for 10 bytes of data, so position 11 lies inside the
        // buffer but past the data. It has to be refused there as well: the size is the limit, not
        // the capacity.
        std::unique_ptr<VMemStream> s(fixedMode ? new VMemStream(data.data(), 10)
                                                : new VMemStream(nullptr, nullptr, nullptr, 64, 0));
        if (!fixedMode) { ASSERT_EQ(s->Write(data.data(), 1, 10), 10u); }
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (fixedMode ? "fixed" : "growable") << ": Seek(" << c.offset
                                              << ", " << c.origin << ") from 4");
            ASSERT_TRUE(s->Seek(4, 0));
            s->eof = true;  // a successful seek clears it, a failed one leaves it
            bool ok = s->Seek(c.offset, c.origin);
            EXPECT_EQ(ok, c.ok) << "have " << ok << ", want " << c.ok;
            EXPECT_EQ(s->Tell(), c.wantPos) << "have " << s->Tell() << ", want " << c.wantPos;
            EXPECT_EQ(s->IsEOF(), !c.ok);
            EXPECT_EQ(s->GetSize(), 10);
        }
    }
}

TEST(MemStream, GetCAtTheEndStaysPut) {
    Bytes data = {'a', 0, 'b'};
    VMemStream s(data.data(), 3);
    EXPECT_EQ(s.GetC(), 'a');
    EXPECT_EQ(s.GetC(), 0);  // a zero byte in the data is not the end
    EXPECT_FALSE(s.IsEOF());
    EXPECT_EQ(s.GetC(), 'b');
    EXPECT_FALSE(s.IsEOF());
    // The end yields 0 just as the stored zero byte did, so a caller can tell the two apart only
    // by IsEOF.
    EXPECT_EQ(s.GetC(), 0);
    EXPECT_TRUE(s.IsEOF());
    EXPECT_EQ(s.Tell(), 3);
    EXPECT_EQ(s.GetC(), 0);
    EXPECT_EQ(s.Tell(), 3);
    // A seek by nothing from the current position moves nothing but still clears the end state.
    EXPECT_TRUE(s.Seek(0, 1));
    EXPECT_FALSE(s.IsEOF());
}

TEST(MemStream, TypedReadsNeedTheirWholeWidth) {
    struct Case {
        int width;
        u32 left;
        bool fits;
    } cases[] = {
        {16, 0, false}, {16, 1, false}, {16, 2, true}, {32, 1, false}, {32, 3, false},
        {32, 4, true},  {64, 4, false}, {64, 7, false}, {64, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " bits with " << c.left << " bytes left");
        Bytes data(10, 0xAB);
        VMemStream s(data.data(), 10);
        ASSERT_TRUE(s.Seek(-i32(c.left), 2));
        u64 have = c.width == 16 ? s.Read16() : c.width == 32 ? s.Read32() : s.Read64();
        // Dividing an all-ones value by 255 gives a 1 in every byte, and multiplying by 0xAB fills
        // each byte with it: 0xFFFF / 255 is 0x0101, times 0xAB is 0xABAB. Width 64 needs its own
        // branch because shifting a 64-bit value by 64 is undefined.
        u64 want = c.fits ? (c.width == 64 ? ~0ull / 255 * 0xAB : ((1ull << c.width) - 1) / 255 * 0xAB) : 0;
        EXPECT_EQ(have, want) << "have 0x" << std::hex << have << ", want 0x" << want;
        EXPECT_EQ(s.IsEOF(), !c.fits);
        // A typed read that does not fit takes nothing, unlike Read, which copies the part that is
        // there. With 3 bytes left, Read32 leaves the position at 7.
        i32 wantPos = c.fits ? 10 : 10 - i32(c.left);
        EXPECT_EQ(s.Tell(), wantPos) << "have " << s.Tell() << ", want " << wantPos;
    }
}

// Read copies what there is, counts whole items only, and never goes past the
// data however large size x count gets. The destination is exactly as large
// as what may be copied, so a stray byte is a heap overflow.
TEST_F(Growable, ReadCopiesWhatThereIsAndCountsWholeItems) {
    struct Case {
        u32 pos, size, count;
        u32 wantItems, wantCopied;
        bool wantEof;
    } cases[] = {
        {4, 6, 1, 1, 6, false},                  // ends exactly at the last byte
        {5, 6, 1, 0, 5, true},                   // the part item is copied but not counted
        {0, 4, 3, 2, 10, true},
        {0, 5, 2, 2, 10, false},
        {10, 1, 1, 0, 0, true},
        {2, 1, 0, 0, 0, false},
        {3, 0x10000, 0x10001, 0, 7, true},       // size x count is 0x100010000
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 10, true},
        {1, 3, 0x55555556, 3, 9, true},          // 3 x 0x55555556 wraps to 2 in 32 bits
    };
    Bytes data = bytesOf("0123456789");
    for (bool fixedMode : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (fixedMode ? "fixed" : "growable") << ": Read(" << c.size << ", "
                                              << c.count << ") at " << c.pos);
            Bytes copy = data;
            // The growable stream's buffer is larger than its data: reading into
            // the spare capacity is as wrong as reading past the block.
            std::unique_ptr<VMemStream> s(fixedMode ? new VMemStream(copy.data(), 10) : growableWith(data).release());
            ASSERT_TRUE(s->Seek(i32(c.pos), 0));
            // One byte more than may be copied. The extra byte keeps its '#' unless Read goes one
            // too far; anything beyond it leaves the allocation.
            std::unique_ptr<u8[]> out(new u8[c.wantCopied + 1]);
            std::memset(out.get(), '#', c.wantCopied + 1);
            u32 items = s->Read(out.get(), c.size, c.count);
            EXPECT_EQ(items, c.wantItems) << "have " << items << ", want " << c.wantItems;
            EXPECT_EQ(s->Tell(), i32(c.pos + c.wantCopied)) << "have " << s->Tell() << ", want " << c.pos + c.wantCopied;
            EXPECT_EQ(s->IsEOF(), c.wantEof);
            EXPECT_EQ(text(out.get(), c.wantCopied), text(data.data() + c.pos, c.wantCopied));
            EXPECT_EQ(out[c.wantCopied], '#') << "a byte past what was there was written";
        }
    }
}

// Every case starts at 8 in a block of 10, so two bytes fit. The item of size 5 shows the split
// between copying and counting: two bytes are stored and the position moves to 10, but no whole
// item was written, so the result is 0.
TEST(MemStream, FixedWriteStaysInsideTheBlock) {
    struct Case {
        const char* name;
        bool nullSource;
        u32 size, count;
        u32 wantItems, wantCopied;
    } cases[] = {
        {"bytes", false, 1, 5, 2, 2},
        {"one item too large", false, 5, 1, 0, 2},
        {"item that fits", false, 2, 1, 1, 2},
        {"size x count past 32 bits", false, 0x10000, 0x10001, 0, 2},
        {"null source", true, 1, 5, 0, 0},
        {"size 0", false, 0, 5, 0, 0},
        {"count 0", false, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block(10, '.');
        VMemStream s(block.data(), 10);
        ASSERT_TRUE(s.Seek(8, 0));
        // The source holds just what may be read from it.
        std::unique_ptr<u8[]> source(new u8[5]);
        std::memcpy(source.get(), "ABCDE", 5);
        u32 items = s.Write(c.nullSource ? nullptr : source.get(), c.size, c.count);
        EXPECT_EQ(items, c.wantItems) << "have " << items << ", want " << c.wantItems;
        EXPECT_EQ(s.Tell(), i32(8 + c.wantCopied)) << "have " << s.Tell() << ", want " << 8 + c.wantCopied;
        EXPECT_EQ(s.GetSize(), 10);
        // Rebuilds the whole block: eight untouched dots, the first wantCopied letters of AB, then
        // dots for the rest. With 2 copied this is ........AB, with 0 it is ten dots.
        std::string want = std::string(8, '.') + std::string("AB", c.wantCopied) + std::string(2 - c.wantCopied, '.');
        EXPECT_EQ(text(block.data(), 10), want);
        // A short write into a fixed block is reported by the item count alone and does not put
        // the stream into its error state.
        EXPECT_FALSE(s.IsError());
    }
}

// The result of PutC depends on the stream: a memory stream in fixed mode gives the position after
// the call, a file stream the byte written. Code that works on either cannot compare it with the
// character.
TEST(MemStream, FixedPutCReturnsThePosition) {
    Bytes block = bytesOf("0123456789");
    VMemStream s(block.data(), 10);
    ASSERT_TRUE(s.Seek(8, 0));
    EXPECT_EQ(s.PutC(0x100 | 'x'), 9);  // only the low 8 bits are stored
    EXPECT_EQ(s.PutC('y'), 10);
    EXPECT_EQ(s.PutC('z'), 10);  // at the end: nothing stored, the position again
    EXPECT_EQ(s.GetSize(), 10);
    EXPECT_EQ(text(block.data(), 10), "01234567xy");
}

// The block belongs to the caller in fixed mode, so there is nothing to hand over or release.
// Detach gives null, and after Close the stream can still be read.
TEST(MemStream, FixedDetachAndCloseLeaveTheBlock) {
    Bytes block = bytesOf("abc");
    VMemStream s(block.data(), 3);
    EXPECT_EQ(s.Detach(), nullptr);
    s.Close();
    EXPECT_EQ(s.GetSize(), 3);
    EXPECT_EQ(s.GetC(), 'a');
    EXPECT_EQ(s.buffer, block.data());
}

// Every read of a stream without bytes behind it: a detached growable stream
// (which still reports the size of what it handed over) and a fixed stream
// over a null block, which a host may pass with a length. Both hold nothing
// to read, so each read meets the end without touching memory.
void expectNothingToRead(VMemStream& s) {
    // Both positions must lie within the size the stream reports, 5 and 10 for the two callers, or
    // the Seek below would be refused. Position 2 shows that a stream without bytes also reads as
    // empty away from its start.
    for (i32 at : {0, 2}) {
        SCOPED_TRACE(::testing::Message() << "at " << at);
        // Besides placing the stream, this clears the end state left by the previous pass, so the
        // IsEOF check after GetC proves that GetC set it again.
        ASSERT_TRUE(s.Seek(at, 0));
        EXPECT_EQ(s.GetC(), 0);
        EXPECT_TRUE(s.IsEOF());
        EXPECT_EQ(s.Read16(), 0u);
        EXPECT_EQ(s.Read32(), 0u);
        EXPECT_EQ(s.Read64(), 0u);
        u8 sink[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(s.Read(sink, 1, 4), 0u);
        EXPECT_EQ(sink[0], '#');
        char line[8];
        EXPECT_EQ(s.GetS(line, 8), nullptr);
        EXPECT_EQ(s.View(1), nullptr);
        EXPECT_EQ(s.Tell(), at);
    }
}

TEST_F(Growable, DetachedStreamReadsAsEmpty) {
    auto s = growableWith(bytesOf("hello"), 8);
    u8* block = s->Detach();
    ASSERT_NE(block, nullptr);
    expectNothingToRead(*s);
    EXPECT_EQ(s->GetSize(), 5);
    EXPECT_EQ(s->Write("xy", 1, 2), 0u);
    EXPECT_EQ(s->PutC('x'), 0);
    // The stream is destroyed before the block is looked at, which shows that its destructor left
    // the detached memory alone.
    s.reset();
    EXPECT_EQ(text(block, 5), "hello");
    heapRelease(block);
}

TEST(MemStream, FixedStreamOverANullBlockReadsAsEmpty) {
    VMemStream s(nullptr, 10);
    expectNothingToRead(s);
    EXPECT_EQ(s.Write("ab", 1, 2), 0u);
    // The 2 is where the last pass of expectNothingToRead left the stream. A growable stream that
    // has lost its buffer returns 0 here instead.
    EXPECT_EQ(s.PutC('a'), 2);  // nothing stored, the position again
}

// Writes whose source lies in the stream's own buffer, overlapping where the
// bytes go or not, with and without growth: the bytes written are those the
// source held when the call began, as with memmove.
TEST_P(GrowableEitherWay, WriteFromItsOwnBuffer) {
    // The capacities follow from a step of 4. Appending 8 bytes at 8 to a buffer of 8 lacks 8,
    // more than the step, so it becomes 16. Appending 2 lacks only 2, so the step wins and gives
    // 12.
    struct Case {
        const char* name;
        u32 initial;
        u32 at, from, n;  // write n bytes from buffer + from at position at
        const char* want;
        u32 wantCapacity;
    } cases[] = {
        {"append a copy, full buffer grows", 8, 8, 0, 8, "abcdefghabcdefgh", 16},
        {"overlapping its place, grows", 8, 4, 0, 8, "abcdabcdefgh", 12},
        {"tail onward, grows", 8, 8, 6, 2, "abcdefghgh", 12},
        {"overlapping its place, no growth", 16, 2, 0, 6, "ababcdef", 16},
        {"from further on, no growth", 16, 0, 2, 6, "cdefghgh", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope ends the stream's life before the check that no block is live.
            VMemStream s(heapAllocate, heapRelease, reallocator(), c.initial, 4);
            ASSERT_EQ(s.Write("abcdefgh", 1, 8), 8u);
            ASSERT_TRUE(s.Seek(i32(c.at), 0));
            // The source address is worked out before the call, so it points into the buffer as it
            // was then. When the write has to grow, that block may be moved or released, and the
            // bytes must be taken from it in time or found again in the new one.
            EXPECT_EQ(s.Write(s.buffer + c.from, 1, c.n), c.n);
            EXPECT_FALSE(s.IsError());
            EXPECT_EQ(s.capacity, c.wantCapacity);
            Bytes have = contents(s);
            EXPECT_EQ(text(have.data(), have.size()), c.want);
        }
        EXPECT_TRUE(heap.live.empty());
    }
}

TEST(MemStream, FixedWriteFromItsOwnBlock) {
    Bytes block = bytesOf("abcdefgh");
    VMemStream s(block.data(), 8);
    ASSERT_TRUE(s.Seek(2, 0));
    // Six of the eight bytes fit. Copying forward one byte at a time would read bytes it had just
    // stored and give abababab instead of ababcdef.
    EXPECT_EQ(s.Write(block.data(), 1, 8), 6u);
    EXPECT_EQ(text(block.data(), 8), "ababcdef");
}

// ---- line reading ----

TEST_F(Growable, GetSLines) {
    // A line keeps its first CR or LF, and one further CR or LF directly after it is skipped
    // without being returned, whichever of the two it is. So CR LF counts as one end, but of two
    // LF in a row the second vanishes along with the empty line. At most n - 1 characters go into
    // one call.
    struct Case {
        const char* name;
        std::string data;
        i32 n;
        std::vector<std::string> lines;  // then null
    } cases[] = {
        {"CR LF is one line end", "ab\r\nc", 10, {"ab\r", "c"}},
        {"LF LF hides the empty line", "a\n\nb", 10, {"a\n", "b"}},
        {"LF CR", "a\n\rb", 10, {"a\n", "b"}},
        {"CR CR", "a\r\rb", 10, {"a\r", "b"}},
        {"lone CR", "a\rb", 10, {"a\r", "b"}},
        {"ends with LF", "a\nb\n", 10, {"a\n", "b\n"}},
        {"ends with CR", "a\r", 10, {"a\r"}},
        {"no line end", "abc", 10, {"abc"}},
        {"lines longer than the buffer", "abcdefg", 4, {"abc", "def", "g"}},
        {"line end right at the limit", "ab\ncd", 3, {"ab", "\n", "cd"}},
        {"line end and its pair at the limit", "a\r\nb", 3, {"a\r", "b"}},
        {"n of 2 takes one byte a call", "ab", 2, {"a", "b"}},
        {"empty", "", 10, {}},
        {"a lone line end", "\n", 10, {"\n"}},
    };
    for (bool fixedMode : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (fixedMode ? "fixed: " : "growable: ") << c.name);
            Bytes data = bytesOf(c.data);
            std::unique_ptr<VMemStream> s(fixedMode ? new VMemStream(data.data(), u32(data.size()))
                                                    : growableWith(data).release());
            // Exactly n bytes, so a terminator past them is a heap overflow.
            std::unique_ptr<char[]> line(new char[size_t(c.n)]);
            for (const std::string& want : c.lines) {
                char* have = s->GetS(line.get(), c.n);
                // This has to be an ASSERT: the next line builds a std::string from the pointer,
                // which must not be null.
                ASSERT_EQ(have, line.get()) << "have null, want \"" << want << "\"";
                EXPECT_EQ(std::string(have), want) << "have \"" << have << "\", want \"" << want << "\"";
            }
            EXPECT_EQ(s->GetS(line.get(), c.n), nullptr) << "have a line, want null at the end";
            EXPECT_EQ(s->GetS(line.get(), c.n), nullptr) << "have a line, want null again";
            // Skipped line-end characters count as read, so the stream ends exactly at its size
            // even when the last returned line was shorter than what it consumed.
            EXPECT_EQ(s->Tell(), s->GetSize());
        }
    }
}

TEST(MemStream, GetSWithNoRoomReadsNothing) {
    Bytes data = bytesOf("abc\n");
    VMemStream s(data.data(), u32(data.size()));
    ASSERT_TRUE(s.Seek(1, 0));
    char one = '#';
    // With n 1 there is room for the terminator only. The call is refused, and not even the
    // terminator is stored.
    EXPECT_EQ(s.GetS(&one, 1), nullptr);
    EXPECT_EQ(one, '#');
    for (i32 n : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(::testing::Message() << "n " << n);
        EXPECT_EQ(s.GetS(nullptr, n), nullptr);  // a write through null would crash
    }
    EXPECT_EQ(s.Tell(), 1);
    EXPECT_FALSE(s.IsEOF());
}

// ---- memory stream: growable mode ----

TEST_F(Growable, ZeroSizeAndStepMean65535) {
    VMemStream s(heapAllocate, heapRelease, heapReallocate, 0, 0);
    EXPECT_EQ(s.capacity, 65535u);
    EXPECT_EQ(s.growBy, 65535u);
    // The constructor makes this request at once, without waiting for the first write, and asks
    // for exactly the capacity with nothing added.
    EXPECT_EQ(heap.requests, std::vector<usize>{65535}) << "have " << sizes(heap.requests) << ", want {65535}";
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.Tell(), 0);
    EXPECT_FALSE(s.IsError());
}

// A full buffer grows by the step or by the number of missing bytes, whichever is larger. With
// capacity 8 and step 4, writing 9 bytes lacks 1 and gives 12; 3 more fill that exactly, and one
// further byte gives 16. Writing 18 at once lacks 10 and gives 18. A step of 0 counts as 65535,
// hence 8 + 65535 = 65543.
TEST_P(GrowableEitherWay, GrowsByTheStepOrByWhatIsMissing) {
    struct Case {
        u32 initial, step;
        std::vector<u32> writes;  // lengths, one Write each
        std::vector<usize> wantRequests;
    } cases[] = {
        {0, 0, {100000}, {65535, 131070}},      // 34465 missing: the step wins
        {0, 0, {200000}, {65535, 200000}},      // 134465 missing: exactly what is needed
        {8, 4, {8}, {8}},                       // filling it exactly needs no growth
        {8, 4, {8, 1}, {8, 12}},
        {8, 4, {9, 3, 1}, {8, 12, 16}},
        {8, 4, {18}, {8, 18}},
        {8, 0, {9}, {8, 65543}},
        {1, 1, {1, 1, 1, 1}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "initial " << c.initial << ", step " << c.step << ", "
                                          << c.writes.size() << " writes");
        // The fixture resets the heap once per test, but the expected requests are per case, so
        // they must not pile up across the loop.
        heap = CountingHeap();
        {
            VMemStream s(heapAllocate, heapRelease, reallocator(), c.initial, c.step);
            Bytes want;
            for (u32 len : c.writes) {
                Bytes chunk(len);
                // The pattern runs on across chunks, since want.size() is where this chunk starts.
                // As 7 is odd, 256 neighbouring bytes are all different, so bytes lost or moved at
                // a growth do not compare equal by chance.
                for (u32 i = 0; i < len; ++i) chunk[i] = u8((want.size() + i) * 7 + 1);
                u32 items = s.Write(chunk.data(), 1, len);
                EXPECT_EQ(items, len) << "have " << items << ", want " << len;
                want.insert(want.end(), chunk.begin(), chunk.end());
            }
            EXPECT_EQ(heap.requests, c.wantRequests)
                << "have " << sizes(heap.requests) << ", want " << sizes(c.wantRequests);
            EXPECT_EQ(s.capacity, u32(c.wantRequests.back()));
            EXPECT_EQ(s.GetSize(), i32(want.size()));
            EXPECT_EQ(s.Tell(), i32(want.size()));
            EXPECT_TRUE(contents(s) == want) << "the bytes did not survive the growth";
            // The first request is the constructor's; each later one is a growth.
            int growths = int(c.wantRequests.size()) - 1;
            if (GetParam()) {
                EXPECT_EQ(heap.reallocations, growths);
                EXPECT_EQ(heap.releases, 0);
            } else {
                // Each growth releases the block it replaced, once.
                EXPECT_EQ(heap.allocations, growths + 1);
                EXPECT_EQ(heap.releases, growths);
            }
        }
        // Counted after the destructor. With a reallocator only the final block is released, once;
        // without one every block ever requested is, so the releases equal the requests.
        EXPECT_EQ(heap.releases, GetParam() ? 1 : int(c.wantRequests.size()));
        EXPECT_TRUE(heap.live.empty());
    }
}

TEST_F(Growable, WritesInsideTheDataOverwrite) {
    auto s = growableWith(bytesOf("01234"), 8);
    ASSERT_TRUE(s->Seek(1, 0));
    EXPECT_EQ(s->Write("abc", 1, 3), 3u);
    EXPECT_EQ(s->GetSize(), 5);
    EXPECT_EQ(s->Tell(), 4);
    EXPECT_EQ(text(contents(*s).data(), 5), "0abc4");

    ASSERT_TRUE(s->Seek(1, 0));
    // Starts inside the data and runs past it: 1 + 6 = 7 exceeds the old size of 5 but not the
    // capacity of 8, so the size rises without a growth.
    EXPECT_EQ(s->Write("ABCDEF", 1, 6), 6u);
    EXPECT_EQ(s->GetSize(), 7);
    EXPECT_EQ(text(contents(*s).data(), 7), "0ABCDEF");

    // Straddling the end of the buffer: the part that fits, then the growth.
    ASSERT_TRUE(s->Seek(6, 0));
    // From 6, four bytes need a capacity of 10 and there are 8. Two are missing, so the step of
    // 65535 decides the new capacity. The result counts items of two bytes, not bytes.
    EXPECT_EQ(s->Write("wxyz", 2, 2), 2u);
    EXPECT_EQ(s->GetSize(), 10);
    EXPECT_EQ(s->Tell(), 10);
    EXPECT_EQ(s->capacity, 8u + 65535u);
    EXPECT_EQ(text(contents(*s).data(), 10), "0ABCDEwxyz");
}

TEST_F(Growable, CharacterAndTextWrites) {
    auto s = growableWith(Bytes(), 2);
    EXPECT_EQ(s->PutC(0x100 | 'a'), 1);
    EXPECT_EQ(s->PutS("bcd"), 3);
    EXPECT_EQ(s->PutS(""), 0);
    EXPECT_EQ(s->GetSize(), 4);  // no terminator
    EXPECT_EQ(text(contents(*s).data(), 4), "abcd");
    s->Write("x", 1, 1);  // past the end again, then wrong arguments change nothing
    EXPECT_EQ(s->Write(nullptr, 1, 3), 0u);
    EXPECT_EQ(s->Write("abc", 0, 3), 0u);
    EXPECT_EQ(s->Write("abc", 1, 0), 0u);
    EXPECT_EQ(s->GetSize(), 5);
    EXPECT_EQ(s->Tell(), 5);
    EXPECT_FALSE(s->IsError());
}

TEST_F(Growable, PrintfAllowsExactly1024Characters) {
    struct Case {
        size_t length;
        bool fits;
    } cases[] = {{0, true}, {1, true}, {1023, true}, {1024, true}, {1025, false}, {5000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " characters");
        auto s = growableWith(Bytes(), 16);
        std::string payload(c.length, 'p');
        // Scatters letters that depend on the index through the payload: A at 0, T at 97. A text
        // that is shifted or put together wrongly then fails the comparison, which a run of equal
        // letters would hide.
        for (size_t i = 0; i < c.length; i += 97) payload[i] = char('A' + i % 26);
        i32 result = s->Printf("%s", payload.c_str());
        if (c.fits) {
            EXPECT_EQ(result, i32(c.length)) << "have " << result << ", want " << c.length;
            EXPECT_EQ(s->GetSize(), i32(c.length));
            Bytes have = contents(*s);
            EXPECT_EQ(text(have.data(), have.size()), payload);
        } else {
            // The limit is all or nothing: 1025 characters give a negative result and store
            // nothing, rather than the first 1024.
            EXPECT_LT(result, 0) << "have " << result << ", want negative";
            EXPECT_EQ(s->GetSize(), 0);
        }
    }
    auto s = growableWith(Bytes(), 16);
    EXPECT_EQ(s->Printf("%d:%s:%c:%04x", 42, "ab", 'z', 0xbeef), 12);
    EXPECT_EQ(text(contents(*s).data(), 12), "42:ab:z:beef");
}

TEST_F(Growable, DetachHandsTheBufferOver) {
    u8* block = nullptr;
    {
        // Five bytes do not fit the initial 4, so the block handed over below is one that has
        // already been through a growth, not the constructor's.
        auto s = growableWith(bytesOf("hello"), 4);
        ASSERT_TRUE(s->Seek(0, 2));
        block = s->Detach();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(s->GetSize(), 5);  // still readable for the new owner
        EXPECT_EQ(s->buffer, nullptr);
        EXPECT_EQ(text(block, 5), "hello");
        EXPECT_EQ(heap.live.count(block), 1u);
    }
    // The stream is gone by now. The growth went through heapReallocate, which does not count as a
    // release, so any release seen here would be the destructor freeing a block it no longer owns.
    EXPECT_EQ(heap.releases, 0) << "have " << heap.releases << " releases, want 0: the block was handed over";
    heapRelease(block);
}

TEST_F(Growable, CloseReleasesOnceAndEmpties) {
    auto s = growableWith(bytesOf("some data"), 4);
    s->Close();
    EXPECT_EQ(heap.releases, 1);
    EXPECT_TRUE(heap.live.empty());
    EXPECT_EQ(s->GetSize(), 0);
    EXPECT_EQ(s->Tell(), 0);
    EXPECT_TRUE(s->IsNull());
    EXPECT_FALSE(s->IsError());
    u8 sink[4];
    EXPECT_EQ(s->Read(sink, 1, 4), 0u);
    EXPECT_TRUE(s->IsEOF());
    EXPECT_EQ(s->Read16(), 0);
    // A second Close and then the destructor must both find nothing left to release.
    s->Close();
    s.reset();
    EXPECT_EQ(heap.releases, 1) << "have " << heap.releases << " releases, want 1";
}

TEST_F(Growable, NullAllocateSelectsTheRuntimeAndIgnoresTheRest) {
    {
        // Without an allocate function the other two are ignored as well: heapRelease or
        // heapReallocate would be given a block that heapAllocate never handed out, and the counts
        // below would show it.
        VMemStream s(nullptr, heapRelease, heapReallocate, 0, 0);
        EXPECT_EQ(s.capacity, 65535u);
        Bytes big(100000, 0x33);
        EXPECT_EQ(s.Write(big.data(), 1, u32(big.size())), u32(big.size()));
        EXPECT_EQ(s.capacity, 131070u);
        EXPECT_EQ(s.GetSize(), 100000);
    }
    // The runtime did the work (a leak would show under the sanitizer).
    EXPECT_TRUE(heap.requests.empty()) << "have " << sizes(heap.requests) << ", want {}";
    EXPECT_EQ(heap.releases + heap.badReleases, 0);
}

TEST_F(Growable, FirstAllocationFails) {
    heap.failAfter = 0;
    {
        VMemStream s(heapAllocate, heapRelease, heapReallocate, 32, 32);
        EXPECT_TRUE(s.IsError());
        EXPECT_EQ(s.capacity, 32u) << "the capacity asked for, though no block came";
        EXPECT_EQ(s.buffer, nullptr);
        EXPECT_TRUE(s.IsNull());
        EXPECT_EQ(s.GetSize(), 0);
        EXPECT_EQ(s.GetC(), 0);
        EXPECT_TRUE(s.IsEOF());
        heap.failAfter = -1;  // memory is back, but the stream stays refused
        EXPECT_EQ(s.Write("abc", 1, 3), 0u);
        EXPECT_EQ(s.PutC('a'), 0);
        EXPECT_EQ(s.Write32(7), 0);
        EXPECT_EQ(s.GetSize(), 0);
    }
    // The constructor's failed attempt is the only request: the refused writes did not ask the
    // heap again, although it would have served them by then.
    EXPECT_EQ(heap.requests, std::vector<usize>{32}) << "have " << sizes(heap.requests) << ", want {32}";
    EXPECT_EQ(heap.releases, 0);
}

// A failed growth leaves no buffer behind: the stream reports nothing, so no
// read can reach memory that is gone, and later writes are refused.
TEST_P(GrowableEitherWay, FailedGrowthEmptiesAndRefuses) {
    // The buffer holds 8 bytes, so each case needs more than there is: 8 + 1, 6 + 6 and 0 + 100.
    // In the second case two bytes would still fit, but they do not count as written: the result
    // is 0 and the earlier 6 bytes are gone too.
    struct Case {
        const char* name;
        u32 before, failing;
    } cases[] = {
        {"buffer full, next write grows", 8, 1},
        {"write straddles the end", 6, 6},
        {"large write from empty", 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heap = CountingHeap();
        heap.failAfter = 1;  // the first block, then no more
        {
            VMemStream s(heapAllocate, heapRelease, reallocator(), 8, 4);
            Bytes data(c.before + c.failing, 'd');
            if (c.before) { ASSERT_EQ(s.Write(data.data(), 1, c.before), c.before); }
            u32 items = s.Write(data.data(), 1, c.failing);
            EXPECT_EQ(items, 0u) << "have " << items << ", want 0";
            EXPECT_TRUE(s.IsError());
            EXPECT_EQ(s.GetSize(), 0) << "have " << s.GetSize() << ", want 0";
            EXPECT_EQ(s.Tell(), 0) << "have " << s.Tell() << ", want 0";
            // heapReallocate leaves the old block valid when it fails, so the stream has to
            // release it itself; without a reallocator the old block is likewise still held when
            // the new one is refused. Either way this makes exactly one release.
            EXPECT_EQ(heap.releases, 1) << "the block held before the growth is released once";

            heap.failAfter = -1;
            EXPECT_EQ(s.Write("abc", 1, 3), 0u);
            EXPECT_EQ(s.PutC('a'), 0);
            EXPECT_EQ(s.Write16(1), 0);
            EXPECT_EQ(s.Write32(1), 0);
            EXPECT_EQ(s.Write64(1), 0);
            EXPECT_EQ(s.PutS("abc"), 0);
            // The result of Printf is left unchecked here; what matters is that the size stays 0.
            s.Printf("%s", "abc");
            EXPECT_EQ(s.GetSize(), 0);
            EXPECT_EQ(s.GetC(), 0);
            EXPECT_TRUE(s.IsEOF());
            u8 sink[4];
            EXPECT_EQ(s.Read(sink, 1, 4), 0u);
            // With size 0 only position 0 is left, so even a seek to 1 is refused.
            EXPECT_FALSE(s.Seek(1, 0));
            EXPECT_EQ(s.Detach(), nullptr);
        }
        EXPECT_EQ(heap.releases, 1) << "have " << heap.releases << " releases, want 1";
        EXPECT_EQ(heap.badReleases, 0);
        EXPECT_TRUE(heap.live.empty());
    }
}

TEST_P(GrowableEitherWay, GrowthPast32BitsFailsWithoutWrapping) {
    // A step of 0xFFFFFFFF cannot be added to any capacity: a wrapped sum
    // would give a small buffer and the copy would run past it.
    {
        VMemStream s(heapAllocate, heapRelease, reallocator(), 8, 0xFFFFFFFFu);
        Bytes data(9, 'w');
        EXPECT_EQ(s.Write(data.data(), 1, 9), 0u);
        EXPECT_TRUE(s.IsError());
        EXPECT_EQ(s.GetSize(), 0);
        EXPECT_EQ(s.Tell(), 0);
        // In 32 bits, 8 + 0xFFFFFFFF wraps to 7, less than the block already held. The growth must
        // be refused before the heap is asked, so the constructor's request remains the only one.
        EXPECT_EQ(heap.requests, std::vector<usize>{8}) << "have " << sizes(heap.requests) << ", want {8}";
    }
    EXPECT_EQ(heap.releases, 1);
}

TEST_P(GrowableEitherWay, WriteLargerThan32BitsIsRefusedUnread) {
    {
        VMemStream s(heapAllocate, heapRelease, reallocator(), 8, 4);
        ASSERT_EQ(s.Write("abcd", 1, 4), 4u);
        // The source holds four bytes; size x count claims 0x100010000.
        std::unique_ptr<u8[]> source(new u8[4]());
        // Cut to 32 bits the product would be 0x10000, a size that looks usable but is still far
        // more than the four bytes of the source. The refusal therefore has to come from the full
        // product, before anything is read or requested.
        EXPECT_EQ(s.Write(source.get(), 0x10000, 0x10001), 0u);
        EXPECT_EQ(s.Write(source.get(), 0xFFFFFFFFu, 0xFFFFFFFFu), 0u);
        // Allows either outcome for the earlier data: the stream may keep its four bytes or drop
        // them, but must not claim more.
        EXPECT_LE(s.GetSize(), 4) << "have " << s.GetSize() << ", want at most the 4 bytes written before";
        EXPECT_EQ(heap.requests, std::vector<usize>{8}) << "have " << sizes(heap.requests) << ", want {8}";
    }
    EXPECT_EQ(heap.releases, 1);
}

// ---- far seeks ----

// A stream that takes any position, as the runtime's files do, and reports
// whatever size it is told (a file of nearly 2 GiB is not written for this).
class FileLikeStream : public VMemStream {
public:
    // The bytes come from the fixed stream underneath, while GetSize answers with the reported
    // number, so the two can disagree on purpose. Reads still go by the real length of the block.
    FileLikeStream(u8* block, u32 length, i32 reported) : VMemStream(block, length), reported(reported) {}
    bool Seek(i32 offset, i32 origin) override {
        // Only seeks from the start are supported, and there is no upper limit: the position may
        // pass the end of the block, as with a file.
        if (origin != 0 || offset < 0) return false;
        position = u32(offset);
        eof = false;
        return true;
    }
    i32 GetSize() override { return reported; }
    i32 reported;
};

// Positions of 2 GiB or more go one byte past the end, where a file's next
// read fails and a memory stream refuses; without such a byte, or without a
// size, the seek is refused and the position stays.
TEST(FarSeek, PastTwoGigabytesActsAsPastTheEnd) {
    // A target that does not fit an i32 is replaced by size + 1: size 8 gives 9, and 0x7FFFFFFE
    // gives 0x7FFFFFFF. With size 0x7FFFFFFF the sum no longer fits, so the seek is refused. The
    // target 0x7FFFFFFF itself still fits and is used as it is.
    struct Case {
        const char* name;
        bool fileLike;
        i32 size;
        i64 target;
        bool want;
        i32 wantAt;  // the position afterwards
    } cases[] = {
        {"file, beyond 2 GiB", true, 8, 0x80000000ll, true, 9},
        {"file, far beyond", true, 8, 0x7FFFFFFFll + 0xFFFFFFFFll, true, 9},
        {"file of nearly 2 GiB", true, 0x7FFFFFFE, 0x80000000ll, true, 0x7FFFFFFF},
        {"file of 2 GiB - 1: no byte past it", true, 0x7FFFFFFF, 0x80000000ll, false, 4},
        {"file of unknown size", true, -1, 0x80000000ll, false, 4},
        {"file, the last position named", true, 8, 0x7FFFFFFFll, true, 0x7FFFFFFF},
        {"memory, beyond 2 GiB", false, 8, 0x80000000ll, false, 4},
        {"memory, past the end", false, 8, 9, false, 4},
        {"before the start", true, 8, -1, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = bytesOf("abcdefgh");
        std::unique_ptr<VMemStream> s(c.fileLike ? new FileLikeStream(data.data(), 8, c.size)
                                                 : new VMemStream(data.data(), 8));
        ASSERT_TRUE(s->Seek(4, 0));
        EXPECT_EQ(StreamBytes(s.get()).seek(c.target), c.want);
        EXPECT_EQ(s->Tell(), c.wantAt);
        // Picks the cases that moved past the 8 bytes really present, where a read must deliver
        // nothing and set the end state.
        if (c.want && c.wantAt > 8) {
            u8 sink[4];
            EXPECT_EQ(s->Read(sink, 1, 1), 0u) << "the next read fails";
            EXPECT_TRUE(s->IsEOF());
        }
    }
}

// ---- file stream ----

int openDescriptors() {
    // The count includes the entries for the directory itself and its parent, and the descriptor
    // that opendir uses, so only the difference between two calls means anything. If the directory
    // cannot be opened the result is 0.
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

TEST(FileStream, OpeningAndClosing) {
    TempFile first(bytesOf("first"));
    TempFile second(bytesOf("second"));
    VStdioFileStream missing((::testing::TempDir() + "tamb-no-such-dir/none").c_str(), "rb");
    EXPECT_TRUE(missing.IsNull());
    missing.Close();  // closing a stream that never opened is harmless

    // Taken once both temporary files are closed again and the failed stream holds nothing, so any
    // difference below comes from s alone.
    int before = openDescriptors();
    VStdioFileStream s(first.path.c_str(), "rb");
    ASSERT_FALSE(s.IsNull());
    EXPECT_EQ(s.GetC(), 'f');
    // Reopening replaces the open file: the runtime keeps every FILE on a
    // list, so a leaked one shows only as a descriptor left open.
    EXPECT_TRUE(s.Open(second.path.c_str(), "rb"));
    EXPECT_TRUE(s.Open(second.path.c_str(), "rb"));
    EXPECT_EQ(s.GetC(), 's');
    EXPECT_EQ(s.GetSize(), 6);
    EXPECT_EQ(openDescriptors(), before + 1) << "have " << openDescriptors() - before << " files open, want 1";
    // A failed reopen does not bring the previous file back: the stream is null afterwards, and
    // the descriptor count shows that the old file was closed.
    EXPECT_FALSE(s.Open((::testing::TempDir() + "tamb-no-such-dir/none").c_str(), "rb"));
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(s.Open(first.path.c_str(), "rb"));
    s.Close();
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(openDescriptors(), before);
    s.Close();  // and the destructor after it closes nothing
}

TEST(FileStream, GetSizeKeepsThePosition) {
    Bytes data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = u8(i);
    TempFile f(data);
    VStdioFileStream s(f.path.c_str(), "rb");
    ASSERT_FALSE(s.IsNull());
    // The last position lies past the end of the file, which a file stream accepts; GetSize has to
    // come back even there rather than to the end.
    for (i32 pos : {0, 1, 999, 1000, 1500}) {
        SCOPED_TRACE(::testing::Message() << "at " << pos);
        ASSERT_TRUE(s.Seek(pos, 0));
        EXPECT_EQ(s.GetSize(), 1000) << "have " << s.GetSize() << ", want 1000";
        EXPECT_EQ(s.Tell(), pos) << "have " << s.Tell() << ", want " << pos;
    }
    ASSERT_TRUE(s.Seek(500, 0));
    s.GetSize();
    // Byte 500 holds 500 mod 256 = 244. The cast is needed because char may be signed, and 244
    // would then compare as a negative number.
    EXPECT_EQ(u8(s.GetC()), 500 % 256);
}

TEST(FileStream, GetSizeCountsUnflushedWrites) {
    TempFile f;
    VStdioFileStream s(f.path.c_str(), "w+b");
    ASSERT_FALSE(s.IsNull());
    EXPECT_EQ(s.Write("0123456789", 1, 10), 10u);
    // The ten bytes may still sit in the runtime's buffer, where a size asked from the file system
    // would miss them.
    EXPECT_EQ(s.GetSize(), 10);
    EXPECT_EQ(s.Tell(), 10);
    ASSERT_TRUE(s.Seek(3, 0));
    EXPECT_EQ(s.Write("ab", 1, 2), 2u);
    EXPECT_EQ(s.GetSize(), 10);
    EXPECT_EQ(s.Tell(), 5);
}

TEST(FileStream, ReadingPastTheEndSetsEofUntilASeek) {
    TempFile f(bytesOf("abcde"));
    VStdioFileStream s(f.path.c_str(), "rb");
    ASSERT_FALSE(s.IsNull());
    char buf[8] = {};
    // One item of 6 bytes cannot be completed from 5, so the count is 0 and the end state is set.
    // Asking for exactly 5 further down does not set it.
    EXPECT_EQ(s.Read(buf, 6, 1), 0u);
    EXPECT_TRUE(s.IsEOF());
    EXPECT_TRUE(s.Seek(0, 0));
    EXPECT_FALSE(s.IsEOF());
    EXPECT_EQ(s.Read(buf, 5, 1), 1u);
    EXPECT_FALSE(s.IsEOF());
    EXPECT_EQ(std::string(buf, 5), "abcde");
    // A stored byte of 0xFF gives the same value, so IsEOF has to decide. A memory stream returns
    // 0 at its end instead.
    EXPECT_EQ(s.GetC(), char(0xFF));  // the runtime's end value as a byte
    EXPECT_TRUE(s.IsEOF());
    EXPECT_FALSE(s.IsError());
}

TEST(FileStream, SeekFollowsTheRuntime) {
    // Differs from the memory stream in one rule: positions past the end are accepted, up to
    // INT32_MAX. Results before the start still fail and leave the position at 2, such as -3 from
    // 2 or -6 from the end of the 5 bytes.
    struct Case {
        i32 offset, origin;
        bool ok;
        i32 wantPos;
    } cases[] = {
        {0, 0, true, 0},          {5, 0, true, 5},           {10, 0, true, 10},  // past the end is accepted
        {-1, 0, false, 2},        {INT32_MIN, 0, false, 2},  {INT32_MIN, 1, false, 2},
        {-3, 1, false, 2},        {1, 1, true, 3},           {0, 2, true, 5},
        {-6, 2, false, 2},        {INT32_MAX, 0, true, INT32_MAX},
        {0, 3, false, 2},
    };
    TempFile f(bytesOf("abcde"));
    VStdioFileStream s(f.path.c_str(), "rb");
    ASSERT_FALSE(s.IsNull());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Seek(" << c.offset << ", " << c.origin << ") from 2");
        ASSERT_TRUE(s.Seek(2, 0));
        bool ok = s.Seek(c.offset, c.origin);
        EXPECT_EQ(ok, c.ok) << "have " << ok << ", want " << c.ok;
        EXPECT_EQ(s.Tell(), c.wantPos) << "have " << s.Tell() << ", want " << c.wantPos;
    }
    ASSERT_TRUE(s.Seek(10, 0));
    char byte = '#';
    EXPECT_EQ(s.Read(&byte, 1, 1), 0u);
    EXPECT_EQ(byte, '#');
    EXPECT_TRUE(s.IsEOF());
}

TEST(FileStream, LinesAndWrites) {
    TempFile f;
    VStdioFileStream s(f.path.c_str(), "w+b");
    ASSERT_FALSE(s.IsNull());
    EXPECT_EQ(s.Write(nullptr, 1, 10), 0u);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.PutC(0x100 | 'A'), 'A');  // the byte written, low 8 bits only
    // The runtime promises only a non-negative value for a successful text write, not a length, so
    // nothing more exact can be expected here.
    EXPECT_GE(s.PutS("b\n"), 0);
    EXPECT_EQ(s.Printf("%d-%s\n", 42, "x"), 5);
    EXPECT_EQ(s.Write("cdcd", 2, 2), 2u);
    // The four writes add up to 1 + 2 + 5 + 4 = 12 bytes; PutS adds neither a terminator nor a
    // line end of its own.
    EXPECT_EQ(s.GetSize(), 12);
    EXPECT_FALSE(s.IsError());

    ASSERT_TRUE(s.Seek(0, 0));
    char line[16];
    EXPECT_EQ(s.GetS(nullptr, 0), nullptr);
    EXPECT_EQ(s.GetS(nullptr, -1), nullptr);
    EXPECT_EQ(s.Tell(), 0);
    // The first line joins the output of PutC and PutS. The last has no line end and is still
    // returned; only the call after it gives null.
    const char* want[] = {"Ab\n", "42-x\n", "cdcd"};
    for (const char* w : want) {
        char* have = s.GetS(line, sizeof line);
        ASSERT_EQ(have, line) << "have null, want \"" << w << "\"";
        EXPECT_STREQ(have, w);
    }
    EXPECT_EQ(s.GetS(line, sizeof line), nullptr);
    EXPECT_TRUE(s.IsEOF());
}

TEST(FileStream, GetTimeIsTheModificationTime) {
    TempFile f(bytesOf("x"));
    // The access time comes first and the modification time second. They differ, so a stream that
    // reports the wrong one is noticed.
    struct utimbuf times = {1000000000, 1234567890};
    ASSERT_EQ(utime(f.path.c_str(), &times), 0);
    VStdioFileStream s(f.path.c_str(), "rb");
    ASSERT_FALSE(s.IsNull());
    EXPECT_EQ(s.GetTime(), 1234567890u) << "have " << s.GetTime() << ", want 1234567890";
}

// ---- _vsnprintf with the Windows rules ----

int formatInto(char* buffer, usize count, const char* format, ...) {
    // _vsnprintf takes an argument list, so this wrapper turns ordinary arguments into one. The
    // result is held in a local because the list has to be ended before returning.
    plat_va_list args;
    plat_va_start(args, format);
    int result = plat::_vsnprintf(buffer, count, format, args);
    plat_va_end(args);
    return result;
}

TEST(VsnPrintf, WindowsRulesAtTheLimit) {
    // Three outcomes are told apart. Shorter than count: the length is returned and a terminator
    // stored. Exactly count: the length is returned without a terminator. Longer: a negative
    // result, and the cases leave open what was stored within count.
    struct Case {
        const char* name;
        std::string text;
        usize count;
        int want;            // -1: any negative
        std::string stored;  // what must be in the buffer
    } cases[] = {
        {"room to spare", "abc", 10, 3, std::string("abc\0", 4)},
        {"room for the terminator", "abc", 4, 3, std::string("abc\0", 4)},
        {"fits exactly: no terminator", "abc", 3, 3, "abc"},
        {"one too many", "abc", 2, -1, ""},
        {"nothing fits", "abc", 0, -1, ""},
        {"empty into nothing", "", 0, 0, ""},
        {"empty", "", 1, 0, std::string("\0", 1)},
        {"1024 into 1024", std::string(1024, 'k'), 1024, 1024, std::string(1024, 'k')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight extra bytes catch writes past count, and they also give the case with count 0 a
        // real buffer to pass.
        std::vector<char> buf(c.count + 8, '#');
        int have = formatInto(buf.data(), c.count, "%s", c.text.c_str());
        if (c.want < 0) {
            EXPECT_LT(have, 0) << "have " << have << ", want negative";
        } else {
            EXPECT_EQ(have, c.want) << "have " << have << ", want " << c.want;
        }
        // Compares by length, since an exact fit has no terminator to stop at; where stored is
        // empty this checks nothing.
        EXPECT_EQ(std::string(buf.data(), c.stored.size()), c.stored);
        // Nothing past count characters, whatever the outcome.
        for (usize i = std::max(c.count, usize(c.stored.size())); i < buf.size(); ++i)
            ASSERT_EQ(buf[i], '#') << "have a byte written at " << i << ", want none past " << c.count;
    }
}

TEST(VsnPrintf, ExactFitFormatsEveryArgument) {
    // The formatted text ab--42-zab is exactly 10 characters long, so the eleventh byte must still
    // be '#': no terminator was added after the last argument.
    char buf[12];
    std::memset(buf, '#', sizeof buf);
    int have = formatInto(buf, 10, "%s-%d-%c%x", "ab", -42, 'z', 0xab);
    EXPECT_EQ(have, 10) << "have " << have << ", want 10";
    EXPECT_EQ(std::string(buf, 11), "ab--42-zab#");
}

}  // namespace
