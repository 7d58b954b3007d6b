/*
 * Converts between PNG bytes and pictures in memory by way of libpng. read_png takes the
 * simplified API's two steps, header and then pixels, and checks the size in between. png_bytes
 * goes the other way by giving write_png a memory stream in place of a file.
 */
#include "tools/tamb/png_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <png.h>

#include "tools/tamb/png_writer.h"

namespace tamb {

bool read_png(const std::vector<uint8_t>& bytes, Picture* picture, std::string* error) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        *error = image.message;
        png_image_free(&image);
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        *error = "the PNG image is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                 ", larger than 16384 pixels";
        png_image_free(&image);
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE is used, which derives the buffer size from it: four bytes
    // per pixel here.
    image.format = PNG_FORMAT_BGRA;
    picture->width = image.width;
    picture->height = image.height;
    picture->bgra.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture->bgra.data(), 0, nullptr)) {
        *error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool png_bytes(const Picture& picture, std::vector<uint8_t>* out, std::string* error) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    if (f == nullptr) {
        *error = "out of memory";
        return false;
    }
    const bool ok = write_png(f, picture.bgra.data(), picture.width, picture.height, error);
    // The stream sets data and size reliably only on a flush or close, so it is closed before they
    // are read.
    std::fclose(f);
    if (ok) out->assign(data, data + size);
    std::free(data);
    return ok;
}

}  // namespace tamb
