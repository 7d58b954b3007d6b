// PNG chunks, row filters, Adam7 and the conversion of every pixel format to
// 32-bit blue, green, red, alpha.
#include "formats/png/png.h"

#include "platform/platform.h"
#include "formats/cpu.h"
#include "formats/png/bytes.h"
#include "formats/png/kernels.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are stored as little-endian u32");

namespace png {

const u8 SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};

bool has_signature(const u8* data, usize size) {
    if (size < 8) return false;
    for (u32 i = 0; i < 8; ++i)
        if (data[i] != SIGNATURE[i]) return false;
    return true;
}

u32 Header::channels() const {
    switch (colourType) {
        case RGB: return 3;
        case GRAY_ALPHA: return 2;
        case RGBA: return 4;
        default: return 1;
    }
}

u32 Header::bitsPerPixel() const { return bitDepth * channels(); }

namespace {

constexpr u32 tag(char a, char b, char c, char d) {
    return (static_cast<u32>(static_cast<u8>(a)) << 24) | (static_cast<u32>(static_cast<u8>(b)) << 16) |
           (static_cast<u32>(static_cast<u8>(c)) << 8) | static_cast<u8>(d);
}
const u32 IHDR = tag('I', 'H', 'D', 'R');
const u32 PLTE = tag('P', 'L', 'T', 'E');
const u32 IDAT = tag('I', 'D', 'A', 'T');
const u32 IEND = tag('I', 'E', 'N', 'D');
const u32 TRNS = tag('t', 'R', 'N', 'S');

const u32 MAX_CHUNK = 0x7FFFFFFFu;
const usize IHDR_END = 8 + 8 + 13 + 4;

bool chunk_name_ok(u32 type) {
    for (u32 i = 0; i < 4; ++i) {
        u32 c = (type >> (8 * i)) & 0xFFu;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// A lower-case first letter marks an ancillary chunk.
bool is_critical(u32 type) { return !(type & 0x20000000u); }

bool depth_allowed(u32 colourType, u32 depth) {
    switch (colourType) {
        case GRAY: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case PALETTE: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case RGB:
        case GRAY_ALPHA:
        case RGBA: return depth == 8 || depth == 16;
        default: return false;
    }
}

Error parse_header(const u8* data, usize size, Header* out) {
    if (!has_signature(data, size)) return BAD_SIGNATURE;
    if (size < IHDR_END) return TRUNCATED;
    const u8* chunk = data + 8;
    if (load32be(chunk) != 13 || load32be(chunk + 4) != IHDR) return BAD_HEADER;
    if (crc32(chunk + 4, 4 + 13, 0) != load32be(chunk + 8 + 13)) return BAD_CRC_IHDR;
    const u8* f = chunk + 8;
    Header h;
    h.width = load32be(f);
    h.height = load32be(f + 4);
    h.bitDepth = f[8];
    h.colourType = f[9];
    h.interlace = f[12];
    if (h.width == 0 || h.width > MAX_CHUNK || h.height == 0 || h.height > MAX_CHUNK) return BAD_HEADER;
    if (!depth_allowed(h.colourType, h.bitDepth)) return BAD_HEADER;
    if (f[10] != 0 || f[11] != 0 || h.interlace > 1) return BAD_HEADER;
    *out = h;
    return OK;
}

// Adam7: origin and step of each pass, as shifts of the step.
struct Pass {
    u8 x0, y0, xShift, yShift;
};
constexpr Pass kPasses[7] = {{0, 0, 3, 3}, {4, 0, 3, 3}, {0, 4, 2, 3}, {2, 0, 2, 2},
                             {0, 2, 1, 2}, {1, 0, 1, 1}, {0, 1, 0, 1}};

inline u32 pass_extent(u32 size, u32 origin, u32 shift) {
    return size > origin ? ((size - origin + (1u << shift) - 1) >> shift) : 0;
}

inline u64 row_bytes(u64 width, u32 bitsPerPixel) { return (width * bitsPerPixel + 7) >> 3; }

const u64 MAX_WORKING = 0xFFFFFFFFull;

// The inflated bytes of a width x height image (rows and filter bytes), or
// above MAX_WORKING when that does not fit.
u64 image_bytes(u32 width, u32 height, u32 bitsPerPixel) {
    u64 row = row_bytes(width, bitsPerPixel) + 1;
    if (row > MAX_WORKING) return MAX_WORKING + 1;
    return row * height;
}

u64 inflated_size(const Header& h) {
    if (!h.interlace) return image_bytes(h.width, h.height, h.bitsPerPixel());
    u64 total = 0;
    for (const Pass& p : kPasses) {
        u32 w = pass_extent(h.width, p.x0, p.xShift), rows = pass_extent(h.height, p.y0, p.yShift);
        if (w && rows) total += image_bytes(w, rows, h.bitsPerPixel());
        if (total > MAX_WORKING) return total;
    }
    return total;
}

// ---- Pixels ---------------------------------------------------------------

inline u32 bgra(u32 r, u32 g, u32 b, u32 a) { return b | (g << 8) | (r << 16) | (a << 24); }
inline u32 load16be(const u8* p) { return (static_cast<u32>(p[0]) << 8) | p[1]; }

struct Pixels {
    u32 lut[256];  // gray up to 8 bits and palette images: sample -> pixel
    u32 key[3];    // the tRNS gray or red, green, blue, in the image's depth
};

typedef void (*Convert)(const Pixels& px, const u8* row, u32 width, u32* out);

template <u32 DEPTH>
void convert_indexed(const Pixels& px, const u8* row, u32 width, u32* out) {
    const u32 perByte = 8 / DEPTH, mask = (1u << DEPTH) - 1;
    u32 x = 0;
    for (; x + perByte <= width; x += perByte) {
        u32 byte = *row++;
        for (u32 k = 0; k < perByte; ++k) out[x + k] = px.lut[(byte >> (8 - DEPTH * (k + 1))) & mask];
    }
    if (x < width) {
        u32 byte = *row;
        for (u32 k = 0; x < width; ++k, ++x) out[x] = px.lut[(byte >> (8 - DEPTH * (k + 1))) & mask];
    }
}

void convert_gray16(const Pixels&, const u8* row, u32 width, u32* out) {
    for (u32 x = 0; x < width; ++x, row += 2) out[x] = row[0] * 0x010101u | 0xFF000000u;
}

void convert_gray16_key(const Pixels& px, const u8* row, u32 width, u32* out) {
    for (u32 x = 0; x < width; ++x, row += 2)
        out[x] = row[0] * 0x010101u | (load16be(row) == px.key[0] ? 0u : 0xFF000000u);
}

void convert_rgb8(const Pixels&, const u8* row, u32 width, u32* out) {
    for (u32 x = 0; x < width; ++x, row += 3) out[x] = bgra(row[0], row[1], row[2], 0xFF);
}

void convert_rgb8_key(const Pixels& px, const u8* row, u32 width, u32* out) {
    for (u32 x = 0; x < width; ++x, row += 3) {
        bool clear = row[0] == px.key[0] && row[1] == px.key[1] && row[2] == px.key[2];
        out[x] = bgra(row[0], row[1], row[2], clear ? 0 : 0xFF);
    }
}

void convert_rgb16(const Pixels&, const u8* row, u32 width, u32* out) {
    for (u32 x = 0; x < width; ++x, row += 6) out[x] = bgra(row[0], row[2], row[4], 0xFF);
}

void convert_rgb16_key(const Pixels& px, const u8* row, u32 width, u32* out) {
    for (u32 x = 0; x < width; ++x, row += 6) {
        bool clear = load16be(row) == px.key[0] && load16be(row + 2) == px.key[1] && load16be(row + 4) == px.key[2];
        out[x] = bgra(row[0], row[2], row[4], clear ? 0 : 0xFF);
    }
}

void convert_gray_alpha8(const Pixels&, const u8* row, u32 width, u32* out) {
    for (u32 x = 0; x < width; ++x, row += 2) out[x] = row[0] * 0x010101u | (static_cast<u32>(row[1]) << 24);
}

void convert_gray_alpha16(const Pixels&, const u8* row, u32 width, u32* out) {
    for (u32 x = 0; x < width; ++x, row += 4) out[x] = row[0] * 0x010101u | (static_cast<u32>(row[2]) << 24);
}

void convert_rgba8(const Pixels&, const u8* row, u32 width, u32* out) {
    for (u32 x = 0; x < width; ++x, row += 4) {
        u32 v = load32le(row);  // red, green, blue, alpha from the bottom
        out[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    }
}

void convert_rgba16(const Pixels&, const u8* row, u32 width, u32* out) {
    for (u32 x = 0; x < width; ++x, row += 8) out[x] = bgra(row[0], row[2], row[4], row[6]);
}

Convert pick_converter(const Header& h, bool keyed) {
    switch (h.colourType) {
        case GRAY:
        case PALETTE:
            switch (h.bitDepth) {
                case 1: return convert_indexed<1>;
                case 2: return convert_indexed<2>;
                case 4: return convert_indexed<4>;
                case 8: return convert_indexed<8>;
                default: return keyed ? convert_gray16_key : convert_gray16;
            }
        case RGB:
            if (h.bitDepth == 8) return keyed ? convert_rgb8_key : convert_rgb8;
            return keyed ? convert_rgb16_key : convert_rgb16;
        case GRAY_ALPHA: return h.bitDepth == 8 ? convert_gray_alpha8 : convert_gray_alpha16;
        default: return h.bitDepth == 8 ? convert_rgba8 : convert_rgba16;
    }
}

// ---- Chunks ---------------------------------------------------------------

struct Chunks {
    const u8* palette;  // PLTE contents, or null
    u32 paletteSize;    // entries
    const u8* trns;     // tRNS contents, or null
    u32 trnsSize;       // bytes
    usize firstIdat;    // offset of the first IDAT chunk
    usize idatBytes;    // contents of the run of whole IDAT chunks from there
    u32 idatChunks;     // chunks in that run, at least 1
};

// Walks the chunks after IHDR up to the first IDAT: lengths, names, the CRC
// of each chunk the decoder reads (the critical ones and tRNS), their order
// and contents; other ancillary chunks are skipped unread. From the first
// IDAT on it only counts the run of whole IDAT chunks that follow one
// another, their CRCs unchecked: where the image ends is for the zlib stream
// to say, and nothing after the chunk in which it ends is the image's.
Error walk_chunks(const u8* data, usize size, const Header& h, Chunks* c) {
    *c = Chunks();
    usize pos = IHDR_END;
    for (;;) {
        if (size - pos < 12) return TRUNCATED;
        const u8* chunk = data + pos;
        u32 length = load32be(chunk), type = load32be(chunk + 4);
        if (length > MAX_CHUNK) return BAD_CHUNK;
        if (length > size - pos - 12) return TRUNCATED;
        if (!chunk_name_ok(type)) return BAD_CHUNK;
        if (type == IDAT) break;
        const u8* body = chunk + 8;
        if ((type == PLTE || type == TRNS) && crc32(chunk + 4, length + 4, 0) != load32be(body + length))
            return type == PLTE ? BAD_CRC_PLTE : BAD_CRC_TRNS;
        pos += 12 + static_cast<usize>(length);
        if (type == PLTE) {
            if (c->palette || c->trns || !(h.colourType & 2u)) return BAD_PALETTE;
            if (length == 0 || length > 3 * 256 || length % 3) return BAD_PALETTE;
            c->palette = body;
            c->paletteSize = length / 3;
        } else if (type == TRNS) {
            if (c->trns) return BAD_TRANSPARENCY;
            bool fits = (h.colourType == PALETTE && c->palette && length <= c->paletteSize) ||
                        (h.colourType == GRAY && length == 2) || (h.colourType == RGB && length == 6);
            if (!fits) return BAD_TRANSPARENCY;
            c->trns = body;
            c->trnsSize = length;
        } else if (type == IHDR) {
            return MISPLACED_CHUNK;
        } else if (type == IEND) {
            return NO_IMAGE_DATA;
        } else if (is_critical(type)) {
            return UNKNOWN_CRITICAL_CHUNK;
        }
    }
    if (h.colourType == PALETTE && !c->palette) return BAD_PALETTE;
    c->firstIdat = pos;
    while (size - pos >= 12) {
        const u8* chunk = data + pos;
        u32 length = load32be(chunk);
        if (load32be(chunk + 4) != IDAT || length > size - pos - 12) break;
        c->idatBytes += length;
        ++c->idatChunks;
        pos += 12 + static_cast<usize>(length);
    }
    return OK;
}

// Checks the CRCs of the IDAT chunks that the stream reached, those that
// begin before byte `reached` of their joined contents. *end receives where
// the last of them ends, in the same count.
Error check_idat_crcs(const u8* data, const Chunks& c, usize reached, usize* end, u32 features) {
    const u8* chunk = data + c.firstIdat;
    usize at = 0;
    *end = 0;
    for (u32 i = 0; i < c.idatChunks && at < reached; ++i) {
        u32 length = load32be(chunk);
        if (crc32(chunk + 4, length + 4, features) != load32be(chunk + 8 + length)) return BAD_CRC_IDAT;
        at += length;
        *end = at;
        chunk += 12 + static_cast<usize>(length);
    }
    return OK;
}

void fill_pixels(const Header& h, const Chunks& c, Pixels* px) {
    if (c.trns && h.colourType != PALETTE) {
        // Only the key's low bitDepth bits count, as PNG has it (and libpng
        // does): a larger value still keys the pixels of those low bits.
        const u32 mask = (1u << h.bitDepth) - 1;
        for (u32 i = 0; i < c.trnsSize / 2; ++i) px->key[i] = load16be(c.trns + 2 * i) & mask;
    }
    if (h.colourType == PALETTE) {
        for (u32 i = 0; i < 256; ++i) px->lut[i] = 0xFF000000u;
        for (u32 i = 0; i < c.paletteSize; ++i) {
            const u8* e = c.palette + 3 * i;
            px->lut[i] = bgra(e[0], e[1], e[2], i < c.trnsSize ? c.trns[i] : 0xFFu);
        }
    } else if (h.colourType == GRAY && h.bitDepth <= 8) {
        u32 levels = 1u << h.bitDepth;
        u32 scale = 255 / (levels - 1);  // 255, 85, 17, 1: bit replication
        for (u32 v = 0; v < levels; ++v) {
            bool clear = c.trns && v == px->key[0];
            px->lut[v] = v * scale * 0x010101u | (clear ? 0u : 0xFF000000u);
        }
    }
}

// Restores and converts the rows of one image or pass. rows is its inflated
// data, each row a filter byte and rowBytes bytes; the pixels of row y go to
// out + y * rowStep (rowStep in pixels), or through scatter for a pass.
struct Image {
    Unfilter unfilter;
    Convert convert;
    const Pixels* pixels;
    const u8* zeros;  // a row of zeros, as long as the longest row
};

Error restore_rows(const Image& im, u8* rows, usize rowBytes, u32 width, u32 height, u32* out, usize rowStep) {
    const u8* prior = im.zeros;
    for (u32 y = 0; y < height; ++y, rows += rowBytes + 1, out += rowStep) {
        u32 filter = rows[0];
        if (filter > 4) return BAD_FILTER;
        u8* row = rows + 1;
        im.unfilter(filter, row, prior, rowBytes);
        im.convert(*im.pixels, row, width, out);
        prior = row;
    }
    return OK;
}

Error restore_passes(const Image& im, const Header& h, u8* rows, u32* line, u32* out) {
    for (const Pass& p : kPasses) {
        u32 w = pass_extent(h.width, p.x0, p.xShift), passRows = pass_extent(h.height, p.y0, p.yShift);
        if (!w || !passRows) continue;
        usize rowBytes = static_cast<usize>(row_bytes(w, h.bitsPerPixel()));
        const u8* prior = im.zeros;
        const usize xStep = static_cast<usize>(1) << p.xShift;
        for (u32 r = 0; r < passRows; ++r, rows += rowBytes + 1) {
            u32 filter = rows[0];
            if (filter > 4) return BAD_FILTER;
            u8* row = rows + 1;
            im.unfilter(filter, row, prior, rowBytes);
            im.convert(*im.pixels, row, w, line);
            u32* dest = out + (static_cast<usize>(p.y0) + (static_cast<usize>(r) << p.yShift)) * h.width + p.x0;
            for (u32 i = 0; i < w; ++i, dest += xStep) *dest = line[i];
            prior = row;
        }
    }
    return OK;
}

bool same_header(const Header& a, const Header& b) {
    return a.width == b.width && a.height == b.height && a.bitDepth == b.bitDepth && a.colourType == b.colourType &&
           a.interlace == b.interlace;
}

}  // namespace

bool read_header(const u8* data, usize size, Header* out) { return parse_header(data, size, out) == OK; }

Error check_header(const u8* data, usize size, Header* out) { return parse_header(data, size, out); }

u64 working_size(const Header& h) {
    u64 total = inflated_size(h);
    if (total > MAX_WORKING) return 0;
    total += row_bytes(h.width, h.bitsPerPixel());         // the zeros above the first row
    if (h.interlace) total += static_cast<u64>(h.width) * 4;  // one pass row of pixels
    return total > MAX_WORKING ? 0 : total;
}

Error decode(const u8* data, usize size, const Header& header, u32* out, Work* allowed) {
    if (allowed) allowed->used = 0;
    Header h;
    Error r = parse_header(data, size, &h);
    if (r != OK) return r;
    if (!same_header(h, header)) return HEADER_MISMATCH;
    u64 working = working_size(h);
    if (!working) return TOO_LARGE;
    Chunks chunks;
    r = walk_chunks(data, size, h, &chunks);
    if (r != OK) return r;
    const u32 features = cpu::features();

    // The compressed stream, gathered when it spans several IDAT chunks.
    const u8* stream = data + chunks.firstIdat + 8;
    u8* gathered = nullptr;
    if (chunks.idatChunks > 1) {
        gathered = static_cast<u8*>(plat::alloc_object(chunks.idatBytes ? chunks.idatBytes : 1));
        if (!gathered) return NO_MEMORY;
        const u8* chunk = data + chunks.firstIdat;
        u8* to = gathered;
        for (u32 i = 0; i < chunks.idatChunks; ++i) {
            u32 length = load32be(chunk);
            plat::memcpy(to, chunk + 8, length);
            to += length;
            chunk += 12 + static_cast<usize>(length);
        }
        stream = gathered;
    }

    // Working memory: for Adam7 one pass row of pixels (first, for its
    // alignment), then the inflated rows, then a row of zeros.
    const usize inflated = static_cast<usize>(inflated_size(h));
    u8* work = static_cast<u8*>(plat::alloc_object(static_cast<usize>(working)));
    u8* rows = work ? work + (h.interlace ? static_cast<usize>(h.width) * 4 : 0) : nullptr;
    Pixels* pixels = static_cast<Pixels*>(plat::alloc_object(sizeof(Pixels)));
    if (!work || !pixels) {
        r = NO_MEMORY;
    } else {
        usize used = 0, end = 0;
        r = inflate_zlib_prefix(stream, chunks.idatBytes, rows, inflated, &used, allowed);
        // A damaged chunk explains the stream's fault; bytes after the
        // Adler-32 in its own chunk are a fault, later chunks are not read.
        // Work refused is the caller's answer, whatever the chunks hold.
        if (r != NO_MEMORY && r != TOO_MUCH_WORK) {
            Error crc = check_idat_crcs(data, chunks, used, &end, features);
            if (crc != OK)
                r = crc;
            else if (r == OK && used < end)
                r = TOO_MUCH_DATA;
        }
    }
    plat::free_object(gathered);
    if (r == OK) {
        const usize rowBytes = static_cast<usize>(row_bytes(h.width, h.bitsPerPixel()));
        u8* zeros = rows + inflated;
        plat::memset(zeros, 0, rowBytes);
        fill_pixels(h, chunks, pixels);
        Image im = {pick_unfilter(h.bitsPerPixel(), features), pick_converter(h, chunks.trns != nullptr), pixels, zeros};
        if (!h.interlace)
            r = restore_rows(im, rows, rowBytes, h.width, h.height, out, h.width);
        else
            r = restore_passes(im, h, rows, reinterpret_cast<u32*>(work), out);
    }
    plat::free_object(pixels);
    plat::free_object(work);
    return r;
}

}  // namespace png
