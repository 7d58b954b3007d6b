/* The header compiles as C89 with nothing else included. */
#include "tamb/tamb.h"

int tamb_c89_check(void) { return TAMB_OK + (int)sizeof(tamb_picture); }
