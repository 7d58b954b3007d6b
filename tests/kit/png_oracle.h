// libpng as the oracle of the project's PNG decoder: pictures written by
// libpng's writer and decoded by libpng's reader into the same 32-bit blue,
// green, red, alpha pixels (straight alpha, top row first) that the project's
// decoder gives. Shared by the PNG tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pngkit {

typedef std::vector<uint8_t> Bytes;

// Colour types and filter choices, as libpng numbers them.
enum : int { GRAY = 0, RGB = 2, PALETTE = 3, GRAY_ALPHA = 4, RGBA = 6 };
enum : int {
    FILTER_NONE = 0x08,
    FILTER_SUB = 0x10,
    FILTER_UP = 0x20,
    FILTER_AVG = 0x40,
    FILTER_PAETH = 0x80,
    FILTER_ALL = 0xF8,
};

// What libpng's writer is given.
struct Picture {
    uint32_t width = 1, height = 1;
    int colourType = RGBA;
    int bitDepth = 8;
    int interlace = 0;        // 0 or 1 (Adam7)
    Bytes rows;               // height rows of packed samples (16-bit ones big-endian), no filter bytes
    Bytes palette;            // red, green, blue per entry
    Bytes paletteAlpha;       // tRNS of a palette image
    bool hasKey = false;      // tRNS of a gray or RGB image
    uint16_t key[3] = {0, 0, 0};
    int filters = FILTER_ALL;
    int level = 6;            // zlib compression level
    int strategy = 0;         // zlib strategy (0 default, 1 filtered, 2 Huffman only, 3 RLE, 4 fixed)
};

// A small xorshift generator: the same numbers on every machine.
struct Random {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

// Bytes per row of packed samples.
size_t row_bytes(const Picture& p);

// A deterministic picture whose samples cover the depth's range, with runs,
// gradients and repeats so that the compressor finds matches at many
// distances; with tRNS when asked (a key that occurs in the image, and
// samples that differ from it only in the low byte at 16 bits).
Picture sample_picture(int colourType, int bitDepth, int interlace, uint32_t width, uint32_t height, bool trns,
                       uint32_t seed = 1);

// The PNG file libpng writes for the picture; empty if libpng refused it.
Bytes write_png(const Picture& p);

// Decodes a PNG with libpng into BGRA (expand palette, low bit depths and
// tRNS, keep the high byte of 16-bit samples, gray to RGB, opaque alpha
// added), as a viewer reads it: every chunk up to IEND, libpng's defaults.
// Returns false with libpng's message when libpng fails.
bool libpng_decode(const Bytes& file, std::vector<uint32_t>* pixels, std::string* error);

// The same pixels, with libpng reading by the project decoder's rules (the
// one place where the two are reconciled; see png_oracle.cpp for each rule
// and why). Whatever the file, the project's decoder must succeed exactly
// when this does, with these pixels.
bool libpng_rows(const Bytes& file, std::vector<uint32_t>* pixels, std::string* error);

// PNG chunks, for tests that take files apart and put them together again.
struct Chunk {
    std::string type;
    Bytes body;
    bool badCrc = false;  // written with its CRC's lowest bit flipped
};
// The signature and the chunks, each with its length and CRC.
Bytes png_file(const std::vector<Chunk>& chunks);

// A 1 x 1 RGBA PNG whose zlib stream holds `blocks` empty dynamic blocks of
// 92 bits each (two literal codes and two distance codes of one bit, their
// lengths given by two code length codes of one bit), then its one row in
// a stored block: each empty block builds three lookup tables, the most
// work a few bytes of deflate can ask for.
Bytes empty_blocks_png(uint32_t blocks);
// The chunks of a file, as long as whole ones follow the signature.
std::vector<Chunk> parse_chunks(const Bytes& file);

}  // namespace pngkit
