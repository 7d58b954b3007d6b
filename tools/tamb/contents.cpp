/*
 * Reads what a file holds from its headers and turns a reason or a code into a Failure that can be
 * printed. describe_bytes feeds the description; the failure functions go from a file name to its
 * bytes, from the bytes to a description, and from a failed description to failure_for, which sets
 * the words and the place. text_of and printable prepare text taken from files for output.
 */
#include "tools/tamb/contents.h"

#include <cstdio>

#include "formats/decode.h"
#include "formats/describe.h"
#include "formats/source.h"
#include "plugin/codes.h"
#include "plugin/reason_codes.h"
#include "tools/tamb/answers.h"

namespace tamb {

formats::Result describe_bytes(const Bytes& bytes, formats::Description* d) {
    formats::MemorySource stream(bytes.data(), bytes.size());
    return formats::describe(&stream, d);
}

uint32_t code_for(formats::Reason reason) { return code_of(reason); }

bool is_image_reason(formats::Reason reason) {
    using formats::Reason;
    switch (reason) {
        case Reason::OK:
        case Reason::TRUNCATED_HEADER:
        case Reason::TRUNCATED_RIFF_HEADER:
        case Reason::NOT_ICON_OR_CURSOR:
        case Reason::NOT_ANIMATED_CURSOR:
        case Reason::NO_IMAGES:
        case Reason::WRONG_KIND:
        case Reason::TRUNCATED_DIRECTORY:
        case Reason::FRAMES_NOT_ICONS:
        case Reason::TOO_MANY_FRAMES:
        case Reason::TOO_MANY_PAGES:
        case Reason::CANCELLED: return false;
        // A reason not listed above counts as one about an image, so a new reason about the whole
        // file has to be added to the list.
        default: return true;
    }
}

Failure failure_for(const formats::Result& result, uint32_t code) {
    Failure f;
    f.code = code;
    if (result.frame >= 0) f.frame = static_cast<uint32_t>(result.frame);
    if (result.image >= 0 && is_image_reason(result.reason)) f.image = static_cast<uint32_t>(result.image);
    // The words alone: the frame and image are the failure line's to place.
    formats::Result words = result;
    words.frame = words.image = -1;
    char text[formats::RESULT_TEXT_SIZE];
    formats::result_text(words, text, sizeof text);
    f.words = text;
    return f;
}

Failure failure_for(const formats::Result& result) { return failure_for(result, code_for(result.reason)); }

Failure failure(uint32_t code, const Bytes& bytes) {
    if (code == BADI || code == NSUP) {
        formats::Description d;
        const formats::Result r = describe_bytes(bytes, &d);
        // A description that succeeds leaves the reason unknown here, so the code's own words
        // follow instead.
        if (!r.ok()) return failure_for(r, code);
    }
    return Failure(code, code_words(code, kind_of(bytes.data(), bytes.size())));
}

Failure failure(uint32_t code, const std::string& name) {
    if (code == MISS && !is_stdin(name)) {
        Failure f(code, code_words(code, Kind::Unknown));
        const std::string why = open_failure(name);
        if (!why.empty()) f.words += ": " + why;
        return f;
    }
    Bytes bytes;
    std::string ignored;
    read_input(name, &bytes, &ignored);
    return failure(code, bytes);
}

std::string text_of(const gen::string& s) {
    if (s.data == nullptr) return "";
    std::string text(s.data, s.length());
    // Without a NUL, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
}

std::string printable(const std::string& text, bool keepNewlines) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Tested as unsigned, so bytes from 0x80 up, as in UTF-8, pass unchanged; a tab becomes
        // \x09.
        if ((u < 0x20 && !(keepNewlines && c == '\n')) || u == 0x7F) {
            // Backslash, x, two digits and the closing NUL.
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
