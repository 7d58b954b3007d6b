#pragma once

#include "plugin/host.h"
#include "formats/limits.h"
#include "stream/vstream.h"

const u32 ALL_IMAGES = 0xFFFFFFFFu;

// Decodes the images of the icon or cursor file that starts at the stream's
// position into 32-bit pages appended to source->pages: every image, or the
// one nearest preferredSize pixels. Icon data that does not start at stream
// offset 0 (an animated cursor frame) yields its first image only. Returns
// RCOK, BADI, NSUP or OMEM; pages made before a failure stay in the list.
// A lack of memory in the arrays leaves as gen::genlib_out_of_memory after
// everything the call holds has been released.
//
// Images beyond the size limits, or beyond what is left of the load's
// pixel budget (a fresh one when none is given), are refused with BADI
// before the host is asked for memory.
u32 LoadIconImages(VStream* stream, SourceDesc* source, u32 preferredSize, PixelBudget* budget = nullptr);
