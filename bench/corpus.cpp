#include "bench/corpus.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bench/ours.h"
#include "plugin/codes.h"

namespace bench {
namespace {

void files_under(const std::string& dir, std::vector<std::string>* out) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        if (e->d_type == DT_DIR)
            files_under(path, out);
        else
            out->push_back(path);
    }
    closedir(d);
}

kit::Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return kit::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string corpus_dir() {
    const char* env = std::getenv("TAMB_CORPUS");
    return env != nullptr ? env : TAMB_BENCH_CORPUS_DIR;
}

std::vector<Case> corpus_cases(size_t* refused) {
    *refused = 0;
    const std::string root = corpus_dir() + "/valid";
    std::vector<std::string> paths;
    files_under(root, &paths);
    std::sort(paths.begin(), paths.end());
    std::vector<Case> cases;
    for (const std::string& path : paths) {
        Case c;
        c.bytes = read_all(path);
        c.id = path.substr(root.size() + 1);
        c.label = c.id;
        const bool riff = c.bytes.size() >= 4 && std::memcmp(c.bytes.data(), "RIFF", 4) == 0;
        c.kind = riff ? Kind::Animated : c.bytes.size() >= 4 && c.bytes[2] == 2 ? Kind::Cursor : Kind::Icon;
        c.bits = 0;
        Source s;
        if (c.bytes.empty() || s.load(c) != RCOK || s.source.pages.count == 0) {
            ++*refused;
            continue;
        }
        bool complete = true;
        for (u32 i = 0; i < s.source.pages.count; ++i) {
            const glib::IDEPage* p = s.source.pages.data[i];
            if (p == nullptr || p->pixels == nullptr) {
                complete = false;
                break;
            }
            Page page{p->width, p->height, {}};
            page.expected.assign(p->pixels, p->pixels + size_t(p->width) * p->height);
            c.pages.push_back(std::move(page));
        }
        c.images = int(c.pages.size());
        if (!complete) {
            ++*refused;
            continue;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace bench
