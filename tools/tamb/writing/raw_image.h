// An image of an icon or cursor as it is stored, as a file of its own: a
// PNG stream as the .png file it is, a bitmap as a .bmp file (the file
// header it lacks, and a height that counts the colour rows alone).
#pragma once

#include <cstdint>
#include <string>

#include "formats/describe.h"
#include "tools/tamb/reading/input.h"

namespace tamb {

// start: where the entry's offset counts from (0, or an animated cursor's
// frame's icon). False with the words when the stored bytes are not whole.
bool raw_image_file(const Bytes& bytes, uint64_t start, const formats::ImageDescription& e, Bytes* file,
                    std::string* extension, std::string* error);

}  // namespace tamb
