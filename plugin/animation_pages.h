// An animated cursor's timing and order applied to a list of pages, for
// sinks that keep their frames as pages (the exports' does, over the host's
// list). Frame n is page n of the list.
#pragma once

#include "formats/limits.h"
#include "formats/reason.h"
#include "formats/sink.h"
#include "gen/array_ptr.h"
#include "glib/page.h"

// Gives every page its frame's display time; then, when the timing has
// steps and the list has pages, rebuilds the list to hold one page per step
// in step order: a frame's first step takes the page itself, each further
// step a copy (its own pixel memory, counted against the budget before any
// copy is made), pages no step shows are released with their pixels, and
// the list owns its pages afterwards. On a failure the list keeps its
// pages as decoded, with their display times.
formats::Reason arrange_pages(gen::array_ptr<glib::IDEPage>* pages, const formats::Timing& timing,
                              PixelBudget* budget);
