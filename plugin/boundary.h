// Nothing thrown inside the library may reach the host: the containers'
// exceptions become result codes at each export.
#pragma once

#include "gen/error.h"
#include "plugin/codes.h"

template <class Body>
u32 guarded(Body body) {
    try {
        return body();
    } catch (const gen::genlib_out_of_range&) {
        return BADI;  // an index the data made up
    } catch (...) {
        return OMEM;  // genlib_out_of_memory, or the runtime's own allocation failure
    }
}
