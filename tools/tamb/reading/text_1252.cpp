/*
 * Converts text between UTF-8 and Windows-1252 one character at a time, with kHigh serving both
 * directions. Towards Windows-1252, next_code_point decodes and checks each sequence, and the
 * first character without a byte ends the conversion. The way back cannot fail, since each byte
 * maps to some code point.
 */
#include "tools/tamb/reading/text_1252.h"

#include <cstdint>
#include <cstdio>

namespace tamb {
namespace {

// The characters of bytes 0x80 to 0x9F; 0 where the code page has none.
const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The next code point of UTF-8 text, or -1 for bytes that are not UTF-8.
long next_code_point(const std::string& s, size_t* i) {
    // The index moves only when a whole sequence has been accepted. For E2 82 AC, extra is 2 and
    // the lead byte gives 2; the next bytes make it 0x82, then 0x20AC.
    const unsigned char c = s[*i];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence needing bytes past the end is refused here, before the loop below reads them.
    if (extra < 0 || *i + extra >= s.size() + (extra == 0 ? 1 : 0)) return -1;
    long cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const unsigned char d = s[*i + k];
        if ((d & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (d & 0x3F);
    }
    // The least value each length may encode: C0 80 decodes to 0, below 0x80, and is refused as
    // overlong. Surrogates and values above 0x10FFFF go the same way.
    static const long kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    *i += extra + 1;
    return cp;
}

}  // namespace

// On failure, out still holds the characters converted before the one at fault.
bool to_windows_1252(const std::string& utf8, std::string* out, std::string* error) {
    out->clear();
    for (size_t i = 0; i < utf8.size();) {
        const size_t at = i;
        const long cp = next_code_point(utf8, &i);
        if (cp < 0) {
            *error = "is not UTF-8 text";
            return false;
        }
        int byte = -1;
        // These ranges have the same numbers in both sets. U+0080 to U+009F are left out, as the
        // code page uses those bytes for other characters: U+20AC matches kHigh[0] and becomes
        // 0x80.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) byte = int(cp);
        for (int k = 0; k < 32 && byte < 0; ++k)
            if (kHigh[k] != 0 && kHigh[k] == cp) byte = 0x80 + k;
        if (byte < 0) {
            char code[24];
            std::snprintf(code, sizeof code, "U+%04lX", cp);
            *error = "holds '" + utf8.substr(at, i - at) + "' (" + code + "), which Windows-1252 lacks";
            return false;
        }
        out->push_back(char(byte));
    }
    return true;
}

namespace {

// Three bytes are the longest form needed: the table's values and U+FFFD all lie below 0x10000.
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
        const uint8_t b = static_cast<uint8_t>(ch);
        uint32_t c = b;
        if (b >= 0x80 && b < 0xA0) c = kHigh[b - 0x80] != 0 ? kHigh[b - 0x80] : 0xFFFD;
        append_utf8(c, &out);
    }
    return out;
}

}  // namespace tamb
