// The load configuration of the mitigations test program: the DLL's, but
// without the cookie, which the entry point's own recipe then chooses.
#define TAMB_LOADER_CHOOSES_COOKIE 0
#include "win32/load_config.cpp"
