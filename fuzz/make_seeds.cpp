// Writes the fuzzers' seed corpora from the project's own fixtures:
// DIR/load (each file behind the two option bytes of the load target),
// DIR/info and DIR/check (the files as they are).
//
//   make_seeds DIR
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/fixtures/fixtures.h"

namespace {

bool write(const std::string& path, const kit::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    for (const char* sub : {"", "/load", "/info", "/check"}) mkdir((dir + sub).c_str(), 0755);
    // Option bytes of the load target: every request kind, with and without
    // progress and cancelling.
    const uint8_t options[][2] = {{0, 0}, {4, 32}, {1 | 2 | 4, 16}, {4 | 8, 1}, {16, 0}};
    int n = 0;
    for (const kit::Fixture& fx : kit::fixtures()) {
        for (const auto& o : options) {
            kit::Bytes seed = {o[0], o[1]};
            seed.insert(seed.end(), fx.bytes.begin(), fx.bytes.end());
            if (!write(dir + "/load/" + std::to_string(o[0]) + "-" + fx.name, seed)) return 1;
        }
        if (!write(dir + "/info/" + fx.name, fx.bytes) || !write(dir + "/check/" + fx.name, fx.bytes)) return 1;
        ++n;
    }
    std::printf("%d fixtures written to %s\n", n, dir.c_str());
    return 0;
}
