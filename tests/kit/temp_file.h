// A file in the temporary folder holding the given bytes, removed afterwards:
// for loading a fixture by path as well as from memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tests/kit/builder.h"

namespace kit {

class TempFile {
public:
    explicit TempFile(const Bytes& bytes) {
        char name[] = "/tmp/tamb-test-XXXXXX";
        int fd = mkstemp(name);
        path = name;
        if (fd >= 0) {
            if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) path.clear();
            close(fd);
        }
    }
    ~TempFile() { std::remove(path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path;
};

}  // namespace kit
