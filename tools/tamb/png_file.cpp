/*
 * Reads a PNG file held in memory to one of two depths: png_facts stops at the header, while
 * decode_png_file goes on to the pixels. Both begin with header_of, which checks the header and
 * puts a decoder fault into words. The decoder needs that parsed header, so the check has to come
 * first.
 */
#include "tools/tamb/png_file.h"

#include "formats/ico/png_reason.h"
#include "formats/limits.h"
#include "formats/png/png.h"
#include "formats/reason.h"

namespace tamb {

bool is_png_file(const Bytes& bytes) { return png::has_signature(bytes.data(), bytes.size()); }

namespace {

// The decoder's fault in the words of every other failure.
std::string words_of(png::Error e) {
    char text[formats::RESULT_TEXT_SIZE];
    formats::result_text(ico::png_result(e), text, sizeof text);
    return text;
}

bool header_of(const Bytes& bytes, png::Header* h, std::string* error) {
    const png::Error e = png::check_header(bytes.data(), bytes.size(), h);
    if (e != png::OK) {
        *error = words_of(e);
        return false;
    }
    return true;
}

}  // namespace

bool png_facts(const Bytes& bytes, PngFacts* facts, std::string* error) {
    png::Header h;
    if (!header_of(bytes, &h, error)) return false;
    facts->width = h.width;
    facts->height = h.height;
    facts->bitsPerPixel = h.bitsPerPixel();
    return true;
}

bool decode_png_file(const Bytes& bytes, Picture* picture, std::string* error) {
    png::Header h;
    if (!header_of(bytes, &h, error)) return false;
    // Checked before the pixels are allocated, so the header's numbers cannot ask for an oversized
    // buffer. The product is taken in 64 bits, and a working size of 0 is refused as too large
    // too.
    if (h.width > limits::MAX_IMAGE_EDGE || h.height > limits::MAX_IMAGE_EDGE ||
        uint64_t(h.width) * h.height > limits::MAX_IMAGE_PIXELS || png::working_size(h) == 0) {
        *error = formats::reason_words(formats::Reason::TOO_LARGE);
        return false;
    }
    picture->width = h.width;
    picture->height = h.height;
    picture->bgra.assign(size_t(h.width) * h.height * 4, 0);
    // As much work as a load may take, so that a hostile stream stays bounded.
    png::Work work = {limits::MAX_LOAD_BYTES * 4, 0};
    const png::Error e = png::decode(bytes.data(), bytes.size(), h, reinterpret_cast<u32*>(picture->bgra.data()), &work);
    // A failed decode empties the picture, so half-written pixels are not left behind.
    if (e != png::OK) {
        *picture = Picture();
        *error = words_of(e);
        return false;
    }
    return true;
}

}  // namespace tamb
