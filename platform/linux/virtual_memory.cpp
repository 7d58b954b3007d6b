// Linux stand-in for VirtualAlloc/VirtualFree.
//
// Live blocks are kept in a table from address to size, so that
// VirtualFree(p, 0, MEM_RELEASE) releases the whole block without being told
// its size, and a second release or an address that never came from here is
// refused and counted without touching memory the stand-in does not own.
//
// The real functions are process-wide: a block the host allocates may be
// released by the plug-in, which carries its own copy of this file. So the
// table lives behind four C functions of default visibility; a host that
// exports them (-Wl,--export-dynamic-symbol=tamb_virtual_*) makes the
// plug-in's copy bind to its own, and both then share one table.
#include <mutex>
#include <unordered_map>

#include "platform/linux/accounting.h"

namespace plat {
namespace {

// Several threads may load at once, and a host's blocks may be released on
// another thread than the one that made them: the table, the counters and
// the failure settings are touched only under this lock.
VirtualStats stats;
long failAfter = -1;
u64 limit = 0;

// Never destroyed: a block may still be released while statics go away.
std::unordered_map<void*, u64>& live_blocks() {
    static std::unordered_map<void*, u64>* blocks = new std::unordered_map<void*, u64>();
    return *blocks;
}
std::mutex& lock() {
    static std::mutex* m = new std::mutex();
    return *m;
}

}  // namespace
}  // namespace plat

#define TAMB_SHARED extern "C" __attribute__((visibility("default")))

TAMB_SHARED void* tamb_virtual_alloc(usize size) {
    using namespace plat;
    {
        std::lock_guard<std::mutex> held(lock());
        if (limit != 0 && size > limit) return nullptr;
        if (failAfter == 0) return nullptr;
        if (failAfter > 0) --failAfter;
    }
    void* block = ::calloc(1, size);  // committed pages read as zero
    if (block == nullptr) return nullptr;
    std::lock_guard<std::mutex> held(lock());
    live_blocks()[block] = size;
    ++stats.blocksLive;
    ++stats.allocations;
    stats.bytesLive += size;
    return block;
}

TAMB_SHARED int tamb_virtual_free(void* address) {
    using namespace plat;
    {
        std::lock_guard<std::mutex> held(lock());
        auto found = live_blocks().find(address);
        if (found == live_blocks().end()) {
            ++stats.badFrees;
            return 0;
        }
        --stats.blocksLive;
        ++stats.releases;
        stats.bytesLive -= found->second;
        // Out of the table before the memory goes back, so that an address
        // the runtime hands out again is never found twice.
        live_blocks().erase(found);
    }
    ::free(address);
    return 1;
}

TAMB_SHARED u64 tamb_virtual_block_size(void* address) {
    std::lock_guard<std::mutex> held(plat::lock());
    auto found = plat::live_blocks().find(address);
    return found == plat::live_blocks().end() ? 0 : found->second;
}

TAMB_SHARED void tamb_virtual_stats(plat::VirtualStats* out) {
    std::lock_guard<std::mutex> held(plat::lock());
    *out = plat::stats;
}

TAMB_SHARED void tamb_virtual_bad_free() {
    std::lock_guard<std::mutex> held(plat::lock());
    ++plat::stats.badFrees;
}

namespace plat {

VirtualStats virtual_stats() {
    VirtualStats s;
    tamb_virtual_stats(&s);
    return s;
}
void virtual_fail_after(long after) {
    std::lock_guard<std::mutex> held(lock());
    failAfter = after;
}
void virtual_set_limit(u64 bytes) {
    std::lock_guard<std::mutex> held(lock());
    limit = bytes;
}
u64 virtual_block_size(void* p) { return tamb_virtual_block_size(p); }

void* VirtualAlloc(void* address, usize size, u32 allocationType, u32 protect) {
    if (address != nullptr || size == 0 || (allocationType & MEM_COMMIT) == 0 || protect != PAGE_READWRITE)
        return nullptr;
    return tamb_virtual_alloc(size);
}

int VirtualFree(void* address, usize size, u32 freeType) {
    if (address == nullptr || size != 0 || freeType != MEM_RELEASE) {
        tamb_virtual_bad_free();
        return 0;
    }
    return tamb_virtual_free(address);
}

}  // namespace plat
