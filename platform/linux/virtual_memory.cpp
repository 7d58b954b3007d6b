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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/linux/accounting.h"

namespace plat {
namespace {

// The live blocks: address to size, open addressing with linear probing
// and deletion by shifting back, so that an allocation and a release cost
// one lock, one hash and a probe or two, and no allocation of the table's
// own (a map node per block cost as much as the block's own malloc, which
// the benchmarks' copy limit measured as if it were the host's). Storage
// is never released: a block may still be released while statics go away.
class BlockTable {
public:
    // False when the table cannot grow (the block is then refused).
    bool insert(void* key, u64 size) {
        if ((used_ + 1) * 2 > capacity_ && !grow()) return false;
        usize i = home(key);
        while (slots_[i].key != nullptr) i = (i + 1) & (capacity_ - 1);
        slots_[i].key = key;
        slots_[i].size = size;
        ++used_;
        return true;
    }
    // The block's size, or false when the address is not live.
    bool find(void* key, u64* size) const {
        if (capacity_ == 0 || key == nullptr) return false;
        for (usize i = home(key); slots_[i].key != nullptr; i = (i + 1) & (capacity_ - 1))
            if (slots_[i].key == key) {
                *size = slots_[i].size;
                return true;
            }
        return false;
    }
    bool erase(void* key, u64* size) {
        if (capacity_ == 0 || key == nullptr) return false;
        const usize mask = capacity_ - 1;
        usize i = home(key);
        while (slots_[i].key != key) {
            if (slots_[i].key == nullptr) return false;
            i = (i + 1) & mask;
        }
        *size = slots_[i].size;
        // Move back every later entry of the run whose home is not between
        // the hole and itself, so that no probe stops short.
        for (usize j = (i + 1) & mask; slots_[j].key != nullptr; j = (j + 1) & mask) {
            const usize h = home(slots_[j].key);
            if (((j - h) & mask) >= ((j - i) & mask)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i].key = nullptr;
        --used_;
        return true;
    }

private:
    struct Slot {
        void* key;
        u64 size;
    };
    usize home(void* key) const {
        const u64 h = static_cast<u64>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<usize>(h >> 32) & (capacity_ - 1);
    }
    bool grow() {
        const usize bigger = capacity_ == 0 ? 256 : capacity_ * 2;
        if (bigger < capacity_ || bigger > static_cast<usize>(-1) / sizeof(Slot)) return false;
        Slot* fresh = static_cast<Slot*>(::calloc(bigger, sizeof(Slot)));
        if (fresh == nullptr) return false;
        Slot* old = slots_;
        const usize oldCapacity = capacity_;
        slots_ = fresh;
        capacity_ = bigger;
        used_ = 0;
        for (usize i = 0; i < oldCapacity; ++i)
            if (old[i].key != nullptr) insert(old[i].key, old[i].size);
        ::free(old);
        return true;
    }

    Slot* slots_ = nullptr;
    usize capacity_ = 0;  // a power of two, or 0
    usize used_ = 0;
};

// Several threads may load at once, and a host's blocks may be released on
// another thread than the one that made them: the table, the counters and
// the failure settings are touched only under this lock.
VirtualStats stats;
long failAfter = -1;
u64 limit = 0;

BlockTable& live_blocks() {
    static BlockTable* blocks = new BlockTable();
    return *blocks;
}
std::mutex& lock() {
    static std::mutex* m = new std::mutex();
    return *m;
}

// Committed pages read as zero. Below the size where the runtime maps
// blocks of their own, malloc and a memset: calloc bypasses the runtime's
// per-thread cache of freed small blocks, and a 16 x 16 image's block then
// cost as much as the rest of its load. Mapped blocks come zeroed already.
void* zeroed_block(usize size) {
    const usize MAPPED = usize{128} << 10;
    if (size >= MAPPED) return ::calloc(1, size);
    void* block = ::malloc(size);
    if (block == nullptr) return nullptr;
    // Keeps the compiler from folding the pair back into calloc.
    __asm__ volatile("" : : "r"(block) : "memory");
    ::memset(block, 0, size);
    return block;
}

}  // namespace
}  // namespace plat

#define TAMB_SHARED extern "C" __attribute__((visibility("default")))

TAMB_SHARED void* tamb_virtual_alloc(usize size) {
    using namespace plat;
    // One lock for the whole call: the checks, the memory and its entry.
    std::lock_guard<std::mutex> held(lock());
    if (limit != 0 && size > limit) return nullptr;
    if (failAfter == 0) return nullptr;
    void* block = zeroed_block(size);
    if (block == nullptr) return nullptr;
    if (!live_blocks().insert(block, size)) {
        ::free(block);
        return nullptr;
    }
    if (failAfter > 0) --failAfter;
    ++stats.blocksLive;
    ++stats.allocations;
    stats.bytesLive += size;
    return block;
}

TAMB_SHARED int tamb_virtual_free(void* address) {
    using namespace plat;
    u64 size = 0;
    {
        std::lock_guard<std::mutex> held(lock());
        // Out of the table before the memory goes back, so that an address
        // the runtime hands out again is never found twice.
        if (!live_blocks().erase(address, &size)) {
            ++stats.badFrees;
            return 0;
        }
        --stats.blocksLive;
        ++stats.releases;
        stats.bytesLive -= size;
    }
    ::free(address);
    return 1;
}

TAMB_SHARED u64 tamb_virtual_block_size(void* address) {
    std::lock_guard<std::mutex> held(plat::lock());
    u64 size = 0;
    return plat::live_blocks().find(address, &size) ? size : 0;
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
