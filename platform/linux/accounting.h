// What the Linux stand-ins have handed out and taken back. Tests use these
// to prove that nothing leaks and nothing is released twice; the library
// itself never reads them.
#pragma once

#include "platform/platform.h"

namespace plat {

struct VirtualStats {
    u64 blocksLive;
    u64 bytesLive;
    u64 allocations;  // successful VirtualAlloc calls
    u64 releases;     // successful VirtualFree calls
    u64 badFrees;     // VirtualFree of an unknown, already freed or null block
};
VirtualStats virtual_stats();
// Make the next `after` allocations succeed and then fail (-1: never fail).
void virtual_fail_after(long after);
// The size asked for when p was allocated, or 0 when p is not a live block.
u64 virtual_block_size(void* p);
// Refuse any single request larger than this many bytes (0: no limit).
void virtual_set_limit(u64 bytes);

struct MetafileStats {
    u64 live;
    u64 badDeletes;
};
MetafileStats metafile_stats();
// A memory metafile holding a copy of the given bytes.
HENHMETAFILE metafile_create(const void* bytes, usize size);
usize metafile_size(HENHMETAFILE metafile);
const void* metafile_bytes(HENHMETAFILE metafile);
// Make the next CopyEnhMetaFileA fail.
void metafile_fail_next_copy();

// FreeLibrary calls seen, and the last handle passed.
u64 free_library_calls();
HMODULE last_freed_library();

// Object allocations: make the next `after` succeed and then fail (-1: never).
void objects_fail_after(long after);
// Bytes of every object allocation that succeeded so far on the calling
// thread, freed or not.
u64 object_bytes_allocated();

}  // namespace plat
