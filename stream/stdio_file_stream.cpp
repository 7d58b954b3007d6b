/*
 * Carries each stream operation to the buffered C file functions through one shared handle, which
 * the constructor or Open sets and Close clears. Typed reads and writes reverse their bytes around
 * the call when swapBytes is set; block and text operations pass their bytes through unchanged.
 * The handle is null after a failed open, so check IsNull before the first read or write.
 */
#include "stream/stdio_file_stream.h"

VStdioFileStream::VStdioFileStream(const char* name, const char* mode) : file(nullptr) {
    file = plat::fopen(name, mode);
}

VStdioFileStream::~VStdioFileStream() {
    if (file != nullptr) plat::fclose(file);
}

bool VStdioFileStream::Open(const char* name, const char* mode) {
    // Reopening replaces the open file instead of leaking it.
    if (file != nullptr) plat::fclose(file);
    // A failed open leaves file null, and the previous file is already closed by then.
    file = plat::fopen(name, mode);
    return file != nullptr;
}

bool VStdioFileStream::Seek(i32 offset, i32 origin) { return plat::fseek(file, offset, origin) == 0; }
bool VStdioFileStream::IsEOF() { return plat::feof(file) != 0; }
bool VStdioFileStream::IsNull() { return file == nullptr; }
bool VStdioFileStream::IsError() { return plat::ferror(file) != 0; }
i32 VStdioFileStream::Tell() { return static_cast<i32>(plat::ftell(file)); }

i32 VStdioFileStream::GetSize() {
    long here = plat::ftell(file);
    // Writes still in the buffer are flushed first, because _filelength asks the descriptor and
    // would not count them; the seek then returns to the position saved above.
    plat::fflush(file);
    plat::fseek(file, here, 0);
    return static_cast<i32>(plat::_filelength(plat::_fileno(file)));
}

u32 VStdioFileStream::GetTime() {
    plat::FileStatus status;
    if (plat::_fstat(plat::_fileno(file), &status) != 0) return 0;
    return static_cast<u32>(status.modified);
}

// The end of the file comes back as -1 cast to char, the same as a 0xFF byte; IsEOF tells them
// apart.
char VStdioFileStream::GetC() { return static_cast<char>(plat::fgetc(file)); }

u16 VStdioFileStream::Read16() {
    // Starts at 0, so a read that delivers nothing returns 0.
    u16 value = 0;
    plat::fread(&value, 2, 1, file);
    return swapBytes ? swap16(value) : value;
}

u32 VStdioFileStream::Read32() {
    u32 value = 0;
    plat::fread(&value, 4, 1, file);
    return swapBytes ? swap32(value) : value;
}

u64 VStdioFileStream::Read64() {
    u64 value = 0;
    plat::fread(&value, 8, 1, file);
    return swapBytes ? swap64(value) : value;
}

u32 VStdioFileStream::Read(void* destination, u32 size, u32 count) {
    return static_cast<u32>(plat::fread(destination, size, count, file));
}

char* VStdioFileStream::GetS(char* destination, i32 n) {
    if (n <= 0) return nullptr;
    return plat::fgets(destination, n, file);
}

i32 VStdioFileStream::PutC(i32 ch) { return plat::fputc(ch & 0xFF, file); }

// Returns items written, 1 or 0, not bytes.
i32 VStdioFileStream::Write16(u16 value) {
    if (swapBytes) value = swap16(value);
    return static_cast<i32>(plat::fwrite(&value, 2, 1, file));
}

i32 VStdioFileStream::Write32(u32 value) {
    if (swapBytes) value = swap32(value);
    return static_cast<i32>(plat::fwrite(&value, 4, 1, file));
}

i32 VStdioFileStream::Write64(u64 value) {
    if (swapBytes) value = swap64(value);
    return static_cast<i32>(plat::fwrite(&value, 8, 1, file));
}

u32 VStdioFileStream::Write(const void* source, u32 size, u32 count) {
    if (source == nullptr) return 0;
    return static_cast<u32>(plat::fwrite(source, size, count, file));
}

i32 VStdioFileStream::PutS(const char* text) { return plat::fputs(text, file); }

i32 VStdioFileStream::Printf(const char* format, ...) {
    plat_va_list args;
    plat_va_start(args, format);
    int result = plat::vfprintf(file, format, args);
    plat_va_end(args);
    return result;
}

void VStdioFileStream::Close() {
    if (file != nullptr) {
        plat::fclose(file);
        // Nulled so that the destructor does not close it a second time.
        file = nullptr;
    }
}
