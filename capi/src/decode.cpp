// Decoding an open input's images into pictures in the caller's pixel
// format, every try charged to the input's one account.
#include <cstdint>
#include <cstdlib>

#include "capi/src/context.h"

using namespace capi;

namespace {

// Pixels into the caller's buffer or the heap. A buffer too small refuses
// every image from then on (the decoders then stop at once: out of pixel
// memory ends a call), so that a retry with the size told gets the same
// choice.
class PictureSink : public formats::ImageSink {
public:
    // A null buffer selects the heap, and size then plays no part. The cast relies on the
    // alignment test in check_call.
    PictureSink(void* buffer, size_t size) : buffer_(static_cast<u32*>(buffer)), size_(size) {}
    ~PictureSink() override { release(); }

    u32* pixels(u32 width, u32 rows) override {
        if (small_) return nullptr;
        // Widened before multiplying: 65536 x 65536 pixels would wrap to 0 in 32 bits but give
        // 17179869184 bytes here.
        const u64 bytes = u64(width) * rows * 4;
        if (buffer_ != nullptr) {
            if (bytes > size_) {
                small_ = true;
                // Kept for finish, which reports them as the size the caller must provide.
                needWidth_ = width;
                needRows_ = rows;
                return nullptr;
            }
            return buffer_;
        }
        // Matters where size_t is narrower than 64 bits: the cast below would otherwise cut the
        // size short.
        if (bytes > SIZE_MAX) return nullptr;
        // malloc(0) may return null, which would read as memory having run out, so at least one
        // byte is asked for.
        return static_cast<u32*>(std::malloc(bytes != 0 ? size_t(bytes) : 1));
    }
    // Keeps only the latest finished picture; an earlier one on the heap is freed first.
    formats::Reason finished(u32* pixels, u32 width, u32 rows) override {
        release();
        kept_ = pixels;
        width_ = width;
        rows_ = rows;
        return formats::Reason::OK;
    }
    void discard(u32* pixels) override {
        // The caller's buffer also arrives here when a decode into it fails, and must not be
        // freed.
        if (pixels != buffer_) std::free(pixels);
    }

    // Hands the pixels over to the picture.
    void give(int order, tamb_picture* out) {
        // Converts in place, and only for the picture handed over. A picture must have been
        // finished before this is called.
        formats::convert_pixels(kept_, usize(width_) * rows_, formats::PixelOrder(order));
        out->pixels = reinterpret_cast<uint8_t*>(kept_);
        out->width = width_;
        out->height = rows_;
        out->owned = kept_ != buffer_;
        // Ownership has moved to the picture; without this the destructor would free its pixels.
        kept_ = nullptr;
    }
    bool small() const { return small_; }
    u32 need_width() const { return needWidth_; }
    u32 need_rows() const { return needRows_; }

private:
    // Before any picture is kept, kept_ is null, and freeing null does nothing.
    void release() {
        if (kept_ != buffer_) std::free(kept_);
        kept_ = nullptr;
    }
    u32* buffer_;
    size_t size_;
    u32* kept_ = nullptr;
    u32 width_ = 0, rows_ = 0;
    bool small_ = false;
    u32 needWidth_ = 0, needRows_ = 0;
};

// The order of formats::PixelOrder for a pixel format, or -1.
int order_of(int format) {
    switch (format) {
    case TAMB_RGBA:
        return int(formats::PixelOrder::RGBA);
    case TAMB_BGRA:
        return int(formats::PixelOrder::BGRA);
    case TAMB_RGBA_PREMULTIPLIED:
        return int(formats::PixelOrder::RGBA_PREMULTIPLIED);
    case TAMB_BGRA_PREMULTIPLIED:
        return int(formats::PixelOrder::BGRA_PREMULTIPLIED);
    default:
        // check_call turns this into an error before decoding starts, so the order passed to give
        // is a real one.
        return -1;
    }
}

// Clears *out without freeing it, so a picture still owning pixels must go through
// tamb_picture_free before it is reused. Failures after the clearing leave null pixels.
int check_call(tamb_ctx* ctx, int format, void* buffer, tamb_picture* out) {
    if (const int s = need_input(ctx)) return s;
    if (out == nullptr) return answer(ctx, TAMB_ERROR_ARGUMENT, "no picture given");
    *out = tamb_picture();
    if (order_of(format) < 0) return answer(ctx, TAMB_ERROR_ARGUMENT, "no such pixel format");
    // A null buffer converts to 0 and passes.
    if (reinterpret_cast<uintptr_t>(buffer) % 4 != 0)
        return answer(ctx, TAMB_ERROR_ARGUMENT, "the buffer is not aligned to 4 bytes");
    return TAMB_OK;
}

// The picture of a decoded entry, or the call's failure.
int finish(tamb_ctx* ctx, const formats::Result& r, i32 frame, u32 index, int format, PictureSink* sink,
           tamb_picture* out) {
    // Tested before r, because the sink's refusal also makes the decode fail, and the caller needs
    // TAMB_ERROR_BUFFER with the size instead of that failure.
    if (sink->small()) {
        out->width = sink->need_width();
        out->height = sink->need_rows();
        return answer(ctx, TAMB_ERROR_BUFFER, "the buffer is too small for the picture");
    }
    if (!r.ok()) return answer(ctx, r);
    u32 count = 0;
    // Reached only after a successful decode, so index names an entry of this frame; count is
    // filled merely because images_of asks for it.
    const formats::ImageDescription& e = formats::images_of(*ctx->description, frame, &count)[index];
    sink->give(order_of(format), out);
    out->frame = frame;
    out->index = index;
    out->cursor = e.cursor;
    out->hotspot_x = e.hotspotX;
    out->hotspot_y = e.hotspotY;
    return answer(ctx, TAMB_OK, "");
}

}  // namespace

extern "C" {

int tamb_decode_image(tamb_ctx* ctx, int32_t frame, uint32_t index, int format, void* buffer, size_t buffer_size,
                      tamb_picture* out) {
    return guarded(ctx, [&] {
        if (const int s = check_call(ctx, format, buffer, out)) return s;
        u32 count = 0;
        // Also checks the frame, resolving TAMB_STILL on its own copy, which is why frame is
        // resolved again below.
        if (const int s = tamb_count_images(ctx, frame, &count)) return s;
        if (index >= count) return answer(ctx, TAMB_ERROR_NO_SUCH_IMAGE, "no such image");
        frame = frame_of(ctx, frame);
        formats::ImageChoice choice;
        choice.frame = frame;
        choice.image = index;
        PictureSink sink(buffer, buffer_size);
        formats::MemorySource source = source_of(ctx);
        const formats::Result r =
            formats::decode_chosen(&source, &choice, 1, &sink, formats::OnFailure::STOP, ctx->budget.get());
        // r tells whether the call as a whole ran, choice.result how this image fared; the image's
        // own failure counts once the call is OK.
        return finish(ctx, r.ok() ? choice.result : r, frame, index, format, &sink, out);
    });
}

int tamb_decode_best(tamb_ctx* ctx, int32_t frame, uint32_t size, int format, void* buffer, size_t buffer_size,
                     tamb_picture* out) {
    return guarded(ctx, [&] {
        if (const int s = check_call(ctx, format, buffer, out)) return s;
        u32 count = 0;
        // Called for its check of the frame; the count itself is not used.
        if (const int s = tamb_count_images(ctx, frame, &count)) return s;
        frame = frame_of(ctx, frame);
        PictureSink sink(buffer, buffer_size);
        formats::MemorySource source = source_of(ctx);
        const formats::Best best = formats::decode_best(&source, *ctx->description, frame, size, &sink, ctx->budget.get());
        // best.image says which image was finally decoded, which after a fallback differs from the
        // first choice.
        return finish(ctx, best.result, frame, best.image, format, &sink, out);
    });
}

// Frees pixels only when owned, so a caller's buffer is left alone. Clearing the struct makes a
// second call on it harmless.
void tamb_picture_free(tamb_picture* picture) {
    if (picture == nullptr) return;
    if (picture->owned) std::free(picture->pixels);
    *picture = tamb_picture();
}

}  // extern "C"
