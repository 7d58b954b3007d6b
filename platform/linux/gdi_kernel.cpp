// Linux stand-ins for the few GDI and kernel calls the library makes:
// metafiles are plain byte blocks in memory, FreeLibrary only records the
// handle (on Linux no descriptor ever carries a real module). Live
// metafiles are kept in a set, so that a deleted or foreign handle is
// refused without being read.
#include <unordered_set>

#include "accounting.h"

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
    live_metafiles().insert(m);
    ++metaStats.live;
    return m;
}

usize metafile_size(HENHMETAFILE metafile) { return metafile->size; }
const void* metafile_bytes(HENHMETAFILE metafile) { return metafile->bytes; }
MetafileStats metafile_stats() { return metaStats; }
void metafile_fail_next_copy() { failNextCopy = true; }

HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE source, const char* fileName) {
    if (!is_live(source) || fileName != nullptr) return nullptr;
    if (failNextCopy) {
        failNextCopy = false;
        return nullptr;
    }
    return metafile_create(source->bytes, source->size);
}

int DeleteEnhMetaFile(HENHMETAFILE metafile) {
    if (!is_live(metafile)) {
        ++metaStats.badDeletes;
        return 0;
    }
    live_metafiles().erase(metafile);
    metafile->mark = 0;
    ::free(metafile->bytes);
    ::free(metafile);
    --metaStats.live;
    return 1;
}

int FreeLibrary(HMODULE module) {
    ++freeLibraryCalls;
    lastFreed = module;
    return 1;
}

u64 free_library_calls() { return freeLibraryCalls; }
HMODULE last_freed_library() { return lastFreed; }

}  // namespace plat
