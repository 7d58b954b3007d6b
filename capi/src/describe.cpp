// What an open input holds: its format, images, frames and steps.
#include "capi/src/context.h"

using namespace capi;

namespace {

// Anything but an icon or cursor counts as an animation.
int format_of(formats::Format f) {
    switch (f) {
    case formats::Format::ICON:
        return TAMB_FORMAT_ICON;
    case formats::Format::CURSOR:
        return TAMB_FORMAT_CURSOR;
    default:
        return TAMB_FORMAT_ANIMATION;
    }
}

// The pointer leads into the description's own string, so it lasts until the next open or
// tamb_free drops the description. An empty string gives a literal, whatever its data field holds.
const char* text_of(const gen::string& s) { return s.length() != 0 ? s.data : ""; }

}  // namespace

extern "C" {

int tamb_get_info(tamb_ctx* ctx, tamb_info* out) {
    if (const int s = need_input(ctx)) return s;
    if (out == nullptr) return answer(ctx, TAMB_ERROR_ARGUMENT, "no info given");
    const formats::Description& d = *ctx->description;
    out->format = format_of(d.format);
    out->image_count = d.images.count;
    out->frame_count = d.frames.count;
    out->step_count = d.steps.count;
    // Already resolved: the caller can pass this number as a frame in place of TAMB_STILL.
    out->still_frame = formats::still_frame(d);
    out->title = text_of(d.title);
    out->author = text_of(d.author);
    return answer(ctx, TAMB_OK, "");
}

// The shared gate for frame numbers: the calls that take a frame go through here before they index
// the description.
int tamb_count_images(tamb_ctx* ctx, int32_t frame, uint32_t* count) {
    if (const int s = need_input(ctx)) return s;
    if (count == nullptr) return answer(ctx, TAMB_ERROR_ARGUMENT, "no count given");
    frame = frame_of(ctx, frame);
    const formats::Description& d = *ctx->description;
    // With 3 frames, 0 to 2 pass while 3 and -3 fail; -1 passes only for an icon or cursor. The
    // cast to unsigned comes after the sign test, so a negative frame never turns into a huge
    // index.
    if (frame < -1 || (frame >= 0 && u32(frame) >= d.frames.count) ||
        (frame == -1 && d.format == formats::Format::ANIMATED_CURSOR)) {
        *count = 0;
        return answer(ctx, TAMB_ERROR_NO_SUCH_IMAGE, "no such frame");
    }
    // Called for the count it writes; the returned images are not needed here.
    formats::images_of(d, frame, count);
    return answer(ctx, TAMB_OK, "");
}

int tamb_get_image(tamb_ctx* ctx, int32_t frame, uint32_t index, tamb_image_info* out) {
    if (const int s = need_input(ctx)) return s;
    if (out == nullptr) return answer(ctx, TAMB_ERROR_ARGUMENT, "no image info given");
    u32 count = 0;
    // Passes the frame as given, since tamb_count_images resolves TAMB_STILL itself.
    if (const int s = tamb_count_images(ctx, frame, &count)) return s;
    if (index >= count) return answer(ctx, TAMB_ERROR_NO_SUCH_IMAGE, "no such image");
    const formats::ImageDescription& e = formats::images_of(*ctx->description, frame_of(ctx, frame), &count)[index];
    out->frame = e.frame;
    out->index = e.index;
    // A negative size would become a huge unsigned one, -1 turning into 4294967295, so it is
    // reported as 0.
    out->width = u32(e.width > 0 ? e.width : 0);
    out->height = u32(e.rows > 0 ? e.rows : 0);
    out->entry_width = e.entryWidth;
    out->entry_height = e.entryHeight;
    out->bits_per_pixel = e.bitsPerPixel;
    out->png = e.png;
    out->cursor = e.cursor;
    out->hotspot_x = e.hotspotX;
    out->hotspot_y = e.hotspotY;
    out->bytes = e.bytes;
    // Judged by the context's limits alone; what the input's budget has left is not considered, so
    // a later decode may still answer TAMB_ERROR_LIMIT.
    out->can_show = formats::can_show(e, ctx->limits);
    out->header_status = status_of(e.header.reason);
    if (e.header.ok()) return answer(ctx, TAMB_OK, "");
    // The call succeeds; tamb_reason tells why the header cannot be read.
    answer(ctx, e.header);
    return TAMB_OK;
}

int tamb_get_step(tamb_ctx* ctx, uint32_t step, tamb_step* out) {
    if (const int s = need_input(ctx)) return s;
    if (out == nullptr) return answer(ctx, TAMB_ERROR_ARGUMENT, "no step given");
    const formats::Description& d = *ctx->description;
    // Steps count from 0, so with 5 steps the last valid one is 4. An icon or cursor without steps
    // fails here for every number.
    if (step >= d.steps.count) return answer(ctx, TAMB_ERROR_NO_SUCH_IMAGE, "no such step");
    out->frame = d.steps.data[step].frame;
    out->delay_ms = d.steps.data[step].delayMs;
    return answer(ctx, TAMB_OK, "");
}

int tamb_choose(tamb_ctx* ctx, int32_t frame, uint32_t size, uint32_t* index) {
    if (const int s = need_input(ctx)) return s;
    if (index == nullptr) return answer(ctx, TAMB_ERROR_ARGUMENT, "no index given");
    u32 count = 0;
    // Ensures that the frame exists before choose looks into it, and gives the count its answer is
    // measured against.
    if (const int s = tamb_count_images(ctx, frame, &count)) return s;
    formats::Choice c;
    c.size = size;
    *index = formats::choose(*ctx->description, frame_of(ctx, frame), c, ctx->limits);
    // An index at or past the count means that no image qualified. It has already been written to
    // *index by then, so callers must go by the status.
    if (*index >= count) return answer(ctx, TAMB_ERROR_NO_SUCH_IMAGE, "no image can show");
    return answer(ctx, TAMB_OK, "");
}

}  // extern "C"
