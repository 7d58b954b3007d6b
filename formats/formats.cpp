// The small helpers of the public face: limits, the budget, and what hosts
// would otherwise each work out for themselves.
#include "formats/formats.h"

#include "formats/best_image.h"

namespace formats {

namespace {

template <class T>
T lower(T asked, T ours) {
    return asked < ours ? asked : ours;
}

}  // namespace

Limits Limits::lowered() const {
    // A default Limits holds the library's own maxima, so taking the smaller of each pair can only
    // lower a field. Applying this twice changes nothing.
    const Limits ours;
    Limits l;
    l.imageEdge = lower(imageEdge, ours.imageEdge);
    l.imagePixels = lower(imagePixels, ours.imagePixels);
    l.budgetBytes = lower(budgetBytes, ours.budgetBytes);
    l.pages = lower(pages, ours.pages);
    l.inputBytes = lower(inputBytes, ours.inputBytes);
    l.outputBytes = lower(outputBytes, ours.outputBytes);
    return l;
}

// The base is constructed before limits_, so its arguments call lowered() on the parameter;
// reading limits_ there would read an uninitialised member.
Budget::Budget(const Limits& limits)
    : PixelBudget(limits.lowered().budgetBytes, limits.lowered().pages), limits_(limits.lowered()) {
    lower_image_limits(limits_.imageEdge, limits_.imagePixels);
}

bool fits(i64 width, i64 rows, const Limits& limits) {
    const Limits l = limits.lowered();
    // The sign tests come first because a negative value cast to u64 becomes huge. Both edges are
    // bounded before the multiplication, so the product of two 32-bit values cannot overflow u64.
    return width > 0 && rows > 0 && static_cast<u64>(width) <= l.imageEdge && static_cast<u64>(rows) <= l.imageEdge &&
           static_cast<u64>(width) * static_cast<u64>(rows) <= l.imagePixels;
}

bool can_show(const ImageDescription& image, const Limits& limits) {
    return showable(image) && fits(image.width, image.rows, limits);
}

const ImageDescription* images_of(const Description& d, i32 frame, u32* count) {
    *count = 0;
    if (frame < 0) {
        *count = d.images.count;
        return d.images.count != 0 ? d.images.data : nullptr;
    }
    if (static_cast<u32>(frame) >= d.frames.count) return nullptr;
    const FrameDescription& f = d.frames.data[frame];
    // A frame whose range runs past the list counts as having no images, so callers never get a
    // pointer to a partly filled range.
    if (f.imageCount == 0 || f.firstImage + f.imageCount > d.frameImages.count) return nullptr;
    *count = f.imageCount;
    return d.frameImages.data + f.firstImage;
}

i32 still_frame(const Description& d) {
    if (d.format != Format::ANIMATED_CURSOR) return -1;
    if (d.steps.count != 0 && d.steps.data[0].frame < d.frames.count) return static_cast<i32>(d.steps.data[0].frame);
    return 0;
}

// The product is taken in 64 bits and rounded down: 10 of 32 scaled to 48 gives 15. A hot spot
// outside the image, such as 40 of 32, would give 60 and is held to 47.
u32 scale_hotspot(u32 at, u32 from, u32 to) {
    if (to == 0) return 0;
    const u64 scaled = from != 0 ? static_cast<u64>(at) * to / from : 0;
    return scaled < to ? static_cast<u32>(scaled) : to - 1;
}

bool out_of_memory(Reason reason) { return reason == Reason::NO_MEMORY || reason == Reason::NO_PIXEL_MEMORY; }

// Reasons tied to one image, such as TOO_LARGE, are left out, so that best_of goes on to its next
// candidate after them.
bool ends_call(Reason reason) {
    return out_of_memory(reason) || reason == Reason::OVER_BUDGET || reason == Reason::TOO_MANY_PAGES ||
           reason == Reason::CANCELLED;
}

}  // namespace formats
