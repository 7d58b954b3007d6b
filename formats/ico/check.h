#pragma once

#include "formats/reason.h"
#include "formats/source.h"

namespace ico {

// Whether the stream holds an icon (type 1) or cursor (type 2) file of the
// type asked for (any other value: neither), judged by its header, first
// entry and first image header. OK; a truncation reason when the stream
// ends too soon; another reason when it is not of the kind asked for.
formats::Reason check(formats::Source* stream, u16 wantedType);

}  // namespace ico
