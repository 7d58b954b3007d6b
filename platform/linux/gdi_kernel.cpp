// Linux stand-ins for the few GDI and kernel calls the library makes:
// metafiles are plain byte blocks in memory, FreeLibrary only records the
// handle (on Linux no descriptor ever carries a real module). Live
// metafiles are kept in a set, so that a deleted or foreign handle is
// refused without being read. Loads may run on several threads at once, so
// the set, the counters and the failure switch are touched under one lock.
#include <mutex>
#include <unordered_set>

#include "platform/linux/accounting.h"

struct plat::EnhMetaFile {
    u64 mark;
    usize size;
    unsigned char* bytes;
};

namespace plat {
namespace {

const u64 kLive = 0x454D46AA11u;
MetafileStats metaStats;
bool failNextCopy = false;
u64 freeLibraryCalls = 0;
HMODULE lastFreed = nullptr;

// Never destroyed: a metafile may still be deleted while statics go away.
std::unordered_set<EnhMetaFile*>& live_metafiles() {
    static std::unordered_set<EnhMetaFile*>* set = new std::unordered_set<EnhMetaFile*>();
    return *set;
}

std::mutex& lock() {
    static std::mutex* m = new std::mutex();  // never destroyed, as the set
    return *m;
}

// Under the lock.
bool is_live(HENHMETAFILE metafile) { return metafile != nullptr && live_metafiles().count(metafile) != 0; }

}  // namespace

HENHMETAFILE metafile_create(const void* bytes, usize size) {
    EnhMetaFile* m = static_cast<EnhMetaFile*>(::malloc(sizeof(EnhMetaFile)));
    if (m == nullptr) return nullptr;
    m->bytes = static_cast<unsigned char*>(::malloc(size ? size : 1));
    if (m->bytes == nullptr) {
        ::free(m);
        return nullptr;
    }
    if (size) ::memcpy(m->bytes, bytes, size);
    m->size = size;
    m->mark = kLive;
    std::lock_guard<std::mutex> held(lock());
    live_metafiles().insert(m);
    ++metaStats.live;
    return m;
}

usize metafile_size(HENHMETAFILE metafile) { return metafile->size; }
const void* metafile_bytes(HENHMETAFILE metafile) { return metafile->bytes; }
MetafileStats metafile_stats() {
    std::lock_guard<std::mutex> held(lock());
    return metaStats;
}
void metafile_fail_next_copy() {
    std::lock_guard<std::mutex> held(lock());
    failNextCopy = true;
}

HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE source, const char* fileName) {
    {
        std::lock_guard<std::mutex> held(lock());
        if (!is_live(source) || fileName != nullptr) return nullptr;
        if (failNextCopy) {
            failNextCopy = false;
            return nullptr;
        }
    }
    // The source is the caller's: it is not deleted while being copied.
    return metafile_create(source->bytes, source->size);
}

int DeleteEnhMetaFile(HENHMETAFILE metafile) {
    {
        std::lock_guard<std::mutex> held(lock());
        if (!is_live(metafile)) {
            ++metaStats.badDeletes;
            return 0;
        }
        live_metafiles().erase(metafile);
        --metaStats.live;
    }
    metafile->mark = 0;
    ::free(metafile->bytes);
    ::free(metafile);
    return 1;
}

int FreeLibrary(HMODULE module) {
    std::lock_guard<std::mutex> held(lock());
    ++freeLibraryCalls;
    lastFreed = module;
    return 1;
}

u64 free_library_calls() {
    std::lock_guard<std::mutex> held(lock());
    return freeLibraryCalls;
}
HMODULE last_freed_library() {
    std::lock_guard<std::mutex> held(lock());
    return lastFreed;
}

}  // namespace plat
