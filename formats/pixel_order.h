// The passes behind formats::convert_pixels: a portable one, and one with
// AVX2 for the byte swap where the processor has it. Declared here for the
// tests that hold the fast path to the portable one.
#pragma once

#include "platform/types.h"

namespace formats {

enum class PixelOrder : u8;

// What convert_pixels does, without the vector path.
void convert_pixels_portable(u32* pixels, usize count, PixelOrder order);

}  // namespace formats
