#include "tools/tamb/writing/png_writer.h"

#include <climits>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace tamb {
namespace {

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string message;
    ~Writer() { png_destroy_write_struct(&png, &info); }
};

void on_error(png_structp png, png_const_charp text) {
    static_cast<Writer*>(png_get_error_ptr(png))->message = text;
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

}  // namespace

bool write_png(std::FILE* file, const uint8_t* bgra, uint32_t width, uint32_t height, std::string* error) {
    if (width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX ||
        uint64_t(width) * 4 > INT_MAX) {
        *error = "the image is too large for a PNG file";
        return false;
    }
    Writer w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, on_error, on_warning);
    if (w.png == nullptr || (w.info = png_create_info_struct(w.png)) == nullptr) {
        *error = "the PNG library cannot start";
        return false;
    }
    if (setjmp(png_jmpbuf(w.png))) {
        *error = w.message.empty() ? "the PNG library failed" : w.message;
        return false;
    }
    png_init_io(w.png, file);
    // Level 3 without row filters: on icons (flat areas, sharp edges,
    // masks) the files are as small as libpng's defaults make them, for a
    // quarter of the work; the row filter heuristics cost the most.
    png_set_compression_level(w.png, 3);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(w.png, w.info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    // 8-bit samples stored as the page holds them: no premultiplication,
    // no gamma step, only the byte order changed to RGBA.
    png_set_bgr(w.png);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(w.png, const_cast<png_bytep>(bgra + size_t(y) * width * 4));
    png_write_end(w.png, w.info);
    return true;
}

}  // namespace tamb
