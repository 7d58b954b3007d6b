// LoadImageData once its source is open: every read through `stream`, which
// `memory` is too when the library made it over the host's block (its bytes
// then viewed in place); null for any other stream.
#pragma once

#include "plugin/host.h"
#include "plugin/load_request.h"
#include "stream/mem_stream.h"

u32 load_stream(VStream* stream, VMemStream* memory, SourceDesc* source, glib::ImageLoad* request);
