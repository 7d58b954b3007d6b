// What must hold after every call of an export, whatever the input: checked
// by the fuzz targets, which stop the run at the first violation.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <set>

#include "host/host.h"
#include "tests/kit/host_kit.h"
#include "platform/linux/accounting.h"
#include "plugin/codes.h"

namespace fuzz {

[[noreturn]] inline void violated(const char* what) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

inline void expect(bool ok, const char* what) {
    if (!ok) violated(what);
}

inline host::Exports linked() { return kit::linked_exports(); }

// The units of inflating one call did (png::work_meter) against what its
// budget allowed: each inflate is allowed what is left of the budget, and
// what it takes is charged, so one load's inflating all told stays within
// one budget, however its streams are made.
inline void check_inflated(uint64_t units, uint64_t budget) {
    if (units <= budget) return;
    std::fprintf(stderr, "%llu units of inflating against a budget of %llu\n", static_cast<unsigned long long>(units),
                 static_cast<unsigned long long>(budget));
    violated("inflating within the budget");
}

inline bool is_load_code(u32 r) {
    return r == RCOK || r == BADI || r == NSUP || r == OMEM || r == USRA;
}

// After a load: the release callback ran once per allocation; every page
// holds a live block of its own, at least width x height x 4 bytes; every
// other block handed out is gone; and clearing the pages frees them all.
inline void check_load(host::Host& h, const plat::VirtualStats& before) {
    expect(h.calls.allocs == h.calls.releases, "one release call per pixel allocation");
    std::set<void*> blocks;
    for (u32 i = 0; i < h.page_count(); ++i) {
        glib::IDEPage* p = h.page(i);
        expect(p != nullptr, "no null page in the list");
        expect(p->pixels != nullptr, "every page has pixels");
        expect(p->bitsPerPixel == 32, "pages are 32-bit");
        u64 need = u64(p->width) * p->height * 4;
        expect(need != 0, "no empty page");
        expect(plat::virtual_block_size(p->pixels) >= need, "pixel block as large as the page");
        expect(blocks.insert(p->pixels).second, "no two pages share a block");
    }
    plat::VirtualStats after = plat::virtual_stats();
    expect(after.badFrees == before.badFrees, "nothing freed twice");
    expect(after.blocksLive == before.blocksLive + h.page_count(), "every block not in a page was released");
    h.clear_pages();
    expect(plat::virtual_stats().blocksLive == before.blocksLive, "pages free their blocks");
}

}  // namespace fuzz
