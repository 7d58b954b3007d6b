// The one place where failures are put in words: result codes, the
// library's reasons, whole files that cannot be read, and the error line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/reason.h"
#include "tools/tamb/reading/input.h"
#include "tools/tamb/telling/report.h"

namespace tamb {

// What the first bytes of a file look like, for the wording of errors.
enum class Kind { Icon, Cursor, AnimatedCursor, Unknown };
Kind kind_of(const uint8_t* head, size_t size);

// The code's four characters, "????" when they are not printable.
std::string printable_code(uint32_t code);
// "the data cannot be read as an animated cursor".
std::string code_words(uint32_t code, Kind kind);

// Writes the line on standard error, after what standard output holds.
void error_line_text(const std::string& line);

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

}  // namespace tamb
