// Linux stand-ins for the Windows runtime's file-descriptor functions,
// _vsnprintf and the object allocator.
#include <atomic>
#include <new>
#include <stdarg.h>
#include <sys/stat.h>

#include "platform/linux/accounting.h"

namespace plat {

int _fileno(File* file) { return ::fileno(file); }

long _filelength(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

int _fstat(int fd, FileStatus* status) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    status->size = st.st_size;
    status->modified = st.st_mtime;
    return 0;
}

int _vsnprintf(char* buffer, usize count, const char* format, plat_va_list args) {
    va_list again;
    va_copy(again, args);
    int needed = ::vsnprintf(buffer, count, format, args);
    int result = needed;
    if (needed < 0 || static_cast<usize>(needed) > count) {
        result = -1;
    } else if (static_cast<usize>(needed) == count && count > 0) {
        // C's vsnprintf spends the last byte on a terminator; Windows writes
        // all count characters and no terminator.
        char* whole = static_cast<char*>(::malloc(count + 1));
        if (whole == nullptr) {
            result = -1;
        } else {
            ::vsnprintf(whole, count + 1, format, again);
            ::memcpy(buffer, whole, count);
            ::free(whole);
        }
    }
    va_end(again);
    return result;
}

// Read by every object allocation, on whatever thread loads.
static std::atomic<long> objectFailAfter(-1);

void objects_fail_after(long after) { objectFailAfter.store(after); }

// Per thread: a load counts on the thread that runs it, and a shared
// counter cost a locked add on every allocation of every load.
static thread_local u64 objectBytes = 0;

u64 object_bytes_allocated() { return objectBytes; }

void* alloc_object(usize bytes) noexcept {
    long left = objectFailAfter.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0) return nullptr;
        if (objectFailAfter.compare_exchange_weak(left, left - 1)) break;
    }
    void* p = ::operator new(bytes, std::nothrow);
    if (p != nullptr) objectBytes += bytes;
    return p;
}

void free_object(void* p) noexcept { ::operator delete(p); }

}  // namespace plat
