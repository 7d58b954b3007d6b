// Shrinking an image for a thumbnail.
#pragma once

#include <cstdint>

#include "tools/tamb/writing/picture.h"

namespace tamb {

// The image scaled down, keeping its proportions, so that neither edge is
// larger than `size` (at least one pixel each way); each pixel averages
// the source area it covers, colours weighted by their alpha so that
// transparent pixels lend no colour. An image that fits is copied as is.
// The edges fit_within gives, without making the picture.
void fitted_size(uint32_t width, uint32_t height, uint32_t size, uint32_t* outWidth, uint32_t* outHeight);

Picture fit_within(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t size);

}  // namespace tamb
