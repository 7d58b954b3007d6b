/*
 * Puts result codes and formats::Result reasons into words, writes error lines and picks the exit
 * status. The failure functions build a Failure: given only a code, they describe the bytes again
 * to find a precise reason, and fall back on code_words with the kind that sniffing finds. Error
 * lines written here all end in error_line_text.
 */
#include "tools/tamb/telling/failure_words.h"

#include <cstdio>

#include "formats/sniff.h"
#include "host/host.h"
#include "tools/tamb/reading/input.h"
#include "plugin/codes.h"
#include "plugin/reason_codes.h"
#include "tools/tamb/reading/contents.h"
#include "tools/tamb/cli/interrupt.h"

namespace tamb {

// The reason sniff gives is dropped; only the format matters for the wording.
Kind kind_of(const uint8_t* head, size_t size) {
    // As the format readers tell it.
    formats::Reason why;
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
    for (char c : name)
        if (c < 0x20 || c > 0x7E) return "????";
    return name;
}

// The kind changes only the words for BADI; the other codes read the same for any file.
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
    // A code not listed above is shown as its number in hexadecimal, so that it can still be
    // looked up.
    char text[48];
    std::snprintf(text, sizeof text, "an unknown answer (0x%08X)", code);
    return text;
}

int exit_status(bool anyFailed) {
    // An interruption outranks failures: a run with failed files that was also interrupted gives
    // 130, not 1.
    if (interrupted()) return kInterruptedStatus;
    return anyFailed ? kFailedStatus : kDoneStatus;
}

int usage_error(const std::string& command, const std::string& words) {
    error_line_text("tamb: " + words + " (try 'tamb " + command + " --help')");
    return kUsageStatus;
}

void error_line(const std::string& subject, const std::string& words) { error_line_text(subject + ": " + words); }

std::string cannot(const std::string& what, const std::string& why) { return "cannot " + what + ": " + why; }

void error_line_text(const std::string& line) {
    std::fflush(stdout);  // keep the order of the two streams when they share a terminal
    std::fprintf(stderr, "%s\n", line.c_str());
}

uint32_t code_for(formats::Reason reason) { return code_of(reason); }

// Decides whether a failure may name an image. A reason not listed here counts as an image's, so a
// new reason about the whole file must be added to the list, or its failures will carry an image
// number.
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
        default: return true;
    }
}

// The code is the caller's and need not be the one the reason maps to, which lets a file keep the
// code it was refused with while the words give the finer reason.
Failure failure_for(const formats::Result& result, uint32_t code) {
    Failure f;
    f.code = code;
    // A negative frame or image means none. Frame 2, image 0 with BAD_SIZE keeps both numbers;
    // with TRUNCATED_DIRECTORY it keeps the frame and drops the image.
    if (result.frame >= 0) f.frame = static_cast<uint32_t>(result.frame);
    if (result.image >= 0 && is_image_reason(result.reason)) f.image = static_cast<uint32_t>(result.image);
    // The words alone: the frame and image are the failure line's to place.
    formats::Result words = result;
    // Without this, result_text could name the places a second time, next to those failure_line
    // adds.
    words.frame = words.image = -1;
    char text[formats::RESULT_TEXT_SIZE];
    formats::result_text(words, text, sizeof text);
    f.words = text;
    return f;
}

Failure failure_for(const formats::Result& result) { return failure_for(result, code_for(result.reason)); }

Failure failure(uint32_t code, const Bytes& bytes) {
    // Only these two codes speak of the content, so only they are worth a new description. If that
    // succeeds, the code's general words have to do.
    if (code == BADI || code == NSUP) {
        formats::Description d;
        const formats::Result r = describe_bytes(bytes, &d);
        if (!r.ok()) return failure_for(r, code);
    }
    return Failure(code, code_words(code, kind_of(bytes.data(), bytes.size())));
}

Failure failure(uint32_t code, const std::string& name) {
    // Standard input is not opened by name, so there is no open failure to ask about, and it takes
    // the path below.
    if (code == MISS && !is_stdin(name)) {
        Failure f(code, code_words(code, Kind::Unknown));
        const std::string why = open_failure(name);
        if (!why.empty()) f.words += ": " + why;
        return f;
    }
    Bytes bytes;
    std::string ignored;
    // The input is read again just to word the failure. The read's own error is ignored, since the
    // code to report is already settled.
    read_input(name, &bytes, &ignored);
    return failure(code, bytes);
}

}  // namespace tamb
