// GetFileInfo once its source is open: every read through `stream`, which
// `memory` is too when the library made it over the host's block (its bytes
// then viewed in place); null for any other stream.
#pragma once

#include "glib/info.h"
#include "stream/mem_stream.h"

u32 describe_stream(VStream* stream, VMemStream* memory, glib::ANIInfo* info);
