// The pieces of the platform's exploit mitigations that a static runtime
// would bring and a freestanding link has to supply itself: the stack
// cookie with its check and failure path, the stack probe, and the default
// target of the control-flow guard check. Linked into tamb.dll and into the
// Windows test programs.
#include "win32/hardening.h"

extern "C" {
struct FileTime {
    u32 low;
    u32 high;
};
__declspec(dllimport) void __stdcall GetSystemTimeAsFileTime(FileTime* time);
__declspec(dllimport) int __stdcall QueryPerformanceCounter(i64* count);
__declspec(dllimport) u32 __stdcall GetTickCount();
__declspec(dllimport) u32 __stdcall GetCurrentProcessId();
__declspec(dllimport) u32 __stdcall GetCurrentThreadId();
__declspec(dllimport) void* __stdcall GetCurrentProcess();
__declspec(dllimport) int __stdcall TerminateProcess(void* process, u32 code);
}

// The value every image ships with. A loader that sees it in the cookie the
// load configuration names replaces it with a random one before the entry
// point runs; anything else it leaves alone.
const u32 kDefaultCookie = 0xBB40E64E;

// Every protected frame stores this, mixed with its stack pointer, and
// compares it on the way out.
extern "C" u32 __security_cookie = kDefaultCookie;

namespace {

__attribute__((no_stack_protector)) u32 mix(u32 state, u32 value) {
    state ^= value;
    state *= 0x9E3779B1u;  // odd, so no information is lost
    return (state << 13) | (state >> 19);
}

}  // namespace

// Not protected itself: its own frame would be checked against a cookie
// that changed under it.
extern "C" __attribute__((no_stack_protector, noinline)) u32 tamb_make_security_cookie() {
    u32 state = 0;
    FileTime now;
    GetSystemTimeAsFileTime(&now);
    state = mix(state, now.low);
    state = mix(state, now.high);
    i64 counter = 0;
    QueryPerformanceCounter(&counter);
    state = mix(state, static_cast<u32>(counter));
    state = mix(state, static_cast<u32>(static_cast<u64>(counter) >> 32));
    u64 cycles = __builtin_ia32_rdtsc();
    state = mix(state, static_cast<u32>(cycles));
    state = mix(state, static_cast<u32>(cycles >> 32));
    state = mix(state, GetTickCount());
    state = mix(state, GetCurrentProcessId());
    state = mix(state, GetCurrentThreadId());
    // Where the stack and the module were placed, which address space
    // randomisation chose.
    state = mix(state, static_cast<u32>(reinterpret_cast<usize>(&now)));
    state = mix(state, static_cast<u32>(reinterpret_cast<usize>(&__security_cookie)));
    // A cookie with a zero top half is nearer to what a string overflow
    // writes; the default would be taken for an uninitialised cookie.
    if ((state & 0xFFFF0000u) == 0) state |= (state | 0x4711u) << 16;
    if (state == kDefaultCookie) state = kDefaultCookie + 1;
    return state;
}

extern "C" __attribute__((no_stack_protector, noinline)) void tamb_init_security_cookie() {
    if (__security_cookie != kDefaultCookie) return;  // the loader has chosen one
    __security_cookie = tamb_make_security_cookie();
}

// STATUS_STACK_BUFFER_OVERRUN, the code the platform ends such a process with.
const u32 kStackBufferOverrun = 0xC0000409;

// A frame's cookie no longer matches: its return address and saved registers
// cannot be trusted, so nothing may run in this process any more, not the
// host's exception handlers nor our destructors. TerminateProcess on the
// process itself ends every thread at once, without notifying any module.
extern "C" __attribute__((no_stack_protector, noinline, noreturn)) void tamb_stack_cookie_failure() {
    TerminateProcess(GetCurrentProcess(), kStackBufferOverrun);
    __builtin_trap();
}

// The check every protected function calls before it returns: the cookie it
// read back, unmixed, in ECX. Written in assembly so that it changes no
// register on the good path, whatever the caller keeps in them.
extern "C" __attribute__((naked)) void __fastcall __security_check_cookie(u32) {
    __asm__ volatile(
        "cmpl ___security_cookie, %ecx\n\t"
        "jne 1f\n\t"
        "retl\n"
        "1:\n\t"
        "jmp _tamb_stack_cookie_failure\n\t");
}

// The stack probe the compiler calls, with the frame size in EAX, from every
// function whose frame is over a page: it touches each page of the new frame
// from the top down, so that each access lands on the guard page below the
// committed stack and never beyond it, then moves ESP down by EAX and returns
// to the caller. ECX and EDX (the arguments of __fastcall functions) are kept.
extern "C" __attribute__((naked)) void _chkstk() {
    __asm__ volatile(
        "pushl %ecx\n\t"
        "leal 8(%esp), %ecx\n\t"  // ESP of the caller before its call
        "cmpl $0x1000, %eax\n\t"
        "jb 2f\n"
        "1:\n\t"
        "subl $0x1000, %ecx\n\t"
        "testl %eax, (%ecx)\n\t"
        "subl $0x1000, %eax\n\t"
        "cmpl $0x1000, %eax\n\t"
        "jae 1b\n"
        "2:\n\t"
        "subl %eax, %ecx\n\t"
        "testl %eax, (%ecx)\n\t"
        "movl %esp, %eax\n\t"     // the saved ECX, the return address above it
        "movl %ecx, %esp\n\t"
        "movl (%eax), %ecx\n\t"
        "jmpl *4(%eax)\n\t");
}

// Control-flow guard: every indirect call first calls through this pointer
// with the target in ECX. A loader that enforces the guard points it at its
// own check; until then, and on systems without the guard, the check does
// nothing. The pointer lives in the section the loader expects to rewrite.
extern "C" __attribute__((naked)) void tamb_guard_check_nothing() { __asm__ volatile("retl\n\t"); }
extern "C" __attribute__((section(".00cfg"))) void (*const __guard_check_icall_fptr)() = &tamb_guard_check_nothing;
