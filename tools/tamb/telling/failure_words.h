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

// The one rule by which every command tells a failure and ends (the
// README's "Errors"):
// - a failure is one line on standard error, "SUBJECT: words", SUBJECT being
//   what the fault is about: the input ("FILE: CODE: frame F: image I:
//   words", the parts that apply), or the output or folder that cannot be
//   written ("OUT: cannot write: it is a folder"); a fault of no file (the
//   command line, the plug-in, memory) has the subject "tamb", never a
//   command's name;
// - the exit status is 0 when every file succeeded, 1 when any failed, 2
//   for a wrong command line (told before anything is written, with a hint
//   to the command's help), 130 after Ctrl-C.
const int kDoneStatus = 0, kFailedStatus = 1, kUsageStatus = 2, kInterruptedStatus = 130;
// 130 after Ctrl-C, else 1 when anything failed, else 0.
int exit_status(bool anyFailed);
// "tamb: words (try 'tamb COMMAND --help')", on standard error; gives
// kUsageStatus.
int usage_error(const std::string& command, const std::string& words);
// "SUBJECT: words" on standard error.
void error_line(const std::string& subject, const std::string& words);
// The words for an output: "cannot write: WHY", "cannot sync: WHY",
// "cannot make the folder: WHY".
std::string cannot(const std::string& what, const std::string& why);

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
