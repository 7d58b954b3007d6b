// Preloaded into the program by the interrupt test: presses Ctrl-C (raises
// SIGINT) at the n-th allocation of one size, a picture's pixels, so that a
// test can cancel a load at a frame it chooses without any hook in the
// program itself. TAMB_SHIM_SIGINT="BYTES:N".
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <new>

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
