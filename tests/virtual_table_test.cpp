// The pixel-memory stand-in's table of live blocks under many blocks at
// once: it grows past its first sizes, and releases in any order leave
// every other block found with its own size (deletion moves entries back
// in their probe runs; one moved wrongly is lost or found twice).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/linux/accounting.h"
#include "platform/platform.h"

namespace {

TEST(VirtualTableTest, ManyBlocksReleasedInAnyOrderStayFoundUntilReleased) {
    const plat::VirtualStats s0 = plat::virtual_stats();
    struct Block {
        void* p;
        usize size;
    };
    std::vector<Block> blocks;
    // 3000 live at once: the table grows several times.
    for (usize i = 0; i < 3000; ++i) {
        const usize size = 1 + i % 97;
        void* p = plat::VirtualAlloc(nullptr, size, plat::MEM_COMMIT | plat::MEM_RESERVE, plat::PAGE_READWRITE);
        ASSERT_NE(p, nullptr);
        blocks.push_back({p, size});
    }
    std::mt19937 random(7);
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (usize i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(plat::virtual_block_size(blocks[i].p), blocks[i].size) << "block " << i;
        ASSERT_EQ(plat::VirtualFree(blocks[i].p, 0, plat::MEM_RELEASE), 1) << "block " << i;
        // Every 100 releases, everything still live is found with its size.
        if (i % 100 != 0) continue;
        for (usize j = i + 1; j < blocks.size(); ++j)
            ASSERT_EQ(plat::virtual_block_size(blocks[j].p), blocks[j].size) << "after " << i << ": block " << j;
    }
    const plat::VirtualStats s1 = plat::virtual_stats();
    EXPECT_EQ(s1.blocksLive, s0.blocksLive);
    EXPECT_EQ(s1.bytesLive, s0.bytesLive);
    EXPECT_EQ(s1.allocations - s0.allocations, 3000u);
    EXPECT_EQ(s1.releases - s0.releases, 3000u);
    EXPECT_EQ(s1.badFrees, s0.badFrees);
}

}  // namespace
