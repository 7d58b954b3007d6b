/*
 * Builds JSON text by hand, as an object on one line. JsonLine starts with an open brace, its add
 * methods append a key and then a value, and text() closes a copy, so more can be added
 * afterwards. json_string escapes names and string values alike, stepping through them with
 * utf8_length.
 */
#include "tools/tamb/json.h"

#include <cstdio>

namespace tamb {
namespace {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t utf8_length(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t min;
    uint32_t cp;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { n = 2; min = 0x80; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; min = 0x800; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; min = 0x10000; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: E2 82 AC goes from 2 to 130 to 8364, which is U+20AC.
        cp = (cp << 6) | (t & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values past the Unicode range and
    // surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string json_string(const std::string& value) {
    std::string out = "\"";
    for (size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        size_t n = utf8_length(value, i);
        if (n == 0) {
            out += "\\ufffd";
            // Only one byte is skipped, so decoding resumes at the very next one; a cut-off E2 82
            // at the end gives two replacements.
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(value, i, n);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
        i += n;
    }
    return out + "\"";
}

void JsonLine::key(const char* name) {
    // body_ starts as a single brace, so a size above 1 means a pair came before and a comma is
    // needed.
    if (body_.size() > 1) body_ += ',';
    body_ += json_string(name);
    body_ += ':';
}

JsonLine& JsonLine::add(const char* name, const std::string& value) {
    key(name);
    body_ += json_string(value);
    return *this;
}

JsonLine& JsonLine::add(const char* name, int64_t value) {
    key(name);
    body_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::add_null(const char* name) {
    key(name);
    body_ += "null";
    return *this;
}

}  // namespace tamb
