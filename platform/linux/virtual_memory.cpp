// Linux stand-in for VirtualAlloc/VirtualFree, process-wide like the real
// thing: a block allocated by one module (the host) may be released by
// another (the plug-in, which carries its own copy of this file).
//
// So a block describes itself: each is its own mapping, a header page in
// front and an inaccessible guard page right behind the data, which ends
// exactly at the guard (an overrun faults at once). VirtualFree(p, 0,
// MEM_RELEASE) finds the header from p alone, checks that the header page
// is mapped before reading it, and unmaps the whole block; a second release
// or a pointer that never came from here is refused and counted.
#include <errno.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include "accounting.h"

namespace plat {
namespace {

const u64 kLive = 0x5649525441A11C01ull;

struct Header {
    u64 mark;
    void* base;
    usize total;
    usize size;
    void* data;
};

// Counters of this copy of the stand-in (a block released by another
// module's copy is counted there).
VirtualStats stats;
long failAfter = -1;
u64 limit = 0;

usize page_size() {
    static usize size = static_cast<usize>(::sysconf(_SC_PAGESIZE));
    return size;
}

usize round_up(usize n, usize to) { return (n + to - 1) / to * to; }

// The header of the block that would hold p, or null when there is none.
// The read is of a page known to be mapped, but possibly of someone else's
// memory, so it is not instrumented.
__attribute__((no_sanitize("address"))) Header* header_of(void* p) {
    const usize page = page_size();
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (at < 2 * page) return nullptr;
    uintptr_t headerPage = (at & ~(uintptr_t(page) - 1)) - page;
    if (::msync(reinterpret_cast<void*>(headerPage), page, MS_ASYNC) != 0) return nullptr;  // not mapped
    Header* h = reinterpret_cast<Header*>(headerPage);
    if (h->mark != kLive || h->data != p || h->base != reinterpret_cast<void*>(headerPage)) return nullptr;
    return h;
}

}  // namespace

VirtualStats virtual_stats() { return stats; }
void virtual_fail_after(long after) { failAfter = after; }
void virtual_set_limit(u64 bytes) { limit = bytes; }

u64 virtual_block_size(void* p) {
    Header* h = p != nullptr ? header_of(p) : nullptr;
    return h != nullptr ? h->size : 0;
}

void* VirtualAlloc(void* address, usize size, u32 allocationType, u32 protect) {
    if (address != nullptr || size == 0 || (allocationType & MEM_COMMIT) == 0 || protect != PAGE_READWRITE)
        return nullptr;
    if (limit != 0 && size > limit) return nullptr;
    if (failAfter == 0) return nullptr;
    if (failAfter > 0) --failAfter;
    const usize page = page_size();
    if (size > (static_cast<usize>(-1) >> 1)) return nullptr;
    const usize dataPages = round_up(size, page);
    const usize total = page + dataPages + page;
    void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    u8* guard = static_cast<u8*>(base) + page + dataPages;
    if (::mprotect(guard, page, PROT_NONE) != 0) {
        ::munmap(base, total);
        return nullptr;
    }
    Header* h = static_cast<Header*>(base);
    h->mark = kLive;
    h->base = base;
    h->total = total;
    h->size = size;
    h->data = guard - round_up(size, 16);
    ++stats.blocksLive;
    ++stats.allocations;
    stats.bytesLive += size;
    return h->data;
}

int VirtualFree(void* address, usize size, u32 freeType) {
    Header* h = address != nullptr && size == 0 && freeType == MEM_RELEASE ? header_of(address) : nullptr;
    if (h == nullptr) {
        ++stats.badFrees;
        return 0;
    }
    const usize bytes = h->size;
    h->mark = 0;
    ::munmap(h->base, h->total);
    --stats.blocksLive;
    ++stats.releases;
    stats.bytesLive -= bytes;
    return 1;
}

}  // namespace plat
