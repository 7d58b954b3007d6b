#pragma once

#include "stream/vstream.h"

// Whether the stream holds an icon (' ICO') or cursor (' CUR') file: RCOK,
// BADI when it ends too soon, NSUP when it is not of the kind asked for.
u32 check_icon_format(VStream* stream, u32 formatId);
