// Test helpers shared by the suites.
#pragma once

#include <gtest/gtest.h>

#include "platform/linux/accounting.h"

// Compares and, on a mismatch, says what the value was and what it should be.
#define EXPECT_HAVE_WANT(have, want)                                                                \
    do {                                                                                            \
        const auto have_ = (have);                                                                  \
        const auto want_ = (want);                                                                  \
        if (!(have_ == want_))                                                                      \
            ADD_FAILURE() << #have ": have " << ::testing::PrintToString(have_) << ", want "        \
                          << ::testing::PrintToString(want_);                                       \
    } while (0)

namespace kit {

// Every test of a suite built on this ends with the pixel blocks it found:
// nothing leaked, nothing released twice.
class PixelAccountingTest : public ::testing::Test {
protected:
    void SetUp() override { before_ = plat::virtual_stats(); }
    void TearDown() override {
        release();
        plat::VirtualStats after = plat::virtual_stats();
        EXPECT_EQ(after.blocksLive, before_.blocksLive) << "pixel blocks leaked";
        EXPECT_EQ(after.badFrees, before_.badFrees) << "pixel blocks freed twice";
    }
    // What the test still holds, released before the count.
    virtual void release() {}

private:
    plat::VirtualStats before_;
};

}  // namespace kit
