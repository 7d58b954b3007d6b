// Growing the readers' lists: room made at least twofold, so that a list
// of any length costs amortised O(1) per element, and never past a cap.
#pragma once

#include "gen/array.h"

namespace formats {

// Room for `more` elements past the count, but never for more than `cap`
// in all.
template <class T>
void make_room(gen::array<T>* list, u64 more, u32 cap = 0xFFFFFFFFu) {
    u64 needed = static_cast<u64>(list->count) + more;
    if (needed > cap) needed = cap;
    if (needed <= list->capacity) return;
    u64 grown = 2 * static_cast<u64>(list->capacity);
    if (grown < 16) grown = 16;
    if (grown < needed) grown = needed;
    if (grown > cap) grown = cap;
    list->set_size(static_cast<u32>(grown));
}

template <class T>
void push(gen::array<T>* list, const T& value) {
    make_room(list, 1);
    list->add(value);
}

}  // namespace formats
