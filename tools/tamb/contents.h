// What a file holds, read by the formats library linked into the program
// (headers only, no pixels): what `list` prints, what extract's indexes and
// filters go by, and the reasons its failure lines give.
#pragma once

#include <cstdint>
#include <string>

#include "formats/describe.h"
#include "formats/reason.h"
#include "tools/tamb/input.h"
#include "tools/tamb/report.h"

namespace tamb {

// Describes the bytes into *d (every entry, frame and step).
formats::Result describe_bytes(const Bytes& bytes, formats::Description* d);

// The host's code for a reason, as the exports answer it (plugin/'s table).
uint32_t code_for(formats::Reason reason);
// Whether the reason is about one image rather than the file as a whole
// (its header, its directory, its animation).
bool is_image_reason(formats::Reason reason);
// The reason's words (with a PNG chunk's name), and where it arose; a
// reason about the whole file names no image.
Failure failure_for(const formats::Result& result, uint32_t code);
Failure failure_for(const formats::Result& result);

// The library's answer for a whole file in words: the reason the
// description finds when it cannot read the file either, else the code's
// words for what the first bytes look like; for a file that cannot be
// opened, the system's reason.
Failure failure(uint32_t code, const Bytes& bytes);
Failure failure(uint32_t code, const std::string& name);

// A text of the description as the file holds it (INAM, IART): up to its
// first NUL.
std::string text_of(const gen::string& s);
// The text with control characters written as \xNN, so that bytes from a
// file cannot drive the terminal it is printed on.
// keepNewlines: a line feed stays one.
std::string printable(const std::string& text, bool keepNewlines = false);

}  // namespace tamb
