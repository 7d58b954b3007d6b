// The stack cookie of a Windows image built here, and what its entry point
// calls first, before anything that could store the cookie in a frame.
#pragma once
#include "platform/types.h"

extern "C" {
extern u32 __security_cookie;
// Replaces the default cookie with one made from the clock, the counters
// and where the stack and the module were placed, unless the loader has
// already replaced it.
void tamb_init_security_cookie();
// A fresh value by the same recipe, for the tests.
u32 tamb_make_security_cookie();
}
