// Which image a host that scales should show for a size: one policy for
// every host that draws icons at a size of its own, applied for them by
// decode_best (formats.h). The exports keep their own nearest-size rule,
// which hosts of the plug-in rely on.
//
// For size N: the image of exactly N x N with the most bits per pixel; else
// the smallest image at least N on both sides (scaled down), most bits
// first; else the largest. With no size (0): the largest by area, then the
// most bits. Ties go to the earliest. PNG and bitmap images count alike;
// images whose header cannot be read, or that have no pixels, are never
// chosen.
#pragma once

#include "formats/describe.h"

namespace formats {

// The image has a readable header, pixels and a pixel encoding.
bool showable(const ImageDescription& image);

// a suits `size` strictly better than b (on a full tie the earlier of the
// two is kept, so a stable order by this is the order of fallbacks).
bool better_for(const ImageDescription& a, const ImageDescription& b, u32 size);

// The index into images[0..count) of the best image for `size` pixels (0:
// no size), or count when none can be shown.
u32 best_image(const ImageDescription* images, u32 count, u32 size);

// The same among an animated cursor's frame's images: the index within the
// frame, or the frame's image count when none can be shown.
u32 best_frame_image(const Description& d, u32 frame, u32 size);

}  // namespace formats
