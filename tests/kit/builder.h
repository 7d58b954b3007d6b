// Builds ICO, CUR and ANI files in memory, so that every test states its
// fixture in a few lines. Images are described by their pixel values (top
// row first) and mask; the builder encodes them as stored (bottom-up, padded
// rows) and also gives the pixels a correct decoder must produce.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit {

typedef std::vector<uint8_t> Bytes;

struct Image {
    int32_t width = 0;
    int32_t rows = 0;
    uint16_t bitCount = 32;
    std::vector<uint32_t> palette;   // BGRA entries, 2^bitCount of them for 8 bits or less
    std::vector<uint32_t> values;    // per pixel, top row first: index, 16-bit word, BGR or BGRA
    std::vector<uint8_t> transparent;  // per pixel, top row first: the mask bit

    // Header fields as written; unset ones follow from the image.
    std::optional<int32_t> biHeight;  // default 2 * rows
    uint32_t biSize = 40;  // above 40, filler bytes stand for the later header fields
    uint32_t biClrUsed = 0;
    uint32_t biCompression = 0;
    std::optional<int32_t> biWidth;   // default width
    // Directory entry fields; unset ones follow from the image.
    std::optional<uint8_t> bWidth, bHeight;
    std::optional<uint16_t> wPlanes, wBitCount;
    // Hostile fixtures: cut the encoded data to this many bytes.
    std::optional<size_t> keepBytes;
    // Image data stored as they are instead of a bitmap (a PNG stream).
    std::optional<Bytes> raw;
    // dwBytesInRes as written; default the data's length.
    std::optional<uint32_t> bytesInRes;
};

// An image held as a complete PNG stream, for an icon directory of the
// given size.
Image png_image(const Bytes& pngFile, int32_t width, int32_t rows);

// A deterministic image: varied values over the whole range of the depth,
// a palette, and a mask with set and clear bits.
Image pattern_image(int32_t width, int32_t rows, uint16_t bitCount, uint32_t seed = 1);

// BITMAPINFOHEADER, colour table, colour bitmap and mask.
Bytes image_data(const Image& image);

// What the decoder must give for the image: BGRA words, top row first.
std::vector<uint32_t> expected_pixels(const Image& image);

struct IconFile {
    uint16_t reserved = 0;
    uint16_t type = 1;  // 1 icon, 2 cursor
    std::vector<Image> images;
    std::optional<uint16_t> idCount;        // default images.size()
    std::vector<size_t> dataOrder;          // order of the image blocks in the file; default directory order
    std::vector<std::optional<uint32_t>> offsets;  // per entry: override dwImageOffset
    std::optional<size_t> keepBytes;        // cut the whole file
};

Bytes build_icon(const IconFile& file);
Bytes build_icon(const std::vector<Image>& images, uint16_t type = 1);

// RIFF "ACON" files.
Bytes chunk(const std::string& id, const Bytes& data);
Bytes u32s(const std::vector<uint32_t>& values);
Bytes anih(uint32_t frames, uint32_t steps, uint32_t width, uint32_t height, uint32_t bits, uint32_t rate,
           uint32_t flags = 1);
Bytes list(const std::string& type, const Bytes& content);
// The chunk followed by the zero byte that RIFF pads it with when its size
// is odd.
Bytes padded(const Bytes& chunk);
// A "fram" list of one "icon" sub-chunk per icon file; with pad, each one of
// odd size padded.
Bytes frame_list(const std::vector<Bytes>& icons, bool pad = false);
// "RIFF", size, "ACON", then the chunks.
Bytes riff(const std::vector<Bytes>& chunks, std::optional<uint32_t> riffSize = std::nullopt);

Bytes concat(const std::vector<Bytes>& parts);
Bytes cut(Bytes bytes, size_t keep);

}  // namespace kit
