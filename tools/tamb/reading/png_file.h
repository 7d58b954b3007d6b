// A whole PNG file under an icon's name (sites serve favicon.ico so): the
// exports refuse it, but info, extract and thumbnail show it as the image it
// is, decoded by the project's own PNG decoder.
#pragma once

#include <string>

#include "formats/formats.h"
#include "tools/tamb/reading/input.h"
#include "tools/tamb/writing/picture.h"

namespace tamb {

// Whether the bytes are a PNG file rather than an icon, cursor or RIFF.
bool is_png_file(const Bytes& bytes);

struct PngFacts {
    uint32_t width = 0, height = 0, bitsPerPixel = 0;
};
// Its header; false with the words of the fault.
bool png_facts(const Bytes& bytes, PngFacts* facts, std::string* error);
// Its pixels within the size limits every image has, charged to the
// input's budget; false with the words.
bool decode_png_file(const Bytes& bytes, formats::Budget* budget, Picture* picture, std::string* error);

}  // namespace tamb
