/*
 * Turns the files under the corpus's valid folder into benchmark cases by loading each one once
 * and keeping the pixels of that load as the expected pages. A file that is empty, fails to load
 * or lacks the pixels of a page is counted in *refused and left out.
 */
#include "bench/corpus.h"

#include <cstring>

#include "bench/ours.h"
#include "plugin/codes.h"
#include "tests/kit/corpus.h"

namespace bench {

std::vector<Case> corpus_cases(size_t* refused) {
    *refused = 0;
    const std::string root = corpus_dir() + "/valid";
    std::vector<Case> cases;
    for (const std::string& path : kit::files_under(root)) {
        Case c;
        c.bytes = kit::read_all(path);
        c.id = path.substr(root.size() + 1);
        c.label = c.id;
        const bool riff = c.bytes.size() >= 4 && std::memcmp(c.bytes.data(), "RIFF", 4) == 0;
        // Byte 2 is the low byte of the type word in an icon file's header, and 2 there means a
        // cursor. RIFF is ruled out first.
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
            // The pixels are copied because the Source lives for only this turn of the loop.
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
