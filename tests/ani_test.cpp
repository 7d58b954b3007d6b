// Animated cursors through LoadImageData and GetFileInfo, over
// builder-made RIFF files.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/describe.h"
#include "formats/source.h"
#include "formats/limits.h"
#include "tests/kit/builder.h"
#include "tests/kit/expect.h"
#include "tests/kit/host_kit.h"
#include "tests/kit/png_oracle.h"
#include "tests/kit/temp_file.h"
#include "platform/linux/accounting.h"
#include "plugin/codes.h"
#include "stream/mem_stream.h"

using kit::Bytes;
using kit::Image;
using kit::TestHost;

namespace {

// A 2 x 2 frame whose pixels all hold its number, so pages can be told apart.
Bytes frame(uint32_t number, int32_t size = 2) {
    Image im = kit::pattern_image(size, size, 24);
    for (auto& v : im.values) v = number;
    return kit::build_icon({im});
}

std::vector<Bytes> frames(uint32_t n) {
    std::vector<Bytes> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(frame(i));
    return out;
}

// Fixture of the load tests: one host whose page list and call records a load fills, with shown()
// and delays() to read the pages back as plain numbers. The host lives for the whole test, so
// tests that load repeatedly clear its pages between loads.
class AniTest : public kit::PixelAccountingTest {
protected:
    void release() override { host.clear_pages(); }
    // The frame number each page shows.
    std::vector<uint32_t> shown() {
        std::vector<uint32_t> out;
        // frame() fills a whole 24-bit picture with its number, so the first word is enough. The
        // mask keeps the 24 colour bits and drops whatever the top byte holds.
        for (u32 i = 0; i < host.page_count(); ++i) out.push_back(host.words(i)[0] & 0xFFFFFF);
        return out;
    }
    std::vector<int32_t> delays() {
        std::vector<int32_t> out;
        for (u32 i = 0; i < host.page_count(); ++i) out.push_back(host.page(i)->delay);
        return out;
    }
    TestHost host;
};

// Rates count sixtieths of a second and delays are milliseconds, rounded down: 6 gives 6 * 1000 /
// 60 = 100, and 12 gives 200. The rate chunk has no third entry, so frame 2 falls back to the
// header's 10, which gives 166.
TEST_F(AniTest, RatesAndDefaultRate) {
    Bytes file = kit::riff({kit::anih(3, 3, 0, 0, 0, 10), kit::chunk("rate", kit::u32s({6, 12})),
                            kit::frame_list(frames(3))});
    ASSERT_EQ(host.load(file), RCOK);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(delays(), (std::vector<int32_t>{100, 200, 166}));
    // One allocation call for each decoded frame, each matched by a release call by the time the
    // load returns, while the pages themselves are still in the list.
    EXPECT_EQ(host.calls.allocs, 3);
    EXPECT_EQ(host.calls.releases, 3);
}

// A sequence turns the decoded frames into one page per step. The first step that names a frame
// takes its page, later ones get a copy, and a frame that no step names is freed. With two frames,
// {5} is out of range and becomes {0}: page 0 stays and frame 1 goes.
TEST_F(AniTest, SequenceRebuildsThePageList) {
    struct Case {
        std::vector<uint32_t> seq;
        std::vector<uint32_t> rates;
        std::vector<uint32_t> wantShown;
        std::vector<int32_t> wantDelays;
    } cases[] = {
        {{0, 1, 0}, {}, {0, 1, 0}, {166, 166, 166}},
        {{5}, {}, {0}, {166}},              // out of range stands for frame 0
        {{1, 1}, {}, {1, 1}, {166, 166}},   // frame 0 is released
        {{7, 0}, {}, {0, 0}, {166, 166}},   // substitution makes step 1 a repeat
        {{1, 0}, {6, 12}, {1, 0}, {200, 100}},  // rates belong to frames, not steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.seq));
        // The block count covers more than this load, so the check below compares against a
        // baseline taken before it.
        plat::VirtualStats before = plat::virtual_stats();
        std::vector<Bytes> chunks = {kit::anih(2, 2, 0, 0, 0, 10), kit::chunk("seq ", kit::u32s(c.seq))};
        if (!c.rates.empty()) chunks.push_back(kit::chunk("rate", kit::u32s(c.rates)));
        chunks.push_back(kit::frame_list(frames(2)));
        ASSERT_EQ(host.load(kit::riff(chunks)), RCOK);
        EXPECT_EQ(shown(), c.wantShown);
        EXPECT_EQ(delays(), c.wantDelays);
        EXPECT_TRUE(host.source.pages.owns) << "the rebuilt list owns its pages";
        // Every page has pixel memory of its own.
        for (u32 i = 0; i < host.page_count(); ++i)
            for (u32 j = i + 1; j < host.page_count(); ++j) EXPECT_NE(host.page(i)->pixels, host.page(j)->pixels);
        // Exactly one new block per page. For {0, 1, 0} that is three, two decoded and one copied;
        // for {5} it is one, so a frame 1 that was dropped but not freed would show up here as a
        // second.
        EXPECT_EQ(plat::virtual_stats().blocksLive, before.blocksLive + host.page_count())
            << "unreferenced frames are freed, copies have their own blocks";
        host.clear_pages();
    }
}

// Only a sequence builds a new list, which then owns its pages. Without one the list is the host's
// own, so the owns flag set before the load must come back as it was.
TEST_F(AniTest, WithoutSequenceTheListKeepsItsOwnership) {
    host.source.pages.owns = false;
    ASSERT_EQ(host.load(kit::riff({kit::anih(2, 2, 0, 0, 0, 6), kit::frame_list(frames(2))})), RCOK);
    EXPECT_FALSE(host.source.pages.owns);
    host.source.pages.owns = true;  // so that the kit's clean-up frees them
}

// Slots are reported before they are decoded, so a cancel at slot 3 leaves the two frames before
// it. The rate chunk would make each delay 60 * 1000 / 60 = 1000; delays of 100, from the header's
// 6, prove that the walk stopped at the list.
TEST_F(AniTest, CancelAtTheThirdOfFiveSlots) {
    host.cancelAtSlot = 3;
    Bytes file = kit::riff({kit::anih(5, 5, 0, 0, 0, 6), kit::frame_list(frames(5)),
                            kit::chunk("rate", kit::u32s({60, 60, 60, 60, 60}))});
    EXPECT_EQ(host.load(file), USRA);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(delays(), (std::vector<int32_t>{100, 100})) << "chunks after a cancelled list are not read";
    // -1 opens the progress, slots count from 1 and -2 closes it. The closing report comes after a
    // cancel too, unlike after a bad frame.
    EXPECT_EQ(host.calls.progressCurrent, (std::vector<int32_t>{-1, 1, 2, 3, -2}));
    EXPECT_EQ(host.calls.progressTotal.front(), 5u);
}

TEST_F(AniTest, NullProgressCallback) {
    host.useProgress = false;
    // Set although no callback is passed: a cancel can only arrive through the callback, so all
    // three frames must load.
    host.cancelAtSlot = 1;
    ASSERT_EQ(host.load(kit::riff({kit::anih(3, 3, 0, 0, 0, 6), kit::frame_list(frames(3))})), RCOK);
    EXPECT_EQ(host.page_count(), 3u);
    EXPECT_EQ(host.calls.progress, 0);
}

TEST_F(AniTest, HeaderFlagsWithoutIconData) {
    // The last argument clears the header's flags, which says that the frames are not icon data.
    // The load refuses before the first progress report; GetFileInfo does not look at the flags
    // (see the Descriptions test).
    EXPECT_EQ(host.load(kit::riff({kit::anih(1, 1, 0, 0, 0, 6, 0), kit::frame_list(frames(1))})), NSUP);
    EXPECT_EQ(host.page_count(), 0u);
    EXPECT_EQ(host.calls.progress, 0);
}

TEST_F(AniTest, WalkRules) {
    Bytes f0 = frame(0), f1 = frame(1);
    // The four x bytes have no size field behind them. The walk must count them as one whole slot
    // and go on right after them, so that the icon is the second of the two slots the header
    // allows and frame 1 is the only page.
    Bytes nonIconSlots = kit::list("fram", kit::concat({Bytes{'x', 'x', 'x', 'x'}, kit::chunk("icon", f1)}));
    // Built by hand to fix the layout: the size of 5 covers INFO and one z, and no pad byte
    // follows, so the next chunk starts at an odd distance from this one.
    Bytes info5 = kit::concat({Bytes{'L', 'I', 'S', 'T', 5, 0, 0, 0}, Bytes{'I', 'N', 'F', 'O', 'z'}});
    // Each row bends one rule of the chunk walk. In the huge skip, the size 0xFFFFFFF8 would be -8
    // as a signed number and lead from behind the 8-byte chunk header back to its start, for ever.
    // Taken as unsigned it lies far past the end, so the walk stops with the frame it has.
    struct Case {
        const char* what;
        std::vector<Bytes> chunks;
        u32 want;
        // Empty where the frame list comes before any header: the frame count is still 0 then, and
        // the header that follows does not make the walk go back.
        std::vector<uint32_t> wantShown;
        // Where a rate chunk is shorter than the frame count, the frames it does not reach keep
        // the header's rate: one entry of 12 over a header of 6 gives 200 and 100.
        std::vector<int32_t> wantDelays;
    } cases[] = {
        {"a slot that is not an icon adds nothing", {kit::anih(2, 2, 0, 0, 0, 6), nonIconSlots}, RCOK, {1}, {100}},
        {"rates after the frame list count",
         {kit::anih(2, 2, 0, 0, 0, 6), kit::frame_list({f0, f1}), kit::chunk("rate", kit::u32s({12, 12}))},
         RCOK, {0, 1}, {200, 200}},
        {"an odd INFO list is followed at once",
         {info5, kit::anih(1, 1, 0, 0, 0, 12), kit::frame_list({f0})}, RCOK, {0}, {200}},
        {"only the header's frame count is read",
         {kit::anih(2, 2, 0, 0, 0, 6), kit::frame_list({f0, f1, frame(2)}), kit::chunk("rate", kit::u32s({12}))},
         RCOK, {0, 1}, {200, 100}},
        {"a frame count of all ones ends with the data",
         {kit::anih(0xFFFFFFFF, 1, 0, 0, 0, 6), kit::frame_list({f0, f1})}, RCOK, {0, 1}, {100, 100}},
        {"a huge skip never comes back",
         {kit::anih(1, 1, 0, 0, 0, 6), kit::frame_list({f0}),
          kit::concat({Bytes{'j', 'u', 'n', 'k', 0xF8, 0xFF, 0xFF, 0xFF}, kit::frame_list({f1})})},
         RCOK, {0}, {100}},
        {"a frame list before any header reads no slot", {kit::frame_list({f0}), kit::anih(1, 1, 0, 0, 0, 6)},
         RCOK, {}, {}},
        {"a sequence over no frames is ignored", {kit::chunk("seq ", kit::u32s({0, 0}))}, RCOK, {}, {}},
        {"a rate chunk of odd size reads whole values only",
         {kit::anih(1, 1, 0, 0, 0, 6), kit::chunk("rate", Bytes{12, 0, 0, 0}), kit::frame_list({f0})}, RCOK, {0},
         {200}},
        {"a second header replaces the first",
         {kit::anih(1, 1, 0, 0, 0, 6), kit::anih(2, 2, 0, 0, 0, 12), kit::frame_list({f0, f1})}, RCOK, {0, 1},
         {200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u32 r = host.load(kit::riff(c.chunks));
        EXPECT_EQ(r, c.want) << "have " << kit::fourcc(r);
        EXPECT_EQ(shown(), c.wantShown);
        EXPECT_EQ(delays(), c.wantDelays);
        host.clear_pages();
    }
}

// A frame whose icon data are of odd size (a byte after the image, as
// some writers leave).
Bytes odd_frame(uint32_t number) { return kit::concat({frame(number), Bytes{0xEE}}); }

// RIFF pads a chunk of odd size with one byte that the size does not count, but some files leave
// it out. The walk has to find the next chunk either way, at every level: slots, top-level chunks,
// INFO lists and the header itself. A wrong guess by one byte would misread each id that follows.
TEST_F(AniTest, OddChunksAndTheirPadBytes) {
    const std::vector<Bytes> odd = {odd_frame(0), odd_frame(1), odd_frame(2)};
    const Bytes oddChunk = kit::chunk("abcd", Bytes{1});
    const Bytes info5 = kit::list("INFO", Bytes{'z'});
    // Strings of 5 and 3 bytes, each padded, so the pad bytes lie inside the list and the list's
    // own size stays even.
    const Bytes paddedInfo = kit::list("INFO", kit::concat({kit::padded(kit::chunk("INAM", Bytes{'c', 'u', 'r', 0, 's'})),
                                                            kit::padded(kit::chunk("IART", Bytes{'m', 'e', 0}))}));
    // Nine values make the usual 36 bytes, and one more byte makes the size odd. The eighth value
    // is the rate, 12, hence delays of 200 in that row.
    const Bytes anih37 = kit::chunk("anih", kit::concat({kit::u32s({36, 3, 3, 0, 0, 0, 1, 12, 1}), Bytes{7}}));
    struct Case {
        const char* what;
        std::vector<Bytes> chunks;
        std::vector<uint32_t> wantShown;
        std::vector<int32_t> wantDelays;
    } cases[] = {
        {"padded odd icon slots: every frame", {kit::anih(3, 3, 0, 0, 0, 6), kit::frame_list(odd, true)}, {0, 1, 2},
         {100, 100, 100}},
        {"odd icon slots that are not padded", {kit::anih(3, 3, 0, 0, 0, 6), kit::frame_list(odd)}, {0, 1, 2},
         {100, 100, 100}},
        {"a padded odd slot, then the chunks after the list",
         {kit::anih(3, 3, 0, 0, 0, 6), kit::frame_list(odd, true), kit::chunk("rate", kit::u32s({12, 18, 24}))},
         {0, 1, 2}, {200, 300, 400}},
        {"a padded odd chunk at the top level",
         {kit::anih(3, 3, 0, 0, 0, 6), kit::padded(oddChunk), kit::frame_list(odd, true)}, {0, 1, 2},
         {100, 100, 100}},
        {"an odd chunk at the top level that is not padded",
         {kit::anih(3, 3, 0, 0, 0, 6), oddChunk, kit::frame_list(odd, true)}, {0, 1, 2}, {100, 100, 100}},
        {"a padded odd INFO list", {kit::padded(info5), kit::anih(3, 3, 0, 0, 0, 12), kit::frame_list(odd, true)},
         {0, 1, 2}, {200, 200, 200}},
        {"an odd INFO list followed at once", {info5, kit::anih(3, 3, 0, 0, 0, 12), kit::frame_list(odd, true)},
         {0, 1, 2}, {200, 200, 200}},
        {"padded odd chunks inside INFO", {paddedInfo, kit::anih(3, 3, 0, 0, 0, 12), kit::frame_list(odd, true)},
         {0, 1, 2}, {200, 200, 200}},
        {"a padded odd header", {kit::padded(anih37), kit::frame_list(odd, true)}, {0, 1, 2}, {200, 200, 200}},
        {"a padded odd frame list, then a sequence",
         {kit::anih(2, 2, 0, 0, 0, 6), kit::padded(kit::list("fram", kit::concat({kit::chunk("icon", frame(0)),
                                                                                  kit::chunk("icon", odd[1])}))),
          kit::chunk("seq ", kit::u32s({1, 0}))},
         {1, 0}, {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = kit::riff(c.chunks);
        kit::TempFile temp(file);
        ASSERT_FALSE(temp.path.empty());
        // The same bytes are read through both kinds of source, since they differ in how they
        // treat a seek or a read at the end.
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "by path" : "from memory");
            u32 r = fromFile ? host.load_file(temp.path) : host.load(file);
            EXPECT_EQ(r, RCOK) << "have " << kit::fourcc(r);
            EXPECT_EQ(shown(), c.wantShown);
            EXPECT_EQ(delays(), c.wantDelays);
            host.clear_pages();

            kit::Info info;
            r = fromFile ? host.info_file(temp.path, &info) : host.info(file, &info);
            EXPECT_EQ(r, RCOK) << "have " << kit::fourcc(r);
            // The description walks the chunks without decoding, and must arrive at as many images
            // as the load made pages. These headers give no size, so a width of 2 can only come
            // from the first frame.
            EXPECT_HAVE_WANT(info.imageCount, uint32_t(c.wantShown.size()));
            EXPECT_HAVE_WANT(info.width, 2);
        }
    }
}

// A failure in slot 2 keeps what was decoded and drops everything that would follow. The sequence
// {1, 0} has already been read by then, yet it is not applied: applying it with one frame left
// would give two pages.
TEST_F(AniTest, BadFrameKeepsTheFramesBeforeIt) {
    Bytes bad = frame(1);
    bad[2] = 7;  // idType 7
    Bytes file = kit::riff({kit::anih(3, 3, 0, 0, 0, 6), kit::chunk("seq ", kit::u32s({1, 0})),
                            kit::frame_list({frame(0), bad, frame(2)})});
    EXPECT_EQ(host.load(file), NSUP);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{0})) << "no sequencing after a failure";
    EXPECT_EQ(host.calls.progressCurrent.back(), 2) << "no final report after a failure";
}

// Cuts the file at each length from one byte to one short of the whole, so that every header, size
// field and payload is broken somewhere. Which code comes back depends on the place; what must
// hold throughout is that the host's calls balance and that no page lacks pixels.
TEST_F(AniTest, TruncationAnywhereEndsCleanly) {
    Bytes file = kit::riff({kit::anih(3, 4, 0, 0, 0, 6), kit::chunk("rate", kit::u32s({6, 7, 8})),
                            kit::chunk("seq ", kit::u32s({2, 1, 0, 1})), kit::list("INFO", Bytes(9, 'i')),
                            kit::frame_list(frames(3))});
    for (size_t keep = 1; keep < file.size(); ++keep) {  // 0 bytes would name a file
        SCOPED_TRACE(testing::Message() << "cut at " << keep);
        u32 r = host.load(kit::cut(file, keep));
        EXPECT_TRUE(r == RCOK || r == BADI || r == NSUP) << kit::fourcc(r);
        EXPECT_EQ(host.calls.allocs, host.calls.releases);
        for (u32 i = 0; i < host.page_count(); ++i) ASSERT_NE(host.page(i)->pixels, nullptr);
        host.clear_pages();
    }
}

TEST_F(AniTest, FailingSequencePassStillEndsTheProgress) {
    // Two frames decoded, in half the cases followed by a cancel before a
    // third slot; the sequence 0, 1, 0, 1 then makes two copies. Whatever
    // fails in that pass, the host hears the end of loading, and a cancel
    // stays the answer.
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "not cancelled");
        // The cancelled run needs a third slot to be cancelled at, so both runs reach the sequence
        // pass with two frames. A cancelAtSlot of 0 cancels nothing, as slots count from 1.
        const uint32_t slots = cancel ? 3 : 2;
        Bytes file = kit::riff({kit::anih(slots, 4, 0, 0, 0, 6), kit::chunk("seq ", kit::u32s({0, 1, 0, 1})),
                                kit::frame_list(frames(slots))});
        host.cancelAtSlot = cancel ? 3 : 0;
        // Loads once with both failure counters armed: n lets n allocations succeed and fails the
        // next, -1 never fails. The call records start afresh, so the last progress report belongs
        // to this load, and the counters are disarmed before anything is checked.
        auto load = [&](long pixelBlocks, long objects) {
            host.clear_pages();
            host.calls = kit::Calls();
            plat::virtual_fail_after(pixelBlocks);
            plat::objects_fail_after(objects);
            u32 r = host.load(file);
            plat::virtual_fail_after(-1);
            plat::objects_fail_after(-1);
            EXPECT_EQ(host.calls.allocs, host.calls.releases);
            return r;
        };

        // The two decoded frames use up the two blocks allowed, so the third request, for the copy
        // of step 2, fails. A cancel outranks this failure: the answer is USRA there and OMEM
        // otherwise.
        u32 r = load(2, -1);  // the first copy gets no pixel memory
        EXPECT_HAVE_WANT(kit::fourcc(r), kit::fourcc(cancel ? USRA : OMEM));
        EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 1})) << "the frames stay as decoded";
        EXPECT_HAVE_WANT(host.calls.progressCurrent.back(), -2);

        for (long n = 0; n < 80; ++n) {
            SCOPED_TRACE(testing::Message() << "object allocation " << n << " fails");
            r = load(-1, n);
            if (host.page_count() < 2) continue;  // failed inside the walk: no final report there
            // The walk leaves two pages and a finished pass four, so the page count tells how far
            // the load came without knowing how many allocations it makes. Once n is past the last
            // of them, nothing fails and the result is RCOK, or USRA after a cancel.
            const bool sequenced = host.page_count() == 4;
            EXPECT_HAVE_WANT(kit::fourcc(r), kit::fourcc(cancel ? USRA : sequenced ? RCOK : OMEM));
            EXPECT_HAVE_WANT(host.calls.progressCurrent.back(), -2);
        }
    }
}

TEST_F(AniTest, ShortHeaderCountsAsAbsent) {
    // The cut keeps the 8-byte chunk header and 20 of the 36 bytes of data. Had the header been
    // read, its zero flags would have given NSUP. The frame list stands before it, so no slot is
    // read and the page count is 0.
    Bytes file = kit::riff({kit::frame_list({frame(0)}), kit::cut(kit::anih(1, 1, 0, 0, 0, 6, 0), 8 + 20)});
    EXPECT_EQ(host.load(file), RCOK) << "a header cut off is not read, its zero flags included";
    EXPECT_EQ(host.page_count(), 0u);
}

TEST_F(AniTest, SequenceCannotAskForUnboundedMemory) {
    // 256 x 256 frames; copies of the same frame past the budget (well
    // within the page limit), and half as many.
    const uint64_t copy = limits::page_cost(256, 256);
    // The division gives the copies that fit the byte budget, and two more are sure to exceed it:
    // with room for 10, over is 12 and half is 6. The check below keeps over under the page limit,
    // so that a refusal can only come from the bytes.
    const uint32_t over = uint32_t(limits::MAX_LOAD_BYTES / copy) + 2, half = over / 2;
    ASSERT_LT(over, limits::MAX_LOAD_PAGES);
    // At 1 bit per pixel the picture takes 256 * 256 / 8 = 8192 bytes in the file, while its page
    // in memory costs far more.
    Bytes big = kit::build_icon({kit::pattern_image(256, 256, 1)});
    // One stored frame and n steps that all name it. Each further page costs the file only four
    // bytes, which is why the size of the file cannot serve as a bound on memory.
    auto steps = [&](uint32_t n) {
        return kit::riff({kit::anih(1, n, 0, 0, 0, 6), kit::chunk("seq ", kit::u32s(std::vector<uint32_t>(n, 0))),
                          kit::frame_list({big})});
    };
    EXPECT_LT(steps(over).size(), 80000u);
    EXPECT_EQ(host.load(steps(over)), BADI);
    EXPECT_EQ(host.page_count(), 1u) << "the decoded frame stays in the list";
    EXPECT_EQ(host.calls.progressCurrent.back(), -2) << "the host hears the end of loading";

    host.clear_pages();
    // The same file shape with half the steps must load in full, which shows that the refusal
    // above comes from the amount and not from the repetition.
    EXPECT_EQ(host.load(steps(half)), RCOK);
    EXPECT_EQ(host.page_count(), half);
}

TEST_F(AniTest, CopyWithoutMemoryFailsCleanly) {
    Bytes file = kit::riff({kit::anih(2, 4, 0, 0, 0, 6), kit::chunk("seq ", kit::u32s({0, 1, 0, 1})),
                            kit::frame_list(frames(2))});
    // The two frames come from the host; the third block asked for is a copy.
    plat::virtual_fail_after(2);
    u32 r = host.load(file);
    // Disarmed right after the load, because the counter belongs to the platform layer and not to
    // this host, and would carry over into later tests.
    plat::virtual_fail_after(-1);
    EXPECT_EQ(r, OMEM);
    EXPECT_EQ(shown(), (std::vector<uint32_t>{0, 1})) << "the frames stay as decoded";
}

// Fails each allocation of the load in turn, across header, rates, sequence and frames. When n is
// past the last one, the load simply succeeds, so RCOK is accepted beside OMEM. The host's calls
// must balance in both cases.
TEST_F(AniTest, ContainerOutOfMemoryAnywhere) {
    Bytes file = kit::riff({kit::anih(2, 3, 0, 0, 0, 6), kit::chunk("rate", kit::u32s({6, 7})),
                            kit::chunk("seq ", kit::u32s({0, 1, 0})), kit::frame_list(frames(2))});
    for (long n = 0; n < 40; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
        plat::objects_fail_after(n);
        u32 r = host.load(file);
        plat::objects_fail_after(-1);
        EXPECT_TRUE(r == OMEM || r == RCOK) << kit::fourcc(r);
        EXPECT_EQ(host.calls.allocs, host.calls.releases);
        host.clear_pages();
    }
}

// Sizes that reach far past the end of the file. A memory source refuses
// the seek; a file takes it, as the runtime takes any position past the end,
// and its next read fails. Both hold below 2 GiB and beyond it, where the
// 32-bit interface cannot name the position at all. An icon slot so large:
// the memory load ends with BADI, the file's frame list ends at the next slot
// and the walk goes on after the list. A list so large (of no known type):
// in memory the unchecked skip fails and the walk reads on inside the list,
// a file skips to its end and the walk ends.
Bytes declaring(Bytes chunk, uint32_t size) {
    // The size field follows the four-byte id. Only the claim changes and the data stay as they
    // are, so the chunk now reaches past the end of the file.
    std::memcpy(&chunk[4], &size, 4);
    return chunk;
}

TEST_F(AniTest, FarPositionsOnFilesAndInMemory) {
    const Bytes f0 = frame(0);
    // The first size leaves 0x7FFFFFFF - 0x7FFF0000 = 65535 bytes for the chunk's own offset, so
    // its end can still be named in 32 signed bits. The second cannot, and as a signed number it
    // would be -16, a step backwards.
    for (uint32_t far : {0x7FFF0000u, 0xFFFFFFF0u}) {
        struct Case {
            const char* what;
            Bytes file;
            u32 loadMemory, loadFile;
            // In the icon row the file walks on to the sequence {0, 0, 0} and shows frame 0 three
            // times, while memory stops with the one frame. In the list row only memory gets
            // inside the list and finds a frame.
            std::vector<uint32_t> shownMemory, shownFile;
            u32 infoMemory, infoFile;
            // Icon row: 2 is the header's count, and 3 the length of the sequence that only the
            // file reaches. List row: 3 comes from the header inside the list, and 1 is the count
            // when no header was found.
            uint32_t countMemory, countFile;  // the description's image count
        } cases[] = {
            {"icon slot", kit::riff({kit::anih(2, 2, 0, 0, 0, 6), kit::list("fram", declaring(kit::chunk("icon", f0), far)),
                                     kit::chunk("seq ", kit::u32s({0, 0, 0}))}),
             BADI, RCOK, {0}, {0, 0, 0}, BADI, RCOK, 2, 3},
            {"list", kit::riff({declaring(kit::list("junk", kit::concat({kit::anih(3, 3, 0, 0, 0, 6), kit::frame_list({f0})})), far)}),
             RCOK, RCOK, {0}, {}, RCOK, RCOK, 3, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " of size 0x" << std::hex << far);
            kit::TempFile onDisk(c.file);
            u32 r = host.load(c.file);
            EXPECT_EQ(r, c.loadMemory) << "memory: have " << kit::fourcc(r);
            EXPECT_EQ(shown(), c.shownMemory) << "memory";
            host.clear_pages();
            r = host.load_file(onDisk.path);
            EXPECT_EQ(r, c.loadFile) << "file: have " << kit::fourcc(r);
            EXPECT_EQ(shown(), c.shownFile) << "file";
            host.clear_pages();

            kit::Info info;
            r = host.info(c.file, &info);
            EXPECT_EQ(r, c.infoMemory) << "memory description: have " << kit::fourcc(r);
            EXPECT_EQ(info.imageCount, c.countMemory) << "memory description";
            r = host.info_file(onDisk.path, &info);
            EXPECT_EQ(r, c.infoFile) << "file description: have " << kit::fourcc(r);
            EXPECT_EQ(info.imageCount, c.countFile) << "file description";
        }
    }
}

// ---- GetFileInfo ----

Bytes icon_with_entry(int32_t size, uint16_t bits, uint16_t entryBits, uint16_t type = 1) {
    Image im = kit::pattern_image(size, size, bits);
    // Changes the directory entry only; the image keeps its real depth. With 0 here the depth has
    // to come from somewhere other than the entry.
    im.wBitCount = entryBits;
    return kit::build_icon({im}, type);
}

// A cursor whose hot spot's y (the entry's bit count field) is hotY.
Bytes cursor_with_hotspot(int32_t size, uint16_t bits, uint16_t hotY) { return icon_with_entry(size, bits, hotY, 2); }

TEST(AniInfo, Descriptions) {
    Bytes first = icon_with_entry(32, 4, 0);
    Bytes second = icon_with_entry(32, 4, 0);
    Bytes badFrame = first;
    // The first word of an icon directory is reserved and must be 0, so this frame is not an icon.
    badFrame[0] = 1;
    // Entry sizes of 0 (256) and a depth in the entry, so no header is read.
    Image big = kit::pattern_image(256, 256, 1);
    big.wBitCount = 1;
    Bytes bigFrame = kit::build_icon({big});
    // An icon frame whose header is read: its sizes win over the entry's.
    Image unsized = kit::pattern_image(48, 48, 8);
    unsized.bWidth = 0;
    unsized.bHeight = 16;
    unsized.wBitCount = 0;
    Bytes unsizedFrame = kit::build_icon({unsized});
    Bytes pngCursor = kit::build_icon(
        {kit::png_image(pngkit::write_png(pngkit::sample_picture(pngkit::RGB, 8, 0, 40, 24, false)), 40, 24)}, 2);
    kit::IconFile lost;
    lost.type = 2;
    lost.images = {kit::pattern_image(32, 32, 8)};
    // Far behind the end of this small file, so the entry is readable but the image it points to
    // is not there.
    lost.offsets = {uint32_t(100000)};
    Bytes lostCursor = kit::build_icon(lost);
    // Keeps the 6-byte directory, the 16-byte entry and half of the 40-byte image header. A
    // cursor's depth has to come from that header, so the description must fail.
    Bytes cutCursor = kit::cut(cursor_with_hotspot(32, 8, 16), 6 + 16 + 20);
    const auto one_frame = [](const Bytes& icon, uint32_t width = 0, uint32_t height = 0, uint32_t bits = 0) {
        return kit::riff({kit::anih(1, 1, width, height, bits, 6), kit::frame_list({icon})});
    };
    struct Case {
        const char* what;
        // The row cut in the second frame keeps 12 bytes of file header, 44 of anih chunk, 12 of
        // list header, the first slot whole, then the second slot's 8-byte header and 30 bytes of
        // its data. It still succeeds, because the sizes come from the first frame and the count
        // from the header.
        Bytes file;
        u32 want;
        int32_t width, height;
        // Of header and sequence, the one read last sets the count: 24 bytes of sequence are 6
        // steps and replace the header's 4, but a header behind the sequence puts 4 back. With
        // neither, the count is 1.
        uint32_t bits, count;
        bool named;
    } cases[] = {
        {"header, sequence, frames",
         kit::riff({kit::anih(4, 4, 0, 0, 0, 6), kit::chunk("seq ", Bytes(24, 0)), kit::frame_list({first, second})}),
         RCOK, 32, 32, 4, 6, true},
        {"sequence before the header",
         kit::riff({kit::chunk("seq ", Bytes(24, 0)), kit::anih(4, 4, 0, 0, 0, 6), kit::frame_list({first, second})}),
         RCOK, 32, 32, 4, 4, true},
        {"header sizes stand when the entry says 0",
         kit::riff({kit::anih(1, 1, 300, 400, 24, 6), kit::frame_list({icon_with_entry(256, 32, 0)})}), RCOK, 300,
         400, 24, 1, true},
        // In a cursor entry the bit count is the hot spot's y: the depth
        // comes from the image, whatever the hot spot or the header says.
        {"cursor frame, hot spot y 16, 8 bits", one_frame(cursor_with_hotspot(32, 8, 16)), RCOK, 32, 32, 8, 1, true},
        {"cursor frame, hot spot y 32, 1 bit", one_frame(cursor_with_hotspot(32, 1, 32)), RCOK, 32, 32, 1, 1, true},
        {"cursor frame, hot spot y 4, 32 bits", one_frame(cursor_with_hotspot(16, 32, 4)), RCOK, 16, 16, 32, 1, true},
        {"cursor frame, hot spot y 0, 24 bits", one_frame(cursor_with_hotspot(16, 24, 0)), RCOK, 16, 16, 24, 1, true},
        {"cursor frame over a header of 24 bits and 64 x 64", one_frame(cursor_with_hotspot(32, 4, 19), 64, 64, 24),
         RCOK, 32, 32, 4, 1, true},
        {"PNG cursor frame", one_frame(pngCursor), RCOK, 40, 24, 24, 1, true},
        {"cursor frame whose image is past the end", one_frame(lostCursor), BADI, 0, 0, 0, 1, false},
        {"cursor frame cut in its image header", one_frame(cutCursor), BADI, 0, 0, 0, 1, false},
        {"entry sizes of 0 are 256", one_frame(bigFrame), RCOK, 256, 256, 1, 1, true},
        {"an icon frame's image header gives its sizes", one_frame(unsizedFrame), RCOK, 48, 48, 8, 1, true},
        {"cut in the second frame",
         kit::cut(kit::riff({kit::anih(2, 2, 0, 0, 0, 6), kit::frame_list({first, second})}),
                  12 + 44 + 12 + 8 + first.size() + 8 + 30),
         RCOK, 32, 32, 4, 2, true},
        {"first frame is not an icon", kit::riff({kit::anih(1, 1, 0, 0, 0, 6), kit::frame_list({badFrame})}), BADI,
         0, 0, 0, 1, false},
        {"flags do not matter", kit::riff({kit::anih(1, 1, 0, 0, 0, 6, 0), kit::frame_list({first})}), RCOK, 32, 32,
         4, 1, true},
        {"nothing after the file header", kit::riff({}), RCOK, 0, 0, 0, 1, true},
        {"not ACON", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, NSUP, 0, 0, 0, 1, false},
        {"fewer than 12 bytes", Bytes{'R', 'I', 'F', 'F', 4, 0, 0}, BADI, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        kit::Info have;
        u32 r = host.info(c.file, &have);
        EXPECT_EQ(r, c.want) << "have " << kit::fourcc(r) << ", want " << kit::fourcc(c.want);
        // The format id is filled in even when the description fails; the name goes only with
        // RCOK.
        EXPECT_EQ(kit::fourcc(have.formatId), "2ANI");
        EXPECT_EQ(have.width, c.width);
        EXPECT_EQ(have.height, c.height);
        EXPECT_EQ(have.bitsPerPixel, c.bits);
        EXPECT_EQ(have.imageCount, c.count);
        EXPECT_EQ(have.hasName, c.named);
        if (c.named) {
            EXPECT_EQ(have.name, "Windows Animated Cursor");
        }
        EXPECT_EQ(host.calls.allocs, 0) << "describing decodes nothing";

        // The describe path's summary reads the file the same way.
        formats::Description d;
        // The same bytes again, this time straight through the format code without a host. Both
        // paths must agree on success, and the numbers are compared only where there is a summary
        // to compare.
        formats::MemorySource stream(c.file.data(), c.file.size());
        const formats::Result summary = formats::describe(&stream, &d, formats::Depth::SUMMARY);
        EXPECT_HAVE_WANT(summary.ok(), c.want == RCOK);
        if (summary.ok()) {
            EXPECT_HAVE_WANT(d.summary.width, c.width);
            EXPECT_HAVE_WANT(d.summary.height, c.height);
            EXPECT_HAVE_WANT(d.summary.bitsPerPixel, c.bits);
            EXPECT_HAVE_WANT(d.summary.imageCount, c.count);
        }
    }
}

}  // namespace
