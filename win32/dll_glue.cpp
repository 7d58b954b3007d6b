// The DLL's entry point. No global needs constructing, so on process attach
// it only turns off the thread notifications, and it answers every
// notification with success.
#include "platform/types.h"

extern "C" __declspec(dllimport) int __stdcall DisableThreadLibraryCalls(void* module);

extern "C" int __stdcall _DllMainCRTStartup(void* module, u32 reason, void*) {
    const u32 DLL_PROCESS_ATTACH = 1;
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
    return 1;
}
