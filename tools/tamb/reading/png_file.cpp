/*
 * Recognises a whole PNG file, reads its header facts and decodes its pixels by wrapping the bytes
 * in a formats::MemorySource and handing that to the formats library. Both readers turn a failed
 * Result into text through words_of and return false with it; on success they leave the error
 * string untouched.
 */
#include "tools/tamb/reading/png_file.h"

#include "tools/tamb/reading/chosen_images.h"

namespace tamb {

bool is_png_file(const Bytes& bytes) { return formats::is_png(bytes.data(), bytes.size()); }

namespace {

// The decoder's fault in the words of every other failure.
std::string words_of(const formats::Result& r) {
    char text[formats::RESULT_TEXT_SIZE];
    formats::result_text(r, text, sizeof text);
    return text;
}

}  // namespace

bool png_facts(const Bytes& bytes, PngFacts* facts, std::string* error) {
    formats::MemorySource source(bytes.data(), bytes.size());
    formats::ImageDescription e;
    const formats::Result r = formats::describe_png(&source, &e);
    if (!r.ok()) {
        *error = words_of(r);
        return false;
    }
    facts->width = static_cast<uint32_t>(e.width);
    facts->height = static_cast<uint32_t>(e.rows);
    facts->bitsPerPixel = e.bitsPerPixel;
    return true;
}

bool decode_png_file(const Bytes& bytes, formats::Budget* budget, Picture* picture, std::string* error) {
    formats::MemorySource source(bytes.data(), bytes.size());
    // The sink asks this callback where pixels go; it answers the caller's picture whatever the
    // argument.
    PictureSink sink([&](uint32_t) { return picture; });
    sink.next_choice(0);
    const formats::Result r = formats::decode_png(&source, &sink, budget);
    // A failed decode resets the picture, so the caller never sees partly filled pixels.
    if (!r.ok()) {
        *picture = Picture();
        *error = words_of(r);
        return false;
    }
    return true;
}

}  // namespace tamb
