/*
 * Decodes Windows-1252 to UTF-8 one byte at a time: kHigh supplies the characters of 0x80 to 0x9F,
 * other bytes are their own code points, and append_utf8 encodes the result, so no input fails.
 */
#include "tools/tamb/text_from_1252.h"

#include <cstdint>

namespace tamb {
namespace {

// 0x80..0x9F, where the code page departs from Latin-1.
const uint16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                            0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Three bytes at most, enough for code points up to 0xFFFF and so for all of kHigh: 0x20AC becomes
// E2 82 AC.
void append_utf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | (c >> 6));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (c >> 12));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string utf8_from_1252(const std::string& text) {
    std::string out;
    for (char ch : text) {
        // The unsigned value is needed for the range test and the table index, as char may be
        // signed.
        const uint8_t b = static_cast<uint8_t>(ch);
        append_utf8(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b, &out);
    }
    return out;
}

}  // namespace tamb
