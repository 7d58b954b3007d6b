// An animated cursor as GdkPixbuf plays it: its steps in order, each a
// pixbuf shown for its delay, looping forever. Iterators follow the time
// they are given, as GdkPixbuf's own animations do.
#pragma once

#include <vector>

#include "gdkpixbuf/gdk.h"

namespace gdkloader {

struct Step {
    GdkPixbuf* pixbuf;  // a reference the animation holds (steps may share a frame's pixbuf)
    int delayMs;
};

// Names the animation's types after the module that holds this copy of
// them ("Ico", "Ani"), before the first animation is made.
void name_animation_types(const char* moduleKind);

// Takes over the steps' references. steps is not empty.
GdkPixbufAnimation* animation_new(std::vector<Step>&& steps, int width, int height);

// Which step shows at `elapsedMs` after the start, and the milliseconds
// until the next one (-1 when the picture never changes). Shared by the
// iterator and its tests.
struct StepAt {
    size_t step;
    int remainingMs;
};
StepAt step_at(const std::vector<Step>& steps, long long cycleMs, long long elapsedMs);

}  // namespace gdkloader
