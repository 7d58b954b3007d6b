#include "gdkpixbuf/pixbuf_sink.h"

#include "formats/formats.h"

namespace gdkloader {

PixbufSink::~PixbufSink() {
    if (pending_ != nullptr) g_object_unref(pending_);
    for (GdkPixbuf* p : made_)
        if (p != nullptr) g_object_unref(p);
}

u32* PixbufSink::pixels(u32 width, u32 rows) {
    if (pending_ != nullptr) {
        g_object_unref(pending_);
        pending_ = nullptr;
    }
    const u64 bytes = static_cast<u64>(width) * rows * 4;
    if (bytes > *bytesLeft_) return nullptr;
    *bytesLeft_ -= bytes;
    // The decoder has checked the size against its limits, which keep the
    // edges far below what an int holds.
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width), static_cast<int>(rows));
    if (p == nullptr) return nullptr;
    // Four channels of 8 bits: rows are width * 4 bytes, without padding,
    // as the decoder writes them.
    if (gdk_pixbuf_get_rowstride(p) != static_cast<int>(width) * 4) {
        g_object_unref(p);
        return nullptr;
    }
    pending_ = p;
    return reinterpret_cast<u32*>(gdk_pixbuf_get_pixels(p));
}

formats::Reason PixbufSink::finished(u32* pixels, u32 width, u32 rows) {
    formats::convert_pixels(pixels, static_cast<size_t>(width) * rows, formats::PixelOrder::RGBA);
    if (current_ < made_.size()) {
        if (made_[current_] != nullptr) g_object_unref(made_[current_]);
        made_[current_] = pending_;
    } else {
        g_object_unref(pending_);
    }
    pending_ = nullptr;
    return formats::Reason::OK;
}

void PixbufSink::discard(u32*) {
    // An image that failed is let go at once: what it took is free again,
    // for the next best image.
    if (pending_ != nullptr) {
        *bytesLeft_ += static_cast<u64>(gdk_pixbuf_get_width(pending_)) * gdk_pixbuf_get_height(pending_) * 4;
        g_object_unref(pending_);
    }
    pending_ = nullptr;
}

GdkPixbuf* PixbufSink::take(size_t choice) {
    if (choice >= made_.size()) return nullptr;
    GdkPixbuf* p = made_[choice];
    made_[choice] = nullptr;
    return p;
}

}  // namespace gdkloader
