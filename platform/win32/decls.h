// Windows half of the platform layer: the project's own declarations of the
// few functions of msvcrt.dll, kernel32.dll and gdi32.dll that the library
// uses, written from their documented signatures.
#pragma once

#define TAMB_IMPORT __declspec(dllimport)
#define TAMB_WINAPI __stdcall

namespace plat {

struct File;  // the runtime's FILE, only ever handled through a pointer

namespace win {

// msvcrt.dll keeps the 32-bit time layout of struct _stat.
struct Stat {
    u32 st_dev;
    u16 st_ino;
    u16 st_mode;
    i16 st_nlink;
    i16 st_uid;
    i16 st_gid;
    u32 st_rdev;
    i32 st_size;
    i32 st_atime;
    i32 st_mtime;
    i32 st_ctime;
};
static_assert(sizeof(Stat) == 36, "msvcrt struct _stat");

extern "C" {
TAMB_IMPORT int __cdecl _fileno(File* file);
TAMB_IMPORT long __cdecl _filelength(int fd);
TAMB_IMPORT int __cdecl _fstat(int fd, Stat* status);
TAMB_IMPORT int __cdecl _vsnprintf(char* buffer, usize count, const char* format, plat_va_list args);

TAMB_IMPORT void* TAMB_WINAPI VirtualAlloc(void* address, usize size, u32 allocationType, u32 protect);
TAMB_IMPORT int TAMB_WINAPI VirtualFree(void* address, usize size, u32 freeType);
TAMB_IMPORT int TAMB_WINAPI FreeLibrary(HMODULE module);
TAMB_IMPORT HENHMETAFILE TAMB_WINAPI CopyEnhMetaFileA(HENHMETAFILE source, const char* fileName);
TAMB_IMPORT int TAMB_WINAPI DeleteEnhMetaFile(HENHMETAFILE metafile);
}

}  // namespace win

extern "C" {
TAMB_IMPORT File* __cdecl fopen(const char* name, const char* mode);
TAMB_IMPORT int __cdecl fclose(File* file);
TAMB_IMPORT usize __cdecl fread(void* buffer, usize size, usize count, File* file);
TAMB_IMPORT usize __cdecl fwrite(const void* buffer, usize size, usize count, File* file);
TAMB_IMPORT int __cdecl fseek(File* file, long offset, int origin);
TAMB_IMPORT long __cdecl ftell(File* file);
TAMB_IMPORT int __cdecl fflush(File* file);
TAMB_IMPORT int __cdecl feof(File* file);
TAMB_IMPORT int __cdecl ferror(File* file);
TAMB_IMPORT int __cdecl fgetc(File* file);
TAMB_IMPORT char* __cdecl fgets(char* buffer, int n, File* file);
TAMB_IMPORT int __cdecl fputc(int ch, File* file);
TAMB_IMPORT int __cdecl fputs(const char* text, File* file);
TAMB_IMPORT int __cdecl vfprintf(File* file, const char* format, plat_va_list args);
TAMB_IMPORT void* __cdecl malloc(usize bytes);
TAMB_IMPORT void* __cdecl realloc(void* block, usize bytes);
TAMB_IMPORT void __cdecl free(void* block);
TAMB_IMPORT int __cdecl memcmp(const void* a, const void* b, usize n);
TAMB_IMPORT void* __cdecl memcpy(void* to, const void* from, usize n);
TAMB_IMPORT void* __cdecl memmove(void* to, const void* from, usize n);
TAMB_IMPORT void* __cdecl memset(void* to, int value, usize n);
TAMB_IMPORT usize __cdecl strlen(const char* text);
}

using win::_fileno;
using win::_filelength;
using win::_vsnprintf;
using win::VirtualAlloc;
using win::VirtualFree;
using win::FreeLibrary;
using win::CopyEnhMetaFileA;
using win::DeleteEnhMetaFile;

inline int _fstat(int fd, FileStatus* status) {
    win::Stat st;
    int r = win::_fstat(fd, &st);
    if (r == 0) {
        status->size = st.st_size;
        status->modified = st.st_mtime;
    }
    return r;
}

}  // namespace plat

// msvcrt's global allocation function answers null when it has no memory.
void* __cdecl operator new(usize bytes);
void __cdecl operator delete(void* p) noexcept;

namespace plat {
inline void* alloc_object(usize bytes) noexcept { return ::operator new(bytes); }
inline void free_object(void* p) noexcept { ::operator delete(p); }
}  // namespace plat
