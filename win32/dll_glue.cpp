// The DLL's entry point. No global needs constructing, so on process attach
// it only gives the stack cookie its value and turns off the thread
// notifications, and it answers every notification with success.
#include "win32/hardening.h"

extern "C" __declspec(dllimport) int __stdcall DisableThreadLibraryCalls(void* module);

// Unprotected: the cookie changes during the call.
extern "C" __attribute__((no_stack_protector)) int __stdcall _DllMainCRTStartup(void* module, u32 reason, void*) {
    const u32 DLL_PROCESS_ATTACH = 1;
    if (reason == DLL_PROCESS_ATTACH) {
        tamb_init_security_cookie();  // before any protected function runs
        DisableThreadLibraryCalls(module);
    }
    return 1;
}
