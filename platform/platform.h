// The one door from the library to the C runtime and the operating system.
//
// Everything the library needs from outside the language lives in namespace
// plat under the names the Windows platform gives it. On Windows the names are
// declared by the project itself (platform/win32/decls.h) and bound to the
// system runtime, kernel and GDI; on Linux they are small stand-ins
// (platform/linux/) written from what the library expects of them.
#pragma once

#include "platform/types.h"

namespace plat {

// Win32 handles the library passes around but never looks into.
struct EnhMetaFile;
typedef EnhMetaFile* HENHMETAFILE;
struct Module;
typedef Module* HMODULE;

enum : u32 {
    MEM_COMMIT = 0x1000,
    MEM_RESERVE = 0x2000,
    MEM_RELEASE = 0x8000,
    PAGE_READWRITE = 0x04,
};

// The runtime's description of a file: only the modification time is used.
struct FileStatus {
    i64 size;
    i64 modified;  // seconds since 1970-01-01 00:00 UTC
};

}  // namespace plat

#if defined(_WIN32)
#include "platform/win32/decls.h"
#else
#include "platform/linux/decls.h"
#endif

namespace plat {

// Placement form of new, for objects built in storage from alloc_object.
struct placement_tag {};
}  // namespace plat
inline void* operator new(usize, void* where, plat::placement_tag) noexcept { return where; }
inline void operator delete(void*, void*, plat::placement_tag) noexcept {}
