// A Windows program that makes the mitigations of tamb.dll act, run under
// Wine by the test win32_mitigations_under_wine. It is built and linked as
// the DLL is, but its load configuration does not name the cookie, so that
// the loader leaves it alone and the entry point's own recipe chooses it.
//
//   mitigations cookie   print the stack cookie in hex
//   mitigations intact   fill a protected buffer to its end, print "intact"
//   mitigations smash    overrun a protected buffer; the process must end
//                        before anything else runs
//   mitigations probe    call functions whose frames span many pages
#include "win32/hardening.h"

extern "C" {
__declspec(dllimport) int __cdecl printf(const char* format, ...);
__declspec(dllimport) int __cdecl fflush(void* stream);
__declspec(dllimport) int __cdecl strcmp(const char* a, const char* b);
__declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int wildcards, int* startup);
__declspec(dllimport) void __cdecl exit(int code);
}

namespace {

// Out of line, so that the compiler cannot see how far it writes.
__attribute__((noinline)) void fill(char* to, int count, char value) {
    for (int i = 0; i < count; ++i) to[i] = value;
}

__attribute__((noinline)) int guarded(int count) {
    char buffer[16];
    fill(buffer, count, 'x');
    return buffer[0] + buffer[15];
}

struct Unwinding {
    ~Unwinding() {
        printf("unwound\n");
        fflush(nullptr);
    }
};

// The overrun reaches past the cookie into the saved registers and the
// return address. Neither the destructor nor the handler here may run:
// the check ends the process before the function returns.
int smash() {
    printf("smashing\n");
    fflush(nullptr);
    try {
        Unwinding unwinding;
        guarded(16 + 64);
    } catch (...) {
        printf("caught\n");
    }
    printf("survived\n");
    return 0;
}

// A frame of SIZE bytes, entered through the stack probe and filled from
// its lowest byte up. The arguments arrive in ECX and EDX, which the probe
// must keep.
template <int SIZE>
__attribute__((noinline)) int __fastcall deep(int first, int last) {
    char frame[SIZE];
    fill(frame, SIZE, 1);
    return first + frame[0] + frame[SIZE / 2] + frame[SIZE - 1] + last;
}

int probe() {
    struct Case {
        const char* name;
        int (__fastcall* call)(int, int);
    };
    const Case cases[] = {
        {"4000", deep<4000>},     {"4096", deep<4096>},     {"4097", deep<4097>},
        {"12345", deep<12345>},   {"65536", deep<65536>},   {"524288", deep<524288>},
    };
    int failures = 0;
    for (const Case& c : cases) {
        int sum = c.call(20, 30);
        printf("probe %s: %d\n", c.name, sum);
        if (sum != 53) ++failures;
    }
    return failures == 0 ? 0 : 1;
}

int run(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* mode = argv[1];
    if (strcmp(mode, "cookie") == 0) {
        printf("%08x\n", __security_cookie);
        return 0;
    }
    if (strcmp(mode, "intact") == 0) {
        printf("intact %d\n", guarded(16));
        return 0;
    }
    if (strcmp(mode, "smash") == 0) return smash();
    if (strcmp(mode, "probe") == 0) return probe();
    return 2;
}

}  // namespace

// Unprotected: the cookie changes during the call.
extern "C" __attribute__((no_stack_protector)) void mainCRTStartup() {
    tamb_init_security_cookie();
    int argc = 0, startup = 0;
    char** argv = nullptr;
    char** env = nullptr;
    __getmainargs(&argc, &argv, &env, 0, &startup);
    int status = run(argc, argv);
    fflush(nullptr);
    exit(status);
}
