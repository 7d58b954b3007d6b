#include "tests/kit/corpus.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kit {

std::string corpus_dir() {
    const char* env = std::getenv("TAMB_CORPUS");
    return env != nullptr ? env : TAMB_CORPUS_DIR;
}

std::vector<std::string> files_under(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return out;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        std::vector<std::string> inner = files_under(path);
        if (inner.empty() && name.find('.') != std::string::npos) out.push_back(path);
        out.insert(out.end(), inner.begin(), inner.end());
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kit
