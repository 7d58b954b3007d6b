#include "tools/tamb/reading/png_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>

#include "formats/limits.h"

#include "tools/tamb/writing/png_writer.h"

namespace tamb {

namespace {

// The stream libpng reads from, and the reason it gave up.
struct Reading {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
    std::string error;
};

void read_bytes(png_structp png, png_bytep out, size_t size) {
    Reading* r = static_cast<Reading*>(png_get_io_ptr(png));
    if (size > r->bytes->size() - r->at) png_error(png, "the PNG file ends early");
    std::memcpy(out, r->bytes->data() + r->at, size);
    r->at += size;
}

void on_error(png_structp png, png_const_charp words) {
    static_cast<Reading*>(png_get_error_ptr(png))->error = words;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// The edges the file's header gives (it is the first chunk of every PNG
// file), read before libpng is asked for anything.
bool header_size(const std::vector<uint8_t>& bytes, uint32_t* width, uint32_t* height) {
    if (bytes.size() < 8 + 8 + 8 || std::memcmp(&bytes[12], "IHDR", 4) != 0) return false;
    auto be = [&](size_t at) { return uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]; };
    *width = be(16);
    *height = be(20);
    return true;
}

// Everything libpng is asked, apart from read_png's locals (which its
// longjmp on an error would leave undefined). Whatever owns memory is the
// caller's: the longjmp runs no destructor here.
void read_all(png_structp png, png_infop info, Picture* picture, std::vector<png_bytep>* rows) {
    // libpng's own limits, the same: it refuses what the header check let
    // by (a header that is not first) and keeps each chunk it holds small.
    png_set_user_limits(png, limits::MAX_IMAGE_EDGE, limits::MAX_IMAGE_EDGE);
    png_set_chunk_malloc_max(png, MAX_PNG_CHUNK_BYTES);
    png_set_chunk_cache_max(png, MAX_PNG_CHUNKS);
    png_set_read_fn(png, png_get_error_ptr(png), read_bytes);  // the error pointer is the Reading
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (uint64_t(width) * height > limits::MAX_IMAGE_PIXELS) png_error(png, "the PNG image has too many pixels");
    // Any colour type and depth to 8-bit BGRA, transparency as alpha. The
    // samples as stored, as the project's own PNG decoder (thumbnail, and
    // every PNG stream inside an icon) and browsers show them: the high
    // byte of a 16-bit sample, and no gamma or colour profile applied, so
    // a picture reads the same whichever command it goes through.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    picture->width = width;
    picture->height = height;
    picture->bgra.assign(size_t(width) * height * 4, 0);
    rows->resize(height);
    for (uint32_t y = 0; y < height; ++y) (*rows)[y] = &picture->bgra[size_t(y) * width * 4];
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
}

}  // namespace

bool read_png(const std::vector<uint8_t>& bytes, Picture* picture, std::string* error) {
    // The size is checked before libpng makes room for any row: a file of a
    // few bytes can claim any size.
    uint32_t width = 0, height = 0;
    if (header_size(bytes, &width, &height) &&
        (width > limits::MAX_IMAGE_EDGE || height > limits::MAX_IMAGE_EDGE ||
         uint64_t(width) * height > limits::MAX_IMAGE_PIXELS)) {
        *error = "the PNG image is " + std::to_string(width) + "x" + std::to_string(height) + ", " +
                 (width > limits::MAX_IMAGE_EDGE || height > limits::MAX_IMAGE_EDGE
                      ? "wider or taller than " + std::to_string(limits::MAX_IMAGE_EDGE) + " pixels"
                      : "more than " + std::to_string(limits::MAX_IMAGE_PIXELS) + " pixels (4096x4096)");
        return false;
    }
    Reading r;
    r.bytes = &bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_error, on_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = "out of memory";
        return false;
    }
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = r.error.empty() ? "the PNG file cannot be read" : r.error;
        return false;
    }
    read_all(png, info, picture, &rows);
    png_destroy_read_struct(&png, &info, nullptr);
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
    std::fclose(f);
    if (ok) out->assign(data, data + size);
    std::free(data);
    return ok;
}

}  // namespace tamb
