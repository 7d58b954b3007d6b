// Writes the benchmark's cases into a folder as files (ID.ico, .cur or
// .ani), for benchmarks of other hosts that read files (the Python
// package's speed script).
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/cases.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const bench::Case& c : bench::make_cases()) {
        const char* ext = c.kind == bench::Kind::Icon ? ".ico" : c.kind == bench::Kind::Cursor ? ".cur" : ".ani";
        const std::string path = std::string(argv[1]) + "/" + c.id + ext;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
