// The host's load request. Only its dynamic type and, for an ANILoad, the
// preferred size are read. Both must stay declared `struct`: the run-time
// type name that the downcast compares across modules includes the key.
#pragma once

#include "platform/types.h"

namespace glib {

struct ImageLoad {
    ImageLoad() : host{} {}
    virtual ~ImageLoad() {}
    u8 host[76];
};

struct ANILoad : ImageLoad {
    ANILoad() : preferredSize(0xFFFFFFFFu) {}
    u32 preferredSize;  // edge in pixels of the one image wanted; all bits set: every image
};

TAMB_ASSERT_OFFSET(ANILoad, preferredSize, 80);

}  // namespace glib
