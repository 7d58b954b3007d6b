// The one place where the containers' exceptions become reasons: a body
// run under guarded() answers its Result, or BAD_INDEX for an index the
// data made up, NO_MEMORY for memory that ran out. Everything the body held
// is released on the way, by its owners.
#pragma once

#include "formats/reason.h"
#include "gen/error.h"

namespace formats {

template <class Body>
Result guarded(Body body) {
    try {
        return body();
    } catch (const gen::genlib_out_of_range&) {
        return fail(Reason::BAD_INDEX);
    } catch (...) {
        return fail(Reason::NO_MEMORY);  // genlib_out_of_memory, or the runtime's own allocation failure
    }
}

}  // namespace formats
