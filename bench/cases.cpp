#include "bench/cases.h"

#include <stdexcept>

#include "tests/kit/png_oracle.h"

namespace bench {

uint64_t Case::pixels() const {
    uint64_t n = 0;
    for (const Page& p : pages) n += uint64_t(p.width) * p.height;
    return n;
}

namespace {

Page page_of(const kit::Image& im) {
    return Page{uint32_t(im.width), uint32_t(im.rows), kit::expected_pixels(im)};
}

Case single(int size, int bits, Kind kind) {
    kit::Image im = kit::pattern_image(size, size, uint16_t(bits), uint32_t(size * 100 + bits));
    Case c;
    bool cursor = kind == Kind::Cursor;
    c.id = std::string(cursor ? "cur_" : "ico_") + std::to_string(size) + "x" + std::to_string(size) + "_" +
           std::to_string(bits);
    c.label = std::string(cursor ? "cursor " : "") + std::to_string(size) + "×" + std::to_string(size) + ", " +
              std::to_string(bits) + "-bit";
    c.kind = kind;
    c.bits = bits;
    c.bytes = kit::build_icon({im}, cursor ? 2 : 1);
    c.pages.push_back(page_of(im));
    return c;
}

// Every image, or (wanted not 0) only the one of that edge.
Case multi_size(int wanted) {
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    std::vector<kit::Image> images;
    Case c;
    for (int s : sizes) {
        images.push_back(kit::pattern_image(s, s, 32, uint32_t(7000 + s)));
        if (wanted == 0 || wanted == s) c.pages.push_back(page_of(images.back()));
    }
    if (wanted == 0) {
        c.id = "ico_7sizes_32";
        c.label = "7 sizes (16…256), 32-bit";
    } else {
        const std::string edge = std::to_string(wanted);
        c.id = "ico_7sizes_32_want" + edge;
        c.label = "7 sizes, 32-bit, " + edge + "×" + edge + " asked for";
        c.preferredSize = uint32_t(wanted);
    }
    c.kind = Kind::Icon;
    c.bits = 32;
    c.images = int(images.size());
    c.bytes = kit::build_icon(images);
    return c;
}

Case animated() {
    const uint32_t frames = 60, steps = 120;
    std::vector<kit::Bytes> icons;
    std::vector<Page> framePages;
    for (uint32_t f = 0; f < frames; ++f) {
        kit::Image im = kit::pattern_image(32, 32, 32, 9000 + f);
        icons.push_back(kit::build_icon({im}, 2));
        framePages.push_back(page_of(im));
    }
    // Forward, then backward: every frame shown twice.
    std::vector<uint32_t> sequence;
    for (uint32_t s = 0; s < steps; ++s) sequence.push_back(s < frames ? s : steps - 1 - s);
    Case c;
    c.id = "ani_60x32x32_32";
    c.label = "ani 60 frames 32×32, 120 steps";
    c.kind = Kind::Animated;
    c.bits = 32;
    c.images = int(frames);
    c.bytes = kit::riff({kit::anih(frames, steps, 32, 32, 32, 6, 3), kit::chunk("seq ", kit::u32s(sequence)),
                         kit::frame_list(icons)});
    for (uint32_t f : sequence) c.pages.push_back(framePages[f]);
    return c;
}

// A PNG stream written by libpng, and the page libpng reads from it.
struct PngImage {
    kit::Bytes stream;
    Page page;
};

PngImage png_of(uint32_t size) {
    pngkit::Picture picture = pngkit::sample_picture(pngkit::RGBA, 8, 0, size, size, false, 11);
    PngImage png{pngkit::write_png(picture), Page{size, size, {}}};
    std::string error;
    if (png.stream.empty() || !pngkit::libpng_decode(png.stream, &png.page.expected, &error))
        throw std::runtime_error("libpng cannot make the PNG case: " + error);
    return png;
}

// An icon whose one image is a PNG stream (as the large images of recent
// icons are), written by libpng; the expected pixels are libpng's reading.
Case png_icon(uint32_t size) {
    PngImage png = png_of(size);
    Case c;
    c.id = "ico_" + std::to_string(size) + "x" + std::to_string(size) + "_png";
    c.label = std::to_string(size) + "×" + std::to_string(size) + ", PNG (RGBA, 8-bit)";
    c.kind = Kind::Icon;
    c.bits = 32;
    c.bytes = kit::build_icon({kit::png_image(png.stream, int32_t(size), int32_t(size))});
    c.pages.push_back(std::move(png.page));
    return c;
}

// An icon of seven sizes whose largest image is a PNG stream, as icons made
// for recent systems are, asked for at 256 pixels: what a viewer showing a
// file at its best size loads.
Case multi_size_png_want256() {
    PngImage png = png_of(256);
    std::vector<kit::Image> images;
    for (int s : {16, 24, 32, 48, 64, 128}) images.push_back(kit::pattern_image(s, s, 32, uint32_t(7000 + s)));
    images.push_back(kit::png_image(png.stream, 256, 256));
    Case c;
    c.id = "ico_7sizes_png_want256";
    c.label = "7 sizes, 256×256 PNG asked for";
    c.kind = Kind::Icon;
    c.bits = 32;
    c.images = int(images.size());
    c.preferredSize = 256;
    c.bytes = kit::build_icon(images);
    c.pages.push_back(std::move(png.page));
    return c;
}

}  // namespace

std::vector<Case> make_cases() {
    std::vector<Case> cases;
    for (int size : {16, 32, 48, 256})
        for (int bits : {1, 4, 8, 16, 24, 32}) cases.push_back(single(size, bits, Kind::Icon));
    cases.push_back(png_icon(256));
    cases.push_back(single(32, 32, Kind::Cursor));
    for (int wanted : {0, 256, 16}) cases.push_back(multi_size(wanted));
    cases.push_back(multi_size_png_want256());
    cases.push_back(animated());
    return cases;
}

}  // namespace bench
