/*
 * Collects an image's distinct colours by sorted insertion; build and index_of share lower_bound,
 * so the order must hold after each insert.
 */
#include "formats/write/palette.h"

namespace formats {
namespace write {
namespace {

// The first position whose colour is not below c.
u32 lower_bound(const u32* colours, u32 count, u32 c) {
    u32 lo = 0, hi = count;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (colours[mid] < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

Status Palette::build(const u8* bgra, u32 pixels, u32 limit) {
    count = 0;
    for (u32 i = 0; i < pixels; ++i) {
        const u8* p = bgra + u64(i) * 4;
        if (p[3] != 0 && p[3] != 255) return Status::PARTIAL_ALPHA;
        const u32 c = palette_colour(p);
        const u32 at = lower_bound(colours, count, c);
        if (at < count && colours[at] == c) continue;
        // Tested after the duplicate check, so an image with exactly limit colours passes.
        if (count == limit) return Status::TOO_MANY_COLOURS;
        for (u32 k = count; k > at; --k) colours[k] = colours[k - 1];
        colours[at] = c;
        ++count;
    }
    return Status::OK;
}

// A colour missing from the table would give its insertion point, possibly count, with no sign of
// error.
u32 Palette::index_of(const u8* pixel) const { return lower_bound(colours, count, palette_colour(pixel)); }

}  // namespace write
}  // namespace formats
