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
        // A folder is what opens as one, whatever the file system reports
        // in d_type; an empty folder with a dot in its name is no file.
        if (DIR* sub = opendir(path.c_str())) {
            closedir(sub);
            std::vector<std::string> inner = files_under(path);
            out.insert(out.end(), inner.begin(), inner.end());
        } else if (name.find('.') != std::string::npos) {
            out.push_back(path);
        }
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
