#include "tools/tamb/png_writer.h"

#include <climits>
#include <cstring>
#include <png.h>

namespace tamb {

bool write_png(std::FILE* file, const uint8_t* bgra, uint32_t width, uint32_t height, std::string* error) {
    if (width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX ||
        uint64_t(width) * 4 > INT_MAX) {
        *error = "the image is too large for a PNG file";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    // 8-bit sRGB samples are stored as given: no premultiplication, no
    // gamma step, only the byte order changed to RGBA.
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_stdio(&image, file, 0, bgra, static_cast<png_int_32>(width * 4), nullptr)) {
        *error = image.message[0] != 0 ? image.message : "the PNG library failed";
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace tamb
