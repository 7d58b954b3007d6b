#include "gdkpixbuf/load.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gdkpixbuf/animation.h"
#include "gdkpixbuf/errors.h"
#include "gdkpixbuf/pixbuf_sink.h"

namespace gdkloader {
namespace {

// What every part of one load shares: the file, its one budget, and the
// pixbuf bytes it has left.
struct Load {
    formats::Source* source;
    formats::Description d;
    formats::Budget budget;
    u64 pixelBytes;
    LoadCounts counts;
};

// The choice GdkPixbuf's callers expect: a bitmap of a compression no icon
// uses is refused as corrupt (GdkPixbuf's own test suite holds one).
formats::Choice choice_for(u32 size) {
    formats::Choice c;
    c.size = size;
    c.refuseCompressed = true;
    return c;
}

// The reason in words; a compression refused also gives its value.
bool load_error(const formats::Description& d, const formats::Result& r, GError** error) {
    if (r.reason != formats::Reason::UNKNOWN_COMPRESSION || r.image < 0) return set_error(r, error);
    u32 count = 0;
    const formats::ImageDescription* images = formats::images_of(d, r.frame, &count);
    for (u32 i = 0; i < count; ++i)
        if (images[i].index == static_cast<u32>(r.image)) {
            char text[formats::RESULT_TEXT_SIZE];
            formats::result_text(r, text, sizeof text);
            g_set_error(error, GDK_PIXBUF_ERROR, error_code(r), "%s (%u)", text,
                        static_cast<unsigned>(images[i].compression));
            return false;
        }
    return set_error(r, error);
}

bool no_memory_for(int width, int rows, GError** error) {
    g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                "%d x %d pixels: more memory than one load may take", width, rows);
    return false;
}

// The size the caller wants for a picture of width x rows: *size 0 for
// that one, else the larger side asked for, and in *askedWidth x
// *askedRows what the caller answered. False (with *error set) when the
// caller asks for no pixels at all.
bool requested_size(const SizeRequest& request, int width, int rows, int* askedWidth, int* askedRows, u32* size,
                    LoadCounts* counts, GError** error) {
    *size = 0;
    *askedWidth = width;
    *askedRows = rows;
    if (request.func == nullptr) return true;
    counts->heardWidth = width;
    counts->heardRows = rows;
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

void set_hot_spot(GdkPixbuf* pixbuf, u32 x, u32 y) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(x));
    gdk_pixbuf_set_option(pixbuf, "x_hot", text);
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(y));
    gdk_pixbuf_set_option(pixbuf, "y_hot", text);
}

// The decoded image at width x rows: itself when it has that size, else a
// copy scaled to it (the reference passes to the result) and charged to
// the load, with a cursor's hot spot scaled alike. GdkPixbuf's bilinear
// scaler weighs each colour by its alpha, so straight RGBA stays straight
// and a transparent pixel's colour does not bleed into its neighbours.
// Null with *error set when the copy would pass the limits of an image or
// what the load has left, or memory runs out.
GdkPixbuf* at_size(GdkPixbuf* decoded, int width, int rows, const formats::ImageDescription& image, Load* load,
                   GError** error) {
    const int w = gdk_pixbuf_get_width(decoded), h = gdk_pixbuf_get_height(decoded);
    if (w == width && h == rows) {
        if (image.cursor) set_hot_spot(decoded, image.hotspotX, image.hotspotY);
        return decoded;
    }
    const u64 bytes = static_cast<u64>(width) * static_cast<u64>(rows) * 4;
    GdkPixbuf* scaled = nullptr;
    if (formats::fits(width, rows, load->budget.limits()) && bytes <= load->pixelBytes && load->budget.charge(bytes)) {
        load->pixelBytes -= bytes;
        scaled = gdk_pixbuf_scale_simple(decoded, width, rows, GDK_INTERP_BILINEAR);
    }
    g_object_unref(decoded);
    if (scaled == nullptr) {
        no_memory_for(width, rows, error);
        return nullptr;
    }
    if (image.cursor)
        set_hot_spot(scaled, formats::scale_hotspot(image.hotspotX, static_cast<u32>(w), static_cast<u32>(width)),
                     formats::scale_hotspot(image.hotspotY, static_cast<u32>(h), static_cast<u32>(rows)));
    return scaled;
}

bool load_icon(Load* load, const formats::Result& described, const SizeRequest& request, Loaded* out,
               GError** error) {
    const formats::Description& d = load->d;
    if (d.images.count == 0) return set_error(described.ok() ? formats::fail(formats::Reason::NO_IMAGES) : described, error);
    // The image shown when no size is asked, decoded before the size
    // callback hears its size: no size is told that cannot be shown.
    PixbufSink sink(d.images.count, &load->pixelBytes);
    formats::Best shown = formats::decode_best(load->source, d, -1, choice_for(0), &sink, &load->budget);
    load->counts.tries = sink.tries();
    if (!shown.result.ok()) return load_error(d, shown.result, error);
    GdkPixbuf* pixbuf = sink.take(shown.entry);
    if (pixbuf == nullptr) return set_error(formats::fail(formats::Reason::NO_PIXEL_MEMORY), error);
    int width = 0, rows = 0;
    u32 size = 0;
    if (!requested_size(request, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), &width, &rows, &size,
                        &load->counts, error)) {
        g_object_unref(pixbuf);
        return false;
    }
    // Another size may be another image; when none of those decodes, the
    // one shown with no size serves, scaled.
    if (size != 0 && formats::choose(d, -1, choice_for(size), load->budget.limits()) != shown.entry) {
        const formats::Best best = formats::decode_best(load->source, d, -1, choice_for(size), &sink, &load->budget);
        load->counts.tries = sink.tries();
        GdkPixbuf* better = best.result.ok() ? sink.take(best.entry) : nullptr;
        if (better != nullptr) {
            g_object_unref(pixbuf);
            pixbuf = better;
            shown = best;
        }
    }
    out->pixbuf = at_size(pixbuf, width, rows, d.images.data[shown.entry], load, error);
    return out->pixbuf != nullptr;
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

bool load_animation(Load* load, const formats::Result& described, const SizeRequest& request, bool wantAnimation,
                    Loaded* out, GError** error) {
    const formats::Description& d = load->d;
    const u32 frames = d.frames.count;
    if (d.steps.count == 0 || frames == 0)
        return set_error(described.ok() ? formats::fail(formats::Reason::NO_IMAGES) : described, error);
    std::vector<bool> wanted(frames, false);
    for (u32 s = 0; s < d.steps.count; ++s)
        if (d.steps.data[s].frame < frames) wanted[d.steps.data[s].frame] = true;
    std::vector<formats::Best> best(frames);
    PixbufSink sink(frames, &load->pixelBytes);

    // The animation's size is the largest of the images its frames show
    // when no size is asked, among those that can show, which the size
    // callback hears; every step shows at the size the callback answers,
    // so that GdkPixbuf scales nothing.
    int width = 0, rows = 0;
    for (u32 f = 0; f < frames; ++f) {
        u32 count = 0;
        const formats::ImageDescription* images = formats::images_of(d, static_cast<i32>(f), &count);
        const u32 k = formats::choose(d, static_cast<i32>(f), choice_for(0), load->budget.limits());
        if (!wanted[f] || k >= count) continue;
        if (static_cast<u64>(images[k].width) * images[k].rows > static_cast<u64>(width) * rows) {
            width = images[k].width;
            rows = images[k].rows;
        }
    }
    if (width == 0) {
        // No frame has an image to show: decoding tries none, and says why.
        const formats::Result r = formats::decode_best_frames(load->source, d, choice_for(0), nullptr, &sink,
                                                              &load->budget, best.data());
        return load_error(d, r.ok() ? formats::fail(formats::Reason::NO_IMAGES) : r, error);
    }
    u32 size = 0;
    if (!requested_size(request, width, rows, &width, &rows, &size, &load->counts, error)) return false;
    if (size != 0 && !formats::fits(width, rows, load->budget.limits())) return no_memory_for(width, rows, error);
    if (size == 0) size = static_cast<u32>(std::max(width, rows));
    // What scaling the chosen images would take, told before any is decoded
    // (at_size holds the images chosen after a failure to the same account).
    u64 toScale = 0;
    for (u32 f = 0; f < frames; ++f) {
        u32 count = 0;
        const formats::ImageDescription* images = formats::images_of(d, static_cast<i32>(f), &count);
        const u32 k = formats::choose(d, static_cast<i32>(f), choice_for(size), load->budget.limits());
        if (!wanted[f] || k >= count) continue;
        if (images[k].width != width || images[k].rows != rows)
            toScale += static_cast<u64>(width) * static_cast<u64>(rows) * 4;
    }
    if (toScale > load->pixelBytes || toScale > load->budget.left()) return no_memory_for(width, rows, error);

    // Every frame a step shows, each its best image for the size (the next
    // best when one fails); a frame none of whose images decodes shows in
    // no step.
    const formats::Result r = formats::decode_best_frames(load->source, d, choice_for(size), nullptr, &sink,
                                                          &load->budget, best.data());
    load->counts.tries = sink.tries();
    if (formats::ends_call(r.reason)) return load_error(d, r, error);
    FramePixbufs made(frames);
    for (u32 f = 0; f < frames; ++f) {
        if (!best[f].result.ok()) continue;
        GdkPixbuf* pixbuf = sink.take(f);
        if (pixbuf == nullptr) return set_error(formats::fail(formats::Reason::NO_PIXEL_MEMORY), error);
        made.of[f] = at_size(pixbuf, width, rows, d.frameImages.data[best[f].entry], load, error);
        if (made.of[f] == nullptr) return false;
    }

    // The steps whose frames could show, in order.
    std::vector<Step> steps;
    steps.reserve(d.steps.count);
    for (u32 s = 0; s < d.steps.count; ++s) {
        const u32 f = d.steps.data[s].frame;
        if (f >= frames || made.of[f] == nullptr) continue;
        steps.push_back(Step{GDK_PIXBUF(g_object_ref(made.of[f])), d.steps.data[s].delayMs});
    }
    if (steps.empty()) return load_error(d, r.ok() ? formats::fail(formats::Reason::NO_IMAGES) : r, error);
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

bool load_described(Load* load, const formats::Result& described, const SizeRequest& request, bool wantAnimation,
                    Loaded* out, GError** error) {
    const formats::Format format = load->d.format;
    if (format == formats::Format::ICON || format == formats::Format::CURSOR)
        return load_icon(load, described, request, out, error);
    if (format == formats::Format::ANIMATED_CURSOR)
        return load_animation(load, described, request, wantAnimation, out, error);
    return set_error(described.ok() ? formats::fail(formats::Reason::NOT_ANIMATED_CURSOR) : described, error);
}

}  // namespace

bool load(const u8* data, size_t size, const SizeRequest& request, bool wantAnimation, Loaded* out,
          GError** error, u64 pixelBytes, LoadCounts* counts) {
    *out = Loaded();
    LoadCounts none;
    if (counts == nullptr) counts = &none;
    *counts = LoadCounts();
    try {
        // What is none of ours is told by its first bytes, as GdkPixbuf's
        // callers expect: an unknown type, not a corrupt image.
        formats::Reason why = formats::Reason::OK;
        if (formats::sniff(data, size, &why) == formats::Format::UNKNOWN && size >= formats::SNIFF_BYTES)
            return set_error(formats::fail(formats::Reason::NOT_ANIMATED_CURSOR), error);
        formats::MemorySource source(data, size);
        Load load{&source, formats::Description(), formats::Budget(), pixelBytes, LoadCounts()};
        const formats::Result described = formats::describe(&source, &load.d);
        const bool ok = load_described(&load, described, request, wantAnimation, out, error);
        *counts = load.counts;
        counts->budgetUsed = load.budget.used();
        return ok;
    } catch (...) {
        // Our containers throw when memory runs out.
        if (out->pixbuf != nullptr) g_object_unref(out->pixbuf);
        if (out->animation != nullptr) g_object_unref(out->animation);
        *out = Loaded();
        return set_error(formats::fail(formats::Reason::NO_MEMORY), error);
    }
}

}  // namespace gdkloader
