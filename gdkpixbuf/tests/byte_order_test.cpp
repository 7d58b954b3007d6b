// The pass into GdkPixbuf's byte order: the vector path where the machine
// has it gives what the portable loop gives, at every length around its
// eight-pixel steps (the tail is where such code goes wrong).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gdkpixbuf/pixbuf_sink.h"

TEST(GdkByteOrder, EveryPathSwapsRedAndBlueOnly) {
    for (size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 63, 1000}) {
        std::vector<u32> words(n);
        for (size_t i = 0; i < n; ++i) words[i] = 0x01020304u * static_cast<u32>(i + 1) ^ 0xA5C3E1F0u;
        std::vector<u32> fast = words, portable = words;
        gdkloader::bgra_to_rgba(fast.data(), n);
        gdkloader::bgra_to_rgba_portable(portable.data(), n);
        ASSERT_EQ(fast, portable) << n << " pixels";
        for (size_t i = 0; i < n; ++i) {
            const u32 w = words[i], r = portable[i];
            ASSERT_EQ(r & 0xFF00FF00u, w & 0xFF00FF00u);   // green and alpha stay
            ASSERT_EQ(r & 0xFFu, (w >> 16) & 0xFFu);       // red comes first in memory
            ASSERT_EQ((r >> 16) & 0xFFu, w & 0xFFu);       // blue third
        }
    }
}
