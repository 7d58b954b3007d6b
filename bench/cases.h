// The files every benchmark decodes: made once by the test kit's builder,
// with the pixels a correct decoder gives for each output page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/builder.h"

namespace bench {

enum class Kind { Icon, Cursor, Animated };

struct Page {
    uint32_t width;
    uint32_t height;
    std::vector<uint32_t> expected;  // BGRA words, top row first
};

struct Case {
    std::string id;     // part of the benchmark names: ico_256x256_32
    std::string label;  // first column of the table
    Kind kind;
    int bits;        // colour depth of the images
    int images = 1;  // in the icon file (frames for an animated cursor)
    kit::Bytes bytes;
    // The load asks for the one image nearest this edge (all bits set: every image).
    uint32_t preferredSize = 0xFFFFFFFFu;
    std::vector<Page> pages;  // what a load hands over, in list order
    uint64_t pixels() const;
};

// 16, 32, 48 and 256 pixels square at 1, 4, 8, 16, 24 and 32 bits; a
// 256 x 256 PNG image; a 32 x 32 cursor; an icon of seven sizes, loaded whole and with the largest
// and the smallest image asked for, and with a 256 x 256 PNG image asked
// for; an animated cursor of 60 frames of
// 32 x 32 shown in a sequence of 120 steps.
std::vector<Case> make_cases();

}  // namespace bench
