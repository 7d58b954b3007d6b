/*
 * Puts result codes into words and sends finished error lines to standard error. A caller
 * classifies the first bytes of a file with the format readers' own sniffing and passes the
 * resulting Kind along with the code. Only the unreadable-data answer uses that Kind; every other
 * code reads the same for any file.
 */
#include "tools/tamb/answers.h"

#include <cstdio>

#include "formats/sniff.h"
#include "host/host.h"
#include "tools/tamb/input.h"
#include "plugin/codes.h"

namespace tamb {

Kind kind_of(const uint8_t* head, size_t size) {
    // As the format readers tell it.
    formats::Reason why;
    // sniff's reason is dropped, since only the format matters here.
    switch (formats::sniff(head, size, &why)) {
        case formats::Format::ICON: return Kind::Icon;
        case formats::Format::CURSOR: return Kind::Cursor;
        case formats::Format::ANIMATED_CURSOR: return Kind::AnimatedCursor;
        case formats::Format::UNKNOWN: break;
    }
    return Kind::Unknown;
}

namespace {

const char* kind_words(Kind kind) {
    switch (kind) {
        case Kind::Icon: return "an icon";
        case Kind::Cursor: return "a cursor";
        case Kind::AnimatedCursor: return "an animated cursor";
        case Kind::Unknown: break;
    }
    return "an icon, a cursor or an animated cursor";
}

}  // namespace

std::string printable_code(uint32_t code) {
    std::string name = host::fourcc(code);
    // Bytes from 0x80 up fail one of the two tests whether char is signed (negative, below 0x20)
    // or unsigned (above 0x7E).
    for (char c : name)
        if (c < 0x20 || c > 0x7E) return "????";
    return name;
}

std::string code_words(uint32_t code, Kind kind) {
    switch (code) {
        case RCOK: return "done";
        case BADI: return std::string("the data cannot be read as ") + kind_words(kind);
        case NSUP:
            // One sentence whatever the file looks like; the reason that
            // follows it says what is wrong.
            return "not an icon, cursor or animated cursor that can be read";
        case MISS: return "the file cannot be opened for reading";
        case WERR: return "the file cannot be opened for writing";
        case OMEM: return "not enough memory for an image";
        case USRA: return "the load was cancelled";
        default: break;
    }
    // The longest text is 30 characters and a zero, so nothing is cut.
    char text[48];
    std::snprintf(text, sizeof text, "an unknown answer (0x%08X)", code);
    return text;
}

void error_line_text(const std::string& line) {
    std::fflush(stdout);  // keep the order of the two streams when they share a terminal
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace tamb
