// Writes the fuzzers' seed corpora from the project's own fixtures and,
// when a folder of real files is given (the shared corpus, read where it
// lies, never copied into the repository), from every .ico, .cur and .ani
// file in it: DIR/load (each file behind the two option bytes of the load
// target), DIR/info and DIR/check (the files as they are).
//
//   make_seeds DIR [REAL_FILES]
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/fixtures.h"

namespace {

bool write(const std::string& path, const kit::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool is_icon_file(const std::string& name) {
    std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".ico" || ext == ".cur" || ext == ".ani";
}

// Every icon file under `root`, as fixtures named after their path below it.
void real_files(const std::string& root, const std::string& below, std::vector<kit::Fixture>* out) {
    DIR* d = opendir((root + below).c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = root + below + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            real_files(root, below + "/" + name, out);
        } else if (is_icon_file(name)) {
            std::ifstream in(path, std::ios::binary);
            kit::Fixture fx;
            fx.name = "real" + below + "/" + name;
            std::replace(fx.name.begin(), fx.name.end(), '/', '-');
            fx.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            out->push_back(fx);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_seeds DIR [REAL_FILES]\n");
        return 2;
    }
    std::string dir = argv[1];
    for (const char* sub : {"", "/load", "/info", "/check"}) mkdir((dir + sub).c_str(), 0755);
    // Option bytes of the load target: every request kind, with and without
    // progress and cancelling.
    const uint8_t options[][2] = {{0, 0}, {4, 32}, {1 | 2 | 4, 16}, {4 | 8, 1}, {16, 0}};
    std::vector<kit::Fixture> all = kit::fixtures();
    const size_t own = all.size();
    if (argc == 3) real_files(argv[2], "", &all);
    for (const kit::Fixture& fx : all) {
        for (const auto& o : options) {
            kit::Bytes seed = {o[0], o[1]};
            seed.insert(seed.end(), fx.bytes.begin(), fx.bytes.end());
            if (!write(dir + "/load/" + std::to_string(o[0]) + "-" + fx.name, seed)) return 1;
        }
        if (!write(dir + "/info/" + fx.name, fx.bytes) || !write(dir + "/check/" + fx.name, fx.bytes)) return 1;
    }
    std::printf("%zu fixtures and %zu real files written to %s\n", own, all.size() - own, dir.c_str());
    return 0;
}
