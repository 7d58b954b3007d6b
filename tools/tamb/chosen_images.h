// The images a command chooses, decoded in-process by the format readers
// linked into the program, each on its own: a broken image fails alone and
// the others still come out.
#pragma once

#include <functional>
#include <vector>

#include "formats/decode.h"
#include "tools/tamb/input.h"
#include "tools/tamb/scale.h"

namespace tamb {

struct ChosenImage {
    formats::ImageChoice choice;  // choice.result: how it went
    Picture picture;              // empty unless it succeeded
};

// Decodes every choice (frame -1 for an icon or cursor file), under one
// budget for the whole call. progress(total, current) hears of each choice
// (1-based) before it is decoded. After Ctrl-C the images left get no
// memory and fail at once.
void decode_images(const Bytes& bytes, std::vector<ChosenImage>* images,
                   const std::function<void(uint32_t total, int32_t current)>& progress = nullptr);

}  // namespace tamb
