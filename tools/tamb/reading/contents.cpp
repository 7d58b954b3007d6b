/*
 * Turns a file's bytes into a description without decoding pixels, and its texts into strings fit
 * to print.
 */
#include "tools/tamb/reading/contents.h"

#include <cstdio>

#include "formats/decode.h"
#include "formats/describe.h"
#include "formats/source.h"

namespace tamb {

formats::Result describe_bytes(const Bytes& bytes, formats::Description* d) {
    formats::MemorySource stream(bytes.data(), bytes.size());
    return formats::describe(&stream, d);
}

std::string text_of(const gen::string& s) {
    if (s.data == nullptr) return "";
    std::string text(s.data, s.length());
    // With no NUL, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
}

std::string printable(const std::string& text, bool keepNewlines) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Byte 0x1B becomes the four characters \x1B; bytes from 0x80 up pass unchanged, so UTF-8
        // survives.
        if ((u < 0x20 && !(keepNewlines && c == '\n')) || u == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace tamb
