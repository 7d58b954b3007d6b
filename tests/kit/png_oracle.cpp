#include "tests/kit/png_oracle.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace pngkit {
namespace {

uint32_t channels_of(int colourType) {
    switch (colourType) {
        case RGB: return 3;
        case GRAY_ALPHA: return 2;
        case RGBA: return 4;
        default: return 1;
    }
}

void put_sample(Bytes& rows, size_t rowStart, uint32_t index, int depth, uint32_t value) {
    if (depth == 16) {
        rows[rowStart + 2 * index] = static_cast<uint8_t>(value >> 8);
        rows[rowStart + 2 * index + 1] = static_cast<uint8_t>(value);
    } else if (depth == 8) {
        rows[rowStart + index] = static_cast<uint8_t>(value);
    } else {
        size_t bit = static_cast<size_t>(index) * depth;
        int shift = 8 - depth - static_cast<int>(bit % 8);
        rows[rowStart + bit / 8] |= static_cast<uint8_t>(value << shift);
    }
}

struct ErrorSink {
    std::string message;
    bool rules = false;  // libpng_rows: a warning may be an error by the rules
};

void on_error(png_structp png, png_const_charp message) {
    static_cast<ErrorSink*>(png_get_error_ptr(png))->message = message;
    longjmp(png_jmpbuf(png), 1);
}

void on_warning(png_structp png, png_const_charp message) {
    // libpng drops an ancillary chunk whose CRC fails with a warning; a
    // tRNS changes the pixels, so by the rules its CRC guards them.
    if (static_cast<ErrorSink*>(png_get_error_ptr(png))->rules && std::strcmp(message, "tRNS: CRC error") == 0)
        on_error(png, message);
}

void on_write(png_structp png, png_bytep data, size_t n) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void on_flush(png_structp) {}

struct Source {
    const Bytes* file;
    size_t at;
};

void on_read(png_structp png, png_bytep data, size_t n) {
    Source* s = static_cast<Source*>(png_get_io_ptr(png));
    if (n > s->file->size() - s->at) png_error(png, "read past the end of the file");
    std::memcpy(data, s->file->data() + s->at, n);
    s->at += n;
}

}  // namespace

size_t row_bytes(const Picture& p) {
    return (static_cast<size_t>(p.width) * channels_of(p.colourType) * p.bitDepth + 7) / 8;
}

Picture sample_picture(int colourType, int bitDepth, int interlace, uint32_t width, uint32_t height, bool trns,
                       uint32_t seed) {
    Picture p;
    p.width = width;
    p.height = height;
    p.colourType = colourType;
    p.bitDepth = bitDepth;
    p.interlace = interlace;
    Random rng{seed * 2654435761u + 12345u};
    const uint32_t channels = channels_of(colourType);
    uint32_t top = (1u << bitDepth) - 1;  // largest sample value
    if (colourType == PALETTE) {
        // Fewer entries than the depth allows, except at 1 bit.
        uint32_t entries = bitDepth == 1 ? 2 : bitDepth == 2 ? 3 : bitDepth == 4 ? 13 : 200;
        for (uint32_t i = 0; i < entries * 3; ++i) p.palette.push_back(static_cast<uint8_t>(rng.next()));
        if (trns)
            for (uint32_t i = 0; i < entries / 2 + 1; ++i)
                p.paletteAlpha.push_back(static_cast<uint8_t>(i == 0 ? 0 : i == 1 ? 255 : rng.next()));
        top = entries - 1;
    } else if (trns && (colourType == GRAY || colourType == RGB)) {
        p.hasKey = true;
        for (uint32_t c = 0; c < channels; ++c) p.key[c] = static_cast<uint16_t>(rng.below(top + 1));
    }

    const size_t stride = row_bytes(p);
    p.rows.assign(stride * height, 0);
    std::vector<uint32_t> previous(channels), current(channels);
    std::vector<uint32_t> above(static_cast<size_t>(width) * channels), line(static_cast<size_t>(width) * channels);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t mode = rng.below(100);
            for (uint32_t c = 0; c < channels; ++c) {
                uint32_t v;
                if (x > 0 && mode < 35)
                    v = previous[c];  // runs
                else if (y > 0 && mode < 55)
                    v = above[static_cast<size_t>(x) * channels + c];
                else if (mode < 75)
                    v = (x * 7 + y * 3 + c * 50) % (top + 1);  // gradients
                else if (p.hasKey && mode < 85)
                    v = p.key[c];
                else if (p.hasKey && bitDepth == 16 && mode < 90)
                    // The key with one sample changed in its low byte only.
                    v = c == x % channels ? p.key[c] ^ (1u + rng.below(255)) : p.key[c];
                else
                    v = rng.below(top + 1);
                current[c] = v;
                line[static_cast<size_t>(x) * channels + c] = v;
                put_sample(p.rows, stride * y, x * channels + c, bitDepth, v);
            }
            previous = current;
        }
        above.swap(line);
    }
    return p;
}

Bytes write_png(const Picture& p) {
    Bytes out;
    ErrorSink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    const size_t stride = row_bytes(p);
    std::vector<png_bytep> rows(p.height);
    for (uint32_t y = 0; y < p.height; ++y) rows[y] = const_cast<png_bytep>(p.rows.data() + stride * y);
    std::vector<png_color> palette(p.palette.size() / 3);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = png_color{p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
    png_color_16 key{};
    key.gray = key.red = p.key[0];
    key.green = p.key[1];
    key.blue = p.key[2];
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, on_write, on_flush);
    png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colourType,
                 p.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!p.paletteAlpha.empty())
        png_set_tRNS(png, info, p.paletteAlpha.data(), static_cast<int>(p.paletteAlpha.size()), nullptr);
    if (p.hasKey) png_set_tRNS(png, info, nullptr, 1, &key);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, p.filters);
    png_set_compression_level(png, p.level);
    png_set_compression_strategy(png, p.strategy);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

bool decode_with_libpng(const Bytes& file, bool rules, std::vector<uint32_t>* pixels, std::string* error) {
    ErrorSink sink;
    sink.rules = rules;
    Source source{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = sink.message;
        return false;
    }
    png_set_read_fn(png, &source, on_read);
    static const char ihdr[4] = {'I', 'H', 'D', 'R'};
    if (rules && (file.size() < 16 || std::memcmp(file.data() + 12, ihdr, 4) != 0)) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = "IHDR is not the first chunk";
        return false;
    }
    if (rules) {
        // The rules of the project's decoder, where libpng's defaults differ:
        // - What libpng calls benign errors are errors: by default it lets a
        //   wrong Adler-32, compressed data past the image's rows, a
        //   malformed or misplaced tRNS and a PLTE in a gray image pass with
        //   a warning; the decoder refuses those.
        // - Ancillary chunks other than tRNS are not interpreted: they do not
        //   change these pixels, the decoder skips them unread (CRC and
        //   all), and libpng would refuse malformed ones under the rule above.
        // - A tRNS whose CRC fails is an error (on_warning).
        // - The caller limits sizes, not libpng.
        // - The image ends where its zlib stream ends: the rows are read,
        //   the end (IEND and what follows the last IDAT read) is not.
        // - IHDR comes first: libpng reads an ancillary chunk before it as
        //   it would after it, the decoder refuses the file, as the PNG
        //   rules require (checked below, before libpng reads anything).
        png_set_benign_errors(png, 0);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    }
    png_read_info(png, info);
    png_set_expand(png);  // palette to RGB, gray to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "not 32-bit pixels");
    pixels->assign(static_cast<size_t>(width) * height, 0);
    rows.resize(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels->data() + static_cast<size_t>(width) * y);
    png_read_image(png, rows.data());
    if (!rules) png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void put32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t get32(const Bytes& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

}  // namespace

bool libpng_decode(const Bytes& file, std::vector<uint32_t>* pixels, std::string* error) {
    return decode_with_libpng(file, false, pixels, error);
}

bool libpng_rows(const Bytes& file, std::vector<uint32_t>* pixels, std::string* error) {
    return decode_with_libpng(file, true, pixels, error);
}

Bytes png_file(const std::vector<Chunk>& chunks) {
    static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes f(signature, signature + 8);
    for (const Chunk& c : chunks) {
        put32(f, static_cast<uint32_t>(c.body.size()));
        size_t start = f.size();
        f.insert(f.end(), c.type.begin(), c.type.end());
        f.insert(f.end(), c.body.begin(), c.body.end());
        uint32_t crc = static_cast<uint32_t>(crc32(0, f.data() + start, static_cast<uInt>(f.size() - start)));
        put32(f, crc ^ (c.badCrc ? 1u : 0u));
    }
    return f;
}

Bytes empty_blocks_png(uint32_t blocks) {
    Bytes z = {0x78, 0x01};
    uint64_t acc = 0;
    int count = 0;
    auto put = [&](uint32_t v, int n) {
        acc |= uint64_t(v) << count;
        for (count += n; count >= 8; count -= 8, acc >>= 8) z.push_back(uint8_t(acc));
    };
    for (uint32_t b = 0; b < blocks; ++b) {
        put(0, 1), put(2, 2);              // not the last; dynamic
        put(0, 5), put(1, 5), put(14, 4);  // 257 literal/length codes, 2 distance codes, 18 code length codes
        for (int i = 0; i < 18; ++i) put(i == 2 || i == 17 ? 1 : 0, 3);  // code lengths 18 and 1, of one bit
        put(1, 1), put(127, 7), put(1, 1), put(106, 7);  // 18: 138 and 117 zeros, literals 0 to 254
        for (int i = 0; i < 4; ++i) put(0, 1);  // 1: literals 255 and 256, distances 0 and 1
        put(1, 1);                              // 256, the end of the block
    }
    put(1, 1), put(0, 2);  // the last block, stored
    if (count != 0) put(0, 8 - count);
    const Bytes row = {0, 10, 20, 30, 255};  // filter type 0, one RGBA pixel
    z.insert(z.end(), {5, 0, 0xFA, 0xFF});
    z.insert(z.end(), row.begin(), row.end());
    put32(z, static_cast<uint32_t>(adler32(1, row.data(), static_cast<uInt>(row.size()))));
    const Bytes ihdr = {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0};
    return png_file({{"IHDR", ihdr}, {"IDAT", z}, {"IEND", {}}});
}

std::vector<Chunk> parse_chunks(const Bytes& file) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t n = get32(file, at);
        if (n > file.size() - at - 12) break;
        Chunk c;
        c.type.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        c.body.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8), file.begin() + static_cast<std::ptrdiff_t>(at + 8 + n));
        c.badCrc = crc32(0, file.data() + at + 4, static_cast<uInt>(n + 4)) != get32(file, at + 8 + n);
        chunks.push_back(c);
        at += 12 + n;
    }
    return chunks;
}

}  // namespace pngkit
