#include "tools/tamb/writing/raw_image.h"

#include "formats/reason.h"

namespace tamb {
namespace {

uint32_t u32le(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void put_u32le(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

}  // namespace

bool raw_image_file(const Bytes& bytes, uint64_t start, const formats::ImageDescription& e, Bytes* file,
                    std::string* extension, std::string* error) {
    if (!e.header.ok()) {
        *error = formats::reason_words(e.header.reason);
        return false;
    }
    const uint64_t at = start + e.offset;
    if (at > bytes.size() || e.bytes > bytes.size() - at) {
        *error = formats::reason_words(formats::Reason::TRUNCATED_DATA);
        return false;
    }
    const uint8_t* stored = bytes.data() + at;
    if (e.png) {
        file->assign(stored, stored + e.bytes);
        *extension = "png";
        return true;
    }
    const uint32_t headerSize = e.bytes >= 40 ? u32le(stored) : 0;
    if (headerSize < 40 || headerSize > e.bytes) {
        *error = formats::reason_words(formats::Reason::BAD_HEADER_SIZE);
        return false;
    }
    // The colour table as the header counts it, then the colour masks a
    // 40-byte header of BI_BITFIELDS is followed by.
    const uint32_t bits = e.bitsPerPixel, used = u32le(stored + 32), compression = u32le(stored + 16);
    uint64_t table = bits <= 8 ? (used != 0 && used < (1u << bits) ? used : (1u << bits)) * 4ull : 0;
    if (compression == 3 && headerSize == 40) table += 12;
    const uint64_t pixelsAt = 14 + uint64_t(headerSize) + table;
    file->assign(14, 0);
    (*file)[0] = 'B';
    (*file)[1] = 'M';
    put_u32le(file->data() + 2, uint32_t(14 + uint64_t(e.bytes)));
    put_u32le(file->data() + 10, uint32_t(pixelsAt));
    file->insert(file->end(), stored, stored + e.bytes);
    // The stored height counts the mask rows too; a bitmap file's counts
    // the colour rows, and its size of image is left to the reader.
    put_u32le(file->data() + 14 + 8, static_cast<uint32_t>(e.rows));
    put_u32le(file->data() + 14 + 20, 0);
    *extension = "bmp";
    return true;
}

}  // namespace tamb
