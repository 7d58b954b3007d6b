// A decoded image as the commands keep it.
#pragma once

#include <cstdint>
#include <vector>

namespace tamb {

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;  // B, G, R, A, top row first
};

}  // namespace tamb
