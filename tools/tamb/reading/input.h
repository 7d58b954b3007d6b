// The files named on the command line: a path, or "-" for standard input,
// which is read once into memory and then handed out again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/limits.h"

namespace tamb {

typedef std::vector<uint8_t> Bytes;

inline bool is_stdin(const std::string& name) { return name == "-"; }

// The most bytes an input may hold: the library's limit for what a host
// reads of one input (formats/limits.h says why), so that a huge file (or
// an endless pipe) is not read whole only to be refused.
const size_t MAX_INPUT_BYTES = static_cast<size_t>(limits::MAX_INPUT_BYTES);

// The whole input. False with the reason when it cannot be read or holds
// more than MAX_INPUT_BYTES.
bool read_input(const std::string& name, Bytes* bytes, std::string* error);
// Up to `size` bytes from the start of the input (fewer when it is shorter
// or cannot be read).
Bytes read_head(const std::string& name, size_t size);
// Why a path cannot be opened for reading, as the system says it ("" when
// it can be).
std::string open_failure(const std::string& path);

// The name a file's pictures are written under: its file name without the
// folder, never one that leads out of the output folder ("file" for "." or
// ".."); "stdin" for standard input.
std::string output_name(const std::string& name);

// One input of a run: a name as given or found under a folder, or a name
// that is not to be read (`error` says why).
struct Input {
    std::string name;
    std::string error;
};

// The inputs named on the command line. A folder is an error without
// `recursive`; with it, the regular files under it whose extension is one
// of `extensions` (compared without case), in name order. Links to folders
// inside it are not followed.
std::vector<Input> expand_inputs(const std::vector<std::string>& names, bool recursive,
                                 const std::vector<std::string>& extensions);

}  // namespace tamb
