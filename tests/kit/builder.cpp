/*
 * Builds icon, cursor and animated cursor files in memory from plain descriptions, and works out
 * the pixels a decoder should produce from them. An Image is encoded by image_data, build_icon
 * puts a directory before the encoded images, and frame_list and riff wrap whole icons as
 * animation frames. expected_pixels reads the same Image without going through the bytes. Optional
 * fields replace single derived values, so a test can write a file that contradicts itself while
 * the rest stays consistent.
 */
#include "tests/kit/builder.h"

#include <cstring>
#include <stdexcept>

namespace kit {
namespace {

// Writes the low byte first and drops everything above 16 bits: 0x1234 becomes 34 12.
void put16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Rounds a row up to whole 32-bit units: 33 pixels of 4 bits are 132 bits, which take 5 units or
// 20 bytes.
size_t row_bytes(uint64_t bits, uint64_t width) { return size_t(((bits * width + 31) / 32) * 4); }

// Scrambles a number into a repeatable pseudo-random one. Each step can be undone, so different
// inputs never give the same result; 0 stays 0.
uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

// Scales 0..31 to 0..255, rounding down: 31 gives 255 and 16 gives 131.
uint8_t expand5(uint32_t v) { return uint8_t(v * 255 / 31); }

}  // namespace

Image pattern_image(int32_t width, int32_t rows, uint16_t bitCount, uint32_t seed) {
    Image im;
    im.width = width;
    im.rows = rows;
    im.bitCount = bitCount;
    if (bitCount <= 8) {
        uint32_t entries = 1u << bitCount;
        // The reserved byte is set on purpose: the decoder must ignore it.
        for (uint32_t i = 0; i < entries; ++i) im.palette.push_back(mix(seed * 977 + i) | 0x5A000000u);
    }
    // Negative sizes count as no pixels, so such an image has header fields but no data.
    size_t n = size_t(width > 0 ? width : 0) * size_t(rows > 0 ? rows : 0);
    for (size_t i = 0; i < n; ++i) {
        uint32_t r = mix(seed * 7919 + uint32_t(i));
        uint32_t v;
        switch (bitCount) {
            case 1: case 4: case 8: v = r & ((1u << bitCount) - 1); break;
            case 16: v = r & 0xFFFF; break;
            case 24: v = r & 0xFFFFFF; break;
            default: v = r; break;
        }
        im.values.push_back(v);
        // Bit 27 lies above the bits kept for depths up to 24, so there the mask does not follow
        // from the pixel value.
        im.transparent.push_back((r >> 27) & 1);
    }
    return im;
}

// The size and depth given here reach only the directory entry, as image_data returns the raw
// stream unchanged. There are no pixel values, so expected_pixels must not be called on the
// result.
Image png_image(const Bytes& pngFile, int32_t width, int32_t rows) {
    Image im;
    im.width = width;
    im.rows = rows;
    im.bitCount = 32;
    im.raw = pngFile;
    return im;
}

Bytes image_data(const Image& im) {
    if (im.raw) return im.keepBytes && *im.keepBytes < im.raw->size() ? cut(*im.raw, *im.keepBytes) : *im.raw;
    Bytes b;
    put32(b, im.biSize);
    put32(b, uint32_t(im.biWidth.value_or(im.width)));
    // The height in the header counts colour rows and mask rows together, so 32 rows are written
    // as 64. Overriding it does not change how many rows follow.
    put32(b, uint32_t(im.biHeight.value_or(2 * im.rows)));
    put16(b, 1);
    put16(b, im.bitCount);
    put32(b, im.biCompression);
    put32(b, 0);  // biSizeImage
    put32(b, 0);
    put32(b, 0);
    put32(b, im.biClrUsed);
    put32(b, 0);
    // A later header version: the rest of its fields (masks, colour space)
    // as bytes that would show as garbage if taken for pixels.
    for (uint32_t i = 40; i < im.biSize; ++i) b.push_back(uint8_t(0xC0 | (i & 0x3F)));
    for (uint32_t c : im.palette) put32(b, c);

    const size_t w = size_t(im.width > 0 ? im.width : 0);
    const size_t rows = size_t(im.rows > 0 ? im.rows : 0);
    const size_t colourRow = row_bytes(im.bitCount, w);
    const size_t maskRow = row_bytes(1, w);
    // Stored bottom-up: the first stored row is the image's last.
    for (size_t sr = 0; sr < rows; ++sr) {
        size_t y = rows - 1 - sr;
        Bytes row(colourRow, 0);
        for (size_t x = 0; x < w; ++x) {
            uint32_t v = im.values[y * w + x];
            // The leftmost pixel goes into the highest bits of a byte at depths 1 and 4; deeper
            // pixels are stored low byte first.
            switch (im.bitCount) {
                case 1: row[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
                case 4: row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
                case 8: row[x] = uint8_t(v); break;
                case 16: row[2 * x] = v & 0xFF; row[2 * x + 1] = (v >> 8) & 0xFF; break;
                case 24: for (int k = 0; k < 3; ++k) row[3 * x + k] = (v >> (8 * k)) & 0xFF; break;
                case 32: for (int k = 0; k < 4; ++k) row[4 * x + k] = (v >> (8 * k)) & 0xFF; break;
                default: break;  // no pixel encoding: the row stays zero
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    // The mask follows all the colour rows, also bottom-up and padded to 4 bytes; a set bit means
    // transparent.
    for (size_t sr = 0; sr < rows; ++sr) {
        size_t y = rows - 1 - sr;
        Bytes row(maskRow, 0);
        for (size_t x = 0; x < w; ++x)
            if (im.transparent[y * w + x]) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    // Only ever shortens. build_icon takes the length from the shortened block, so the directory
    // agrees with it unless overridden.
    if (im.keepBytes && *im.keepBytes < b.size()) b.resize(*im.keepBytes);
    return b;
}

// Returns pixels top row first with alpha in the top byte, in the order of the image's values.
std::vector<uint32_t> expected_pixels(const Image& im) {
    std::vector<uint32_t> out;
    const size_t n = size_t(im.width) * size_t(im.rows);
    // Every depth but 32 takes its alpha from the mask; 32-bit images only
    // when none of their pixels has any alpha.
    bool noAlpha = im.bitCount == 32;
    for (size_t i = 0; i < n && noAlpha; ++i) noAlpha = (im.values[i] >> 24) == 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t v = im.values[i];
        uint32_t alpha = im.transparent[i] ? 0u : 0xFF000000u;
        if (noAlpha) {
            out.push_back((v & 0xFFFFFF) | alpha);
            continue;
        }
        switch (im.bitCount) {
            // Masking removes the reserved byte set in the palette, and at() throws on an index
            // beyond it.
            case 1: case 4: case 8: out.push_back((im.palette.at(v) & 0xFFFFFF) | alpha); break;
            case 16:
                // Five bits per channel with the lowest in the low byte; bit 15 is ignored. 0x001F
                // gives 0xFF before alpha.
                out.push_back(expand5(v & 31) | (uint32_t(expand5((v >> 5) & 31)) << 8) |
                              (uint32_t(expand5((v >> 10) & 31)) << 16) | alpha);
                break;
            case 24: out.push_back((v & 0xFFFFFF) | alpha); break;
            case 32: out.push_back(v); break;
            default: throw std::logic_error("no expected pixels for this bit count");
        }
    }
    return out;
}

Bytes build_icon(const IconFile& f) {
    const size_t n = f.images.size();
    std::vector<Bytes> blocks;
    for (const Image& im : f.images) blocks.push_back(image_data(im));
    // Sets the order of the data only; directory entries keep the order of the images. Each index
    // must appear once, since an image left out gets no data and an offset of 0.
    std::vector<size_t> order = f.dataOrder;
    if (order.empty())
        for (size_t i = 0; i < n; ++i) order.push_back(i);

    std::vector<uint32_t> offsets(n, 0);
    // Data start after the 6-byte header and 16 bytes per entry, at 38 for two images.
    uint32_t at = uint32_t(6 + 16 * n);
    for (size_t i : order) {
        offsets[i] = at;
        at += uint32_t(blocks[i].size());
    }

    Bytes b;
    put16(b, f.reserved);
    put16(b, f.type);
    put16(b, f.idCount.value_or(uint16_t(n)));
    for (size_t i = 0; i < n; ++i) {
        const Image& im = f.images[i];
        // One byte cannot hold 256, so sizes from there on are stored as 0.
        b.push_back(im.bWidth.value_or(uint8_t(im.width >= 256 ? 0 : im.width)));
        b.push_back(im.bHeight.value_or(uint8_t(im.rows >= 256 ? 0 : im.rows)));
        b.push_back(im.bitCount <= 8 && im.bitCount < 8 ? uint8_t(1u << im.bitCount) : 0);
        b.push_back(0);
        // Type 2 is a cursor, whose entries hold the hotspot in these two fields, here (3, 5).
        put16(b, im.wPlanes.value_or(f.type == 2 ? 3 : 1));
        put16(b, im.wBitCount.value_or(f.type == 2 ? 5 : im.bitCount));
        put32(b, im.bytesInRes.value_or(uint32_t(blocks[i].size())));
        uint32_t off = offsets[i];
        // Changes only what the entry claims; the data stay where they were placed.
        if (i < f.offsets.size() && f.offsets[i]) off = *f.offsets[i];
        put32(b, off);
    }
    for (size_t i : order) b.insert(b.end(), blocks[i].begin(), blocks[i].end());
    if (f.keepBytes && *f.keepBytes < b.size()) b.resize(*f.keepBytes);
    return b;
}

Bytes build_icon(const std::vector<Image>& images, uint16_t type) {
    IconFile f;
    f.type = type;
    f.images = images;
    return build_icon(f);
}

Bytes chunk(const std::string& id, const Bytes& data) {
    if (id.size() != 4) throw std::logic_error("chunk ids have four characters");
    Bytes b;
    put_text(b, id);
    // The size leaves out the 8 header bytes, and no padding is added here.
    put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes u32s(const std::vector<uint32_t>& values) {
    Bytes b;
    for (uint32_t v : values) put32(b, v);
    return b;
}

Bytes anih(uint32_t frames, uint32_t steps, uint32_t width, uint32_t height, uint32_t bits, uint32_t rate,
           uint32_t flags) {
    // 36 is the size of the nine 32-bit fields, itself included.
    return chunk("anih", u32s({36, frames, steps, width, height, bits, 1, rate, flags}));
}

Bytes list(const std::string& type, const Bytes& content) {
    Bytes data;
    put_text(data, type);
    data.insert(data.end(), content.begin(), content.end());
    // The type's four letters count as data, so 10 bytes of content give a size of 14.
    return chunk("LIST", data);
}

Bytes padded(const Bytes& c) {
    Bytes b = c;
    if (b.size() % 2 != 0) b.push_back(0);  // the 8-byte header is even: the data are odd
    return b;
}

Bytes frame_list(const std::vector<Bytes>& icons, bool pad) {
    Bytes content;
    for (const Bytes& icon : icons) {
        Bytes c = chunk("icon", icon);
        if (pad) c = padded(c);
        content.insert(content.end(), c.begin(), c.end());
    }
    return list("fram", content);
}

Bytes riff(const std::vector<Bytes>& chunks, std::optional<uint32_t> riffSize) {
    Bytes body = concat(chunks);
    Bytes b;
    put_text(b, "RIFF");
    // Counts the ACON letters and the chunks, which is the file length less 8.
    put32(b, riffSize.value_or(uint32_t(4 + body.size())));
    put_text(b, "ACON");
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

Bytes cut(Bytes bytes, size_t keep) {
    // A length beyond the end leaves the bytes as they are instead of adding zeros.
    if (keep < bytes.size()) bytes.resize(keep);
    return bytes;
}

}  // namespace kit
