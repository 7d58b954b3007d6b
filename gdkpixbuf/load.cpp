#include "gdkpixbuf/load.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "formats/best_image.h"
#include "formats/decode.h"
#include "formats/describe.h"
#include "formats/limits.h"
#include "formats/sniff.h"
#include "gdkpixbuf/animation.h"
#include "gdkpixbuf/compression.h"
#include "gdkpixbuf/errors.h"
#include "gdkpixbuf/pixbuf_sink.h"

namespace gdkloader {
namespace {

bool memory_ran_out(const formats::Result& r) {
    return r.reason == formats::Reason::NO_MEMORY || r.reason == formats::Reason::NO_PIXEL_MEMORY;
}

// The size the caller wants for an image that would be width x rows with
// no size asked: *size 0 for that one, else the larger side asked for, and
// in *askedWidth x *askedRows what the caller answered. False (with *error
// set) when the caller asks for no pixels at all.
bool requested_size(const SizeRequest& request, int width, int rows, int* askedWidth, int* askedRows, u32* size,
                    GError** error) {
    *size = 0;
    *askedWidth = width;
    *askedRows = rows;
    if (request.func == nullptr) return true;
    int w = width, h = rows;
    request.func(&w, &h, request.data);
    if (w <= 0 || h <= 0) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "the size asked for has no pixels");
        return false;
    }
    if (w != width || h != rows) *size = static_cast<u32>(std::max(w, h));
    *askedWidth = w;
    *askedRows = h;
    return true;
}

// The pixbufs the loader scales itself are held to the decoder's limits:
// one to the limits of an image, all a load makes to its budget, so that
// no size a caller asks for makes a load take more memory than a file can.
bool no_memory_for(int width, int rows, GError** error) {
    g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                "steps of %d x %d pixels: more memory than one load may take", width, rows);
    return false;
}

bool within_limits(int width, int rows) {
    return width > 0 && rows > 0 && static_cast<u32>(width) <= limits::MAX_IMAGE_EDGE &&
           static_cast<u32>(rows) <= limits::MAX_IMAGE_EDGE &&
           static_cast<u64>(width) * static_cast<u64>(rows) <= limits::MAX_IMAGE_PIXELS;
}

void set_hot_spot(GdkPixbuf* pixbuf, const formats::ImageDescription& image) {
    if (!image.cursor) return;
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(image.hotspotX));
    gdk_pixbuf_set_option(pixbuf, "x_hot", text);
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(image.hotspotY));
    gdk_pixbuf_set_option(pixbuf, "y_hot", text);
}

bool compression_error(u32 image, i32 frame, u32 compression, GError** error) {
    if (frame >= 0)
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    "frame %d: image %u: a bitmap compression no icon uses (%u)", frame, image, compression);
    else
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    "image %u: a bitmap compression no icon uses (%u)", image, compression);
    return false;
}

// An image whose decoding failed is never chosen again: best_image passes
// over images whose header reads as failed.
void rule_out(formats::ImageDescription* image, const formats::Result& why) {
    image->header = why.ok() ? formats::fail(formats::Reason::NOT_REACHED) : why;
}

bool load_icon(const u8* data, size_t bytes, formats::Source* source, formats::Description& d,
               const formats::Result& described, const SizeRequest& request, u64* bytesLeft, Loaded* out,
               GError** error) {
    formats::ImageDescription* images = d.images.data;
    const u32 count = d.images.count;
    formats::Result last = described;
    if (count == 0) return set_error(described.ok() ? formats::fail(formats::Reason::NO_IMAGES) : described, error);
    u32 refused = 0, refusedImage = 0;
    for (u32 i = 0; i < count; ++i)
        if (const u32 c = refused_compression(data, bytes, 0, images[i])) {
            refused = c;
            refusedImage = images[i].index;
            rule_out(&images[i], formats::fail(formats::Reason::NOT_REACHED));
        }
    // The size callback hears the size of the image shown when none is asked.
    const u32 largest = formats::best_image(images, count, 0);
    if (largest == count) {
        if (refused != 0) return compression_error(refusedImage, -1, refused, error);
        for (u32 i = 0; i < count; ++i)
            if (!images[i].header.ok()) return set_error(images[i].header, error);
        return set_error(formats::fail(formats::Reason::BAD_SIZE), error);
    }
    // GdkPixbuf scales a static image to the size asked itself.
    u32 size = 0;
    int askedWidth = 0, askedRows = 0;
    if (!requested_size(request, images[largest].width, images[largest].rows, &askedWidth, &askedRows, &size, error))
        return false;
    for (;;) {
        const u32 i = formats::best_image(images, count, size);
        if (i == count)
            return refused != 0 && last.ok() ? compression_error(refusedImage, -1, refused, error) : set_error(last, error);
        formats::ImageChoice choice;
        choice.image = images[i].index;
        PixbufSink sink(1, bytesLeft);
        const formats::Result r = formats::decode_chosen(source, &choice, 1, &sink, formats::OnFailure::STOP);
        GdkPixbuf* pixbuf = sink.take(0);
        if (choice.result.ok() && pixbuf != nullptr) {
            set_hot_spot(pixbuf, images[i]);
            out->pixbuf = pixbuf;
            return true;
        }
        if (pixbuf != nullptr) g_object_unref(pixbuf);
        last = choice.result.ok() ? r : choice.result;
        if (last.ok()) last = formats::fail(formats::Reason::NO_PIXEL_MEMORY);
        if (memory_ran_out(last)) return set_error(last, error);
        rule_out(&images[i], last);
    }
}

// The frame's decoded image as a step shows it: itself when it has the
// animation's size, else scaled to it (the reference passes to the result),
// with its hot spot scaled alike. GdkPixbuf's bilinear scaler weighs each
// colour by its alpha, so straight RGBA stays straight and a transparent
// pixel's colour does not bleed into its neighbours. Null with *error set
// when the scaled pixbuf would take more than the load has left, or memory
// runs out.
GdkPixbuf* at_size(GdkPixbuf* decoded, int width, int rows, const formats::ImageDescription& image, u64* bytesLeft,
                   GError** error) {
    const int w = gdk_pixbuf_get_width(decoded), h = gdk_pixbuf_get_height(decoded);
    if (w == width && h == rows) {
        set_hot_spot(decoded, image);
        return decoded;
    }
    const u64 bytes = static_cast<u64>(width) * static_cast<u64>(rows) * 4;
    GdkPixbuf* scaled =
        bytes <= *bytesLeft ? gdk_pixbuf_scale_simple(decoded, width, rows, GDK_INTERP_BILINEAR) : nullptr;
    g_object_unref(decoded);
    if (scaled == nullptr) {
        no_memory_for(width, rows, error);
        return nullptr;
    }
    *bytesLeft -= bytes;
    if (image.cursor) {
        formats::ImageDescription moved = image;
        moved.hotspotX = static_cast<u16>(std::min<u64>(static_cast<u64>(image.hotspotX) * width / w, width - 1));
        moved.hotspotY = static_cast<u16>(std::min<u64>(static_cast<u64>(image.hotspotY) * rows / h, rows - 1));
        set_hot_spot(scaled, moved);
    }
    return scaled;
}

// Drops the references of frames that no step kept.
struct FramePixbufs {
    std::vector<GdkPixbuf*> of;
    explicit FramePixbufs(size_t n) : of(n, nullptr) {}
    ~FramePixbufs() {
        for (GdkPixbuf* p : of)
            if (p != nullptr) g_object_unref(p);
    }
};

bool load_animation(const u8* data, size_t bytes, formats::Source* source, formats::Description& d,
                    const formats::Result& described, const SizeRequest& request, bool wantAnimation,
                    u64* bytesLeft, Loaded* out, GError** error) {
    const u32 frames = d.frames.count;
    if (d.steps.count == 0 || frames == 0)
        return set_error(described.ok() ? formats::fail(formats::Reason::NO_IMAGES) : described, error);

    u32 refused = 0, refusedImage = 0, refusedFrame = 0;
    for (u32 f = 0; f < frames; ++f) {
        const formats::FrameDescription& frame = d.frames.data[f];
        for (u32 k = frame.firstImage; k < frame.firstImage + frame.imageCount && k < d.frameImages.count; ++k)
            if (const u32 c = refused_compression(data, bytes, frame.offset, d.frameImages.data[k])) {
                refused = c;
                refusedImage = d.frameImages.data[k].index;
                refusedFrame = f;
                rule_out(&d.frameImages.data[k], formats::fail(formats::Reason::NOT_REACHED));
            }
    }
    // The animation's size is its largest frame image's (the one shown when
    // no size is asked), which the size callback hears; every step shows at
    // the size the callback answers, so that GdkPixbuf scales nothing.
    std::vector<bool> wanted(frames, false);
    for (u32 s = 0; s < d.steps.count; ++s)
        if (d.steps.data[s].frame < frames) wanted[d.steps.data[s].frame] = true;
    // An image past the decoder's limits never shows, so it sets no size
    // unless no other can.
    std::vector<formats::ImageDescription> largest, withinLimits;
    for (u32 f = 0; f < frames; ++f) {
        const u32 k = formats::best_frame_image(d, f, 0);
        if (!wanted[f] || k >= d.frames.data[f].imageCount) continue;
        const formats::ImageDescription& image = d.frameImages.data[d.frames.data[f].firstImage + k];
        largest.push_back(image);
        if (within_limits(image.width, image.rows)) withinLimits.push_back(image);
    }
    if (!withinLimits.empty()) largest.swap(withinLimits);
    const u32 top = formats::best_image(largest.data(), static_cast<u32>(largest.size()), 0);
    if (top == largest.size()) {
        if (refused != 0) return compression_error(refusedImage, static_cast<i32>(refusedFrame), refused, error);
        for (u32 f = 0; f < frames; ++f)
            if (!d.frames.data[f].icon.ok()) return set_error(d.frames.data[f].icon, error);
        return set_error(described.ok() ? formats::fail(formats::Reason::NO_IMAGES) : described, error);
    }
    int width = largest[top].width, rows = largest[top].rows;
    u32 size = 0;
    if (!requested_size(request, width, rows, &width, &rows, &size, error)) return false;
    if (size != 0 && !within_limits(width, rows)) return no_memory_for(width, rows, error);
    if (size == 0) size = static_cast<u32>(std::max(width, rows));
    // What scaling the chosen images would take, told before any is decoded
    // (at_size holds the images chosen after a failure to the same budget).
    u64 toScale = 0;
    for (u32 f = 0; f < frames; ++f) {
        const u32 k = formats::best_frame_image(d, f, size);
        if (!wanted[f] || k >= d.frames.data[f].imageCount) continue;
        const formats::ImageDescription& image = d.frameImages.data[d.frames.data[f].firstImage + k];
        if (image.width != width || image.rows != rows) toScale += static_cast<u64>(width) * static_cast<u64>(rows) * 4;
    }
    if (toScale > *bytesLeft) return no_memory_for(width, rows, error);

    // Every frame a step shows, each its best image for the size; a frame
    // whose image fails tries its next best, in another round.
    FramePixbufs made(frames);
    formats::Result last = described;
    for (;;) {
        std::vector<formats::ImageChoice> choices;
        std::vector<u32> entry;  // per choice: its place in d.frameImages
        for (u32 f = 0; f < frames; ++f) {
            if (!wanted[f] || made.of[f] != nullptr) continue;
            const formats::FrameDescription& frame = d.frames.data[f];
            const u32 k = formats::best_frame_image(d, f, size);
            if (k >= frame.imageCount) {
                wanted[f] = false;
                continue;
            }
            formats::ImageChoice c;
            c.frame = static_cast<i32>(f);
            c.image = d.frameImages.data[frame.firstImage + k].index;
            choices.push_back(c);
            entry.push_back(frame.firstImage + k);
        }
        if (choices.empty()) break;
        PixbufSink sink(choices.size(), bytesLeft);
        const formats::Result r = formats::decode_chosen(source, choices.data(), static_cast<u32>(choices.size()),
                                                         &sink, formats::OnFailure::GO_ON);
        for (size_t i = 0; i < choices.size(); ++i) {
            GdkPixbuf* pixbuf = sink.take(i);
            const u32 f = static_cast<u32>(choices[i].frame);
            if (choices[i].result.ok() && pixbuf != nullptr) {
                made.of[f] = at_size(pixbuf, width, rows, d.frameImages.data[entry[i]], bytesLeft, error);
                if (made.of[f] == nullptr) return false;
                continue;
            }
            if (pixbuf != nullptr) g_object_unref(pixbuf);
            last = choices[i].result.ok() ? r : choices[i].result;
            if (last.ok()) last = formats::fail(formats::Reason::NO_PIXEL_MEMORY);
            if (memory_ran_out(last)) return set_error(last, error);
            rule_out(&d.frameImages.data[entry[i]], last);
        }
    }

    // The steps whose frames could show, in order.
    std::vector<Step> steps;
    steps.reserve(d.steps.count);
    for (u32 s = 0; s < d.steps.count; ++s) {
        const u32 f = d.steps.data[s].frame;
        if (f >= frames || made.of[f] == nullptr) continue;
        steps.push_back(Step{GDK_PIXBUF(g_object_ref(made.of[f])), d.steps.data[s].delayMs});
    }
    if (steps.empty()) {
        if (refused != 0 && last.ok()) return compression_error(refusedImage, static_cast<i32>(refusedFrame), refused, error);
        return set_error(last.ok() ? formats::fail(formats::Reason::NO_IMAGES) : last, error);
    }
    GdkPixbuf* first = GDK_PIXBUF(g_object_ref(steps.front().pixbuf));
    if (wantAnimation) {
        out->animation = animation_new(std::move(steps), width, rows);
        if (out->animation == nullptr) {
            g_object_unref(first);
            return set_error(formats::fail(formats::Reason::NO_MEMORY), error);
        }
    } else {
        for (const Step& s : steps) g_object_unref(s.pixbuf);
    }
    out->pixbuf = first;
    return true;
}

}  // namespace

bool load(const u8* data, size_t size, const SizeRequest& request, bool wantAnimation, Loaded* out,
          GError** error, u64 pixelBytes) {
    *out = Loaded();
    try {
        // What is none of ours is told by its first bytes, as GdkPixbuf's
        // callers expect: an unknown type, not a corrupt image.
        formats::Reason why = formats::Reason::OK;
        if (formats::sniff(data, size, &why) == formats::Format::UNKNOWN && size >= formats::SNIFF_BYTES)
            return set_error(formats::fail(formats::Reason::NOT_ANIMATED_CURSOR), error);
        formats::MemorySource source(data, size);
        formats::Description d;
        const formats::Result described = formats::describe(&source, &d);
        if (d.format == formats::Format::ICON || d.format == formats::Format::CURSOR)
            return load_icon(data, size, &source, d, described, request, &pixelBytes, out, error);
        if (d.format == formats::Format::ANIMATED_CURSOR)
            return load_animation(data, size, &source, d, described, request, wantAnimation, &pixelBytes, out,
                                  error);
        return set_error(described.ok() ? formats::fail(formats::Reason::NOT_ANIMATED_CURSOR) : described, error);
    } catch (...) {
        // The library's containers throw when memory runs out; so may ours.
        if (out->pixbuf != nullptr) g_object_unref(out->pixbuf);
        if (out->animation != nullptr) g_object_unref(out->animation);
        *out = Loaded();
        return set_error(formats::fail(formats::Reason::NO_MEMORY), error);
    }
}

}  // namespace gdkloader
