// The decoders' reasons as the host's four-letter codes.
#pragma once

#include "formats/reason.h"

// What LoadImageData and GetFileInfo answer for a reason.
u32 code_of(formats::Reason reason);

// What CheckImageFormat answers: BADI when the stream ends before what the
// check must read, NSUP for anything else it refuses.
u32 check_code_of(formats::Reason reason);
