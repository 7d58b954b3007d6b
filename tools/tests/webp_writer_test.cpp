// The WebP writer's work and memory follow the frames' own pixels: one
// large frame among many small steps once gave every step a canvas of the
// large frame's size (2 GB for a file of 10 KB).
#include <gtest/gtest.h>

#include <vector>

#include "tools/tamb/writing/webp_writer.h"
#include "tools/tests/image_readers.h"

namespace {

TEST(WebpWriter, WorkFollowsTheFramesOwnPixels) {
    const uint32_t big = 512;
    std::vector<uint8_t> large(size_t(big) * big * 4, 0x40), dotA = {1, 2, 3, 255}, dotB = {4, 5, 6, 255};
    std::vector<tamb::Frame> frames;
    frames.push_back({large.data(), big, big, 50});
    for (int i = 0; i < 2045; ++i) frames.push_back({i % 2 == 0 ? dotA.data() : dotB.data(), 1, 1, 16});
    // Identical neighbours are one frame of the summed delay.
    frames.push_back({dotA.data(), 1, 1, 16});

    tamb::WebpFile out;
    std::string error;
    ASSERT_TRUE(tamb::encode_webp(frames, [] { return false; }, &out, &error)) << error;
    EXPECT_EQ(out.width, big);
    EXPECT_EQ(out.height, big);
    EXPECT_EQ(out.durations.size(), 2046u);
    EXPECT_EQ(out.durations.back(), 32);
    EXPECT_EQ(out.pixelsEncoded, uint64_t(big) * big + 2045) << "a canvas per step would be 2046 x 512 x 512";
}

}  // namespace
