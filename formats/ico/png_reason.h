// The PNG decoder's answers as reasons, with the chunk at fault.
#pragma once

#include "formats/reason.h"

namespace ico {

// The result for a png::Error (OK included).
formats::Result png_result(int error);

}  // namespace ico
