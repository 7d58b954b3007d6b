// Preloaded into the program by the interrupt test: presses Ctrl-C (raises
// SIGINT) at the n-th allocation of one size, a picture's pixels, so that a
// test can cancel a load at a frame it chooses without any hook in the
// program itself. TAMB_SHIM_SIGINT="BYTES:N". Also sends a signal as the
// first output is finished, for the tests of temporary files.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <new>
#include <sys/stat.h>

namespace {

using New = void* (*)(std::size_t);

struct Target {
    std::size_t bytes = 0;
    long nth = 0;
    long seen = 0;
    Target() {
        const char* v = std::getenv("TAMB_SHIM_SIGINT");
        if (v == nullptr) return;
        char* end = nullptr;
        bytes = std::strtoul(v, &end, 10);
        if (end != nullptr && *end == ':') nth = std::strtol(end + 1, nullptr, 10);
    }
};

Target& target() {
    static Target t;
    return t;
}

}  // namespace

void* operator new(std::size_t n) {
    // The allocator the program would have had: the runtime's, or a
    // sanitizer's, so that its delete matches.
    static New next = reinterpret_cast<New>(dlsym(RTLD_NEXT, "_Znwm"));
    static New next32 = next != nullptr ? next : reinterpret_cast<New>(dlsym(RTLD_NEXT, "_Znwj"));
    Target& t = target();
    if (t.nth != 0 && n == t.bytes && ++t.seen == t.nth) std::raise(SIGINT);
    void* p = next32 != nullptr ? next32(n) : std::malloc(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// TAMB_SHIM_WRITE_SIGNAL=N: the signal N arrives as the first output is
// finished (its mode set), while its temporary file is there.
extern "C" int fchmod(int fd, mode_t mode) {
    using Fchmod = int (*)(int, mode_t);
    static Fchmod next = reinterpret_cast<Fchmod>(dlsym(RTLD_NEXT, "fchmod"));
    static bool sent = false;
    if (const char* v = std::getenv("TAMB_SHIM_WRITE_SIGNAL"); v != nullptr && !sent) {
        sent = true;
        std::raise(std::atoi(v));
    }
    return next(fd, mode);
}
