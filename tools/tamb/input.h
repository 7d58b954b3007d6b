// The files named on the command line: a path, or "-" for standard input,
// which is read once into memory and then handed out again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamb {

typedef std::vector<uint8_t> Bytes;

inline bool is_stdin(const std::string& name) { return name == "-"; }

// The whole input. False with the reason when it cannot be read.
bool read_input(const std::string& name, Bytes* bytes, std::string* error);
// Up to `size` bytes from the start of the input (fewer when it is shorter
// or cannot be read).
Bytes read_head(const std::string& name, size_t size);
// Why a path cannot be opened for reading, as the system says it ("" when
// it can be).
std::string open_failure(const std::string& path);

// The name a file's pictures are written under: the file name without its
// folder and last extension; "stdin" for standard input.
std::string output_stem(const std::string& name);

}  // namespace tamb
