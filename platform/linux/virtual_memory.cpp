// Linux stand-in for VirtualAlloc/VirtualFree. Each block carries a small
// header with its size and a live mark, so that VirtualFree(p, 0,
// MEM_RELEASE) releases the whole block without being told its size and a
// second release is seen (and counted) instead of corrupting the heap.
#include "accounting.h"

namespace plat {
namespace {

const u64 kLive = 0x5649525441A11C00ull;
const u64 kDead = 0x5649525441DEAD00ull;

struct alignas(16) Header {
    u64 mark;
    u64 size;
};

VirtualStats stats;
long failAfter = -1;
u64 limit = 0;

}  // namespace

VirtualStats virtual_stats() { return stats; }
void virtual_fail_after(long after) { failAfter = after; }
void virtual_set_limit(u64 bytes) { limit = bytes; }

void* VirtualAlloc(void* address, usize size, u32 allocationType, u32 protect) {
    if (address != nullptr || size == 0 || (allocationType & MEM_COMMIT) == 0 || protect != PAGE_READWRITE)
        return nullptr;
    if (limit != 0 && size > limit) return nullptr;
    if (failAfter == 0) return nullptr;
    if (failAfter > 0) --failAfter;
    if (size > static_cast<usize>(-1) - sizeof(Header)) return nullptr;
    void* raw = ::calloc(1, sizeof(Header) + size);
    if (raw == nullptr) return nullptr;
    Header* h = static_cast<Header*>(raw);
    h->mark = kLive;
    h->size = size;
    ++stats.blocksLive;
    ++stats.allocations;
    stats.bytesLive += size;
    return h + 1;
}

int VirtualFree(void* address, usize size, u32 freeType) {
    if (address == nullptr || size != 0 || freeType != MEM_RELEASE) {
        ++stats.badFrees;
        return 0;
    }
    Header* h = static_cast<Header*>(address) - 1;
    if (h->mark != kLive) {
        ++stats.badFrees;
        return 0;
    }
    h->mark = kDead;
    --stats.blocksLive;
    ++stats.releases;
    stats.bytesLive -= h->size;
    ::free(h);
    return 1;
}

}  // namespace plat
