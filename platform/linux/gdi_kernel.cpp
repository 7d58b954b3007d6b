// Linux stand-ins for the few GDI and kernel calls the library makes:
// metafiles are plain byte blocks in memory, FreeLibrary only records the
// handle (on Linux no descriptor ever carries a real module).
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
    ++metaStats.live;
    return m;
}

usize metafile_size(HENHMETAFILE metafile) { return metafile->size; }
const void* metafile_bytes(HENHMETAFILE metafile) { return metafile->bytes; }
MetafileStats metafile_stats() { return metaStats; }
void metafile_fail_next_copy() { failNextCopy = true; }

HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE source, const char* fileName) {
    if (source == nullptr || source->mark != kLive || fileName != nullptr) return nullptr;
    if (failNextCopy) {
        failNextCopy = false;
        return nullptr;
    }
    return metafile_create(source->bytes, source->size);
}

int DeleteEnhMetaFile(HENHMETAFILE metafile) {
    if (metafile == nullptr || metafile->mark != kLive) {
        ++metaStats.badDeletes;
        return 0;
    }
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
