/*
 * Picks the image in a list that best suits a wanted square size: images that cannot be shown are
 * passed over, the others are graded into a Fit, and the earliest with the best Fit wins.
 */
#include "formats/best_image.h"

#include "formats/ico/layout.h"

namespace formats {

namespace {

u64 area(const ImageDescription& e) { return static_cast<u64>(e.width) * static_cast<u64>(e.rows); }

enum class Rank : u8 { NONE, LARGER, EXACT };

// How well an image suits the size: exact beats large enough beats the
// rest; within each, the order that picks among them.
struct Fit {
    Rank rank = Rank::NONE;
    u64 area = 0;
    u32 bits = 0;
};

Fit fit_of(const ImageDescription& e, u32 size) {
    Fit f;
    f.area = area(e);
    f.bits = e.bitsPerPixel;
    // Without a wanted size every image keeps rank NONE, so the largest area wins, then the
    // greater depth.
    if (size == 0) return f;
    const u64 w = static_cast<u64>(e.width), h = static_cast<u64>(e.rows);
    if (w == size && h == size)
        f.rank = Rank::EXACT;
    else if (w >= size && h >= size)
        f.rank = Rank::LARGER;
    return f;
}

// Strictly better; on a full tie the earlier image stays.
bool better(const Fit& a, const Fit& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    // For size 32, 48x48 beats 256x256 (both LARGER), but 24x24 beats 16x16 (both NONE).
    if (a.area != b.area) return a.rank == Rank::LARGER ? a.area < b.area : a.area > b.area;
    return a.bits > b.bits;
}

}  // namespace

bool showable(const ImageDescription& e) {
    return e.header.ok() && e.width > 0 && e.rows > 0 && (e.png || ico::has_pixel_encoding(e.bitsPerPixel));
}

bool better_for(const ImageDescription& a, const ImageDescription& b, u32 size) {
    return better(fit_of(a, size), fit_of(b, size));
}

u32 best_image(const ImageDescription* images, u32 count, u32 size) {
    u32 best = count;
    Fit bestFit;
    for (u32 i = 0; i < count; ++i) {
        if (!showable(images[i])) continue;
        const Fit f = fit_of(images[i], size);
        // While best still equals count nothing is chosen, so the first showable image is taken
        // without a comparison.
        if (best == count || better(f, bestFit)) {
            best = i;
            bestFit = f;
        }
    }
    return best;
}

u32 best_frame_image(const Description& d, u32 frame, u32 size) {
    if (frame >= d.frames.count) return 0;
    const FrameDescription& f = d.frames.data[frame];
    if (f.imageCount == 0) return 0;
    // The index counts from the frame's firstImage, and equals imageCount when no image is
    // showable.
    return best_image(d.frameImages.data + f.firstImage, f.imageCount, size);
}

}  // namespace formats
