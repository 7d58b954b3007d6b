// Output files appear whole or not at all: the bytes go to a temporary
// file in the same folder, which is then renamed over the final name.
// Nothing is flushed to the disk here: a run syncs its output folder's file
// system once at the end, which costs far less than an fsync per file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace tamb {

// Calls write with the open temporary file; it returns false with a
// reason to give up. On any failure the temporary file is removed and an
// existing file at `path` is left as it was.
bool write_atomically(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& write,
                      std::string* error);

}  // namespace tamb
