// Linux half of the platform layer: the C runtime comes from the system's own
// headers; the Windows functions are stand-ins from platform/linux/*.cpp.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace plat {

typedef ::FILE File;

using ::fclose;
using ::feof;
using ::ferror;
using ::fflush;
using ::fgetc;
using ::fgets;
using ::fopen;
using ::fputc;
using ::fputs;
using ::fread;
using ::fseek;
using ::ftell;
using ::fwrite;
using ::vfprintf;
using ::free;
using ::malloc;
using ::realloc;
using ::memcmp;
using ::memcpy;
using ::memmove;
using ::memset;
using ::strlen;

// Runtime functions that exist under these names only on Windows.
int _fileno(File* file);
long _filelength(int fd);
int _fstat(int fd, FileStatus* status);
// Windows semantics: a negative result when the text does not fit in count
// characters; exactly count characters are written without a terminator.
int _vsnprintf(char* buffer, usize count, const char* format, plat_va_list args);

// Storage for objects: the global allocation function, or null when it has
// no memory (never throws).
void* alloc_object(usize bytes) noexcept;
void free_object(void* p) noexcept;

// Pixel memory. The block is zero-filled, as committed pages are.
void* VirtualAlloc(void* address, usize size, u32 allocationType, u32 protect);
int VirtualFree(void* address, usize size, u32 freeType);

int FreeLibrary(HMODULE module);

HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE source, const char* fileName);
int DeleteEnhMetaFile(HENHMETAFILE metafile);

}  // namespace plat
