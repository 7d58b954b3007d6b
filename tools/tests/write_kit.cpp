/*
 * Makes the test pictures as BGRA buffers, wraps them as PNG files, and turns a finished icon,
 * cursor or animation back into plain records. The pixel makers depend on their arguments alone,
 * so a test can build a picture again and compare it with what a command wrote. Reading back goes
 * through the library's description, so these records show what the library sees in a file, not
 * its raw bytes.
 */
#include "tools/tests/write_kit.h"

#include <cstring>

#include "formats/describe.h"
#include "tests/kit/png_oracle.h"

namespace clitest {

Pixels sample_pixels(uint32_t width, uint32_t height, uint32_t seed, bool partialAlpha) {
    Pixels p{width, height, Bytes(size_t(width) * height * 4)};
    // The added 1 gives seed 0 a nonzero start value.
    pngkit::Random r{seed * 2654435761u + 1};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* d = &p.bgra[(size_t(y) * width + x) * 4];
            d[0] = uint8_t(x * 255 / width);
            d[1] = uint8_t(y * 255 / height);
            d[2] = uint8_t(r.next());
            // A clear border, a soft ring, an opaque middle.
            const bool edge = x == 0 || y == 0 || x + 1 == width || y + 1 == height;
            // The border wins over the ring, and the ring is only the second row and column. Seed
            // 3 gives it alpha 67; from seed 192 on the sum wraps past 255.
            d[3] = edge ? 0 : partialAlpha && (x == 1 || y == 1) ? uint8_t(64 + seed) : 255;
        }
    return p;
}

Pixels palette_pixels(uint32_t width, uint32_t height, uint32_t colours) {
    Pixels p{width, height, Bytes(size_t(width) * height * 4)};
    for (uint32_t i = 0; i < width * height; ++i) {
        uint8_t* d = &p.bgra[size_t(i) * 4];
        const uint32_t c = i % colours;
        // Pixels 4, 9, 14 and so on are clear. With 5 colours these are exactly the pixels of
        // colour 4, so only four opaque colours appear.
        const bool clear = i % 5 == 4;
        // Blue wraps from c = 7 on (287 becomes 31), but green steps by an odd 13 and so stays
        // distinct for c below 256.
        d[0] = clear ? 0 : uint8_t(c * 40 + 7);
        d[1] = clear ? 0 : uint8_t(c * 13 + 1);
        d[2] = clear ? 0 : uint8_t(200 - c);
        d[3] = clear ? 0 : 255;
    }
    return p;
}

Bytes png_of(const Pixels& p) {
    pngkit::Picture pic;
    pic.width = p.width;
    pic.height = p.height;
    pic.colourType = pngkit::RGBA;
    pic.bitDepth = 8;
    pic.rows = rgba_of(p.bgra);
    return pngkit::write_png(pic);
}

Written describe_file(const Bytes& file) {
    Written w;
    formats::MemorySource source(file.data(), file.size());
    formats::Description d;
    if (!formats::describe(&source, &d).ok()) return w;
    auto take = [&](const formats::ImageDescription& e) {
        w.images.push_back({uint32_t(e.width), uint32_t(e.rows), e.bitsPerPixel, e.png, e.hotspotX, e.hotspotY});
    };
    if (d.format == formats::Format::ANIMATED_CURSOR) {
        w.format = "ANI";
        for (u32 i = 0; i < d.frameImages.count; ++i) take(d.frameImages.data[i]);
        for (u32 i = 0; i < d.steps.count; ++i) w.steps.push_back({d.steps.data[i].frame, d.steps.data[i].delayMs});
        w.sequenced = d.sequenced;
        // The stored text may fill its field without a terminating zero, so the length stops at
        // the count.
        w.title.assign(d.title.data, strnlen(d.title.data, d.title.count));
        w.author.assign(d.author.data, strnlen(d.author.data, d.author.count));
    } else {
        w.format = d.format == formats::Format::CURSOR ? "CUR" : "ICO";
        for (u32 i = 0; i < d.images.count; ++i) take(d.images.data[i]);
    }
    return w;
}

}  // namespace clitest
