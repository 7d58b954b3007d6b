// Nothing thrown inside the library may reach the host: the containers'
// exceptions become result codes at each export, through the decoders' own
// guard.
#pragma once

#include "formats/guard.h"
#include "plugin/codes.h"
#include "plugin/reason_codes.h"

template <class Body>
u32 guarded(Body body) {
    u32 code = RCOK;
    const formats::Result thrown = formats::guarded([&] {
        code = body();
        return formats::Result();
    });
    return thrown.ok() ? code : code_of(thrown.reason);
}
