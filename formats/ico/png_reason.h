// The PNG decoder's answers as reasons, with the chunk at fault.
#pragma once

#include "formats/png/png.h"
#include "formats/reason.h"

namespace ico {

// The result for a png::Error (OK included).
formats::Result png_result(png::Error error);

}  // namespace ico
