// What a file holds, read by the formats library linked into the program
// (headers only, no pixels): what `list` prints and what extract's indexes
// and filters go by. Its failures are worded in failure_words.h.
#pragma once

#include <cstdint>
#include <string>

#include "formats/describe.h"
#include "formats/reason.h"
#include "tools/tamb/reading/input.h"

namespace tamb {

// Describes the bytes into *d (every entry, frame and step).
formats::Result describe_bytes(const Bytes& bytes, formats::Description* d);

// A text of the description as the file holds it (INAM, IART): up to its
// first NUL.
std::string text_of(const gen::string& s);
// The text with control characters written as \xNN, so that bytes from a
// file cannot drive the terminal it is printed on.
// keepNewlines: a line feed stays one.
std::string printable(const std::string& text, bool keepNewlines = false);

}  // namespace tamb
