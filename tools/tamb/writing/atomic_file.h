// Output files appear whole or not at all: the bytes go to a temporary
// file in the same folder, which is then renamed over the final name. A
// signal that ends the program removes the temporary file first
// (tools/tamb/cli/interrupt.h), and after Ctrl-C nothing is renamed.
//
// Only a regular file is ever replaced, and it keeps its mode (and its
// owner, where the system lets us): a FIFO, a device or a folder of that
// name is refused, never turned into a file.
//
// Nothing is flushed to the disk per file: every command that writes syncs
// its output folder's file system once before it exits (sync_outputs),
// which costs far less than an fsync per file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace tamb {

struct WriteFault {
    // The temporary file could not be made: the folder is at fault (read
    // only, full, not ours), so no other output in it can succeed either.
    bool folder = false;
};

// Calls write with the open temporary file; it returns false with a
// reason to give up. On any failure the temporary file is removed and an
// existing file at `path` is left as it was.
bool write_atomically(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& write,
                      std::string* error, WriteFault* fault = nullptr);

// The folder `path` is in ("." for a bare name).
std::string folder_of(const std::string& path);

// Makes everything written under `dir` durable: one syncfs of its file
// system.
bool sync_outputs(const std::string& dir, std::string* error);

}  // namespace tamb
