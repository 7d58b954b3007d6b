// One load of a whole file held in memory, for every entry point of the
// module (a FILE, an incremental load, an animation): describe the file,
// let the caller's size callback pick the size, decode the image the
// best-image policy chooses for it (the next best when it fails), and for
// an animated cursor every step's frame the same way, each step scaled to
// the animation's size (the size asked, else its largest frame image's).
#pragma once

#include <cstddef>

#include "formats/limits.h"
#include "gdkpixbuf/gdk.h"
#include "platform/types.h"

namespace gdkloader {

// GdkPixbuf's size callback and its data; a null func asks for no size.
struct SizeRequest {
    GdkPixbufModuleSizeFunc func = nullptr;
    gpointer data = nullptr;
};

struct Loaded {
    GdkPixbuf* pixbuf = nullptr;              // the static image (a reference for the caller)
    GdkPixbufAnimation* animation = nullptr;  // animated cursors, when asked for (a reference)
};

// Answers true with *out filled, or false with *error set (GDK_PIXBUF_ERROR:
// UNKNOWN_TYPE for a file that is none of ours, INSUFFICIENT_MEMORY when
// memory runs out or an animation's steps at the size asked would pass the
// decoder's limits of an image or of a load's budget, CORRUPT_IMAGE with
// the reason in words otherwise).
// The pixbufs a load makes (decoded and scaled, all told) take at most
// pixelBytes; past it memory has run out (a test gives less, to make it
// run out where it wants).
bool load(const u8* data, size_t size, const SizeRequest& request, bool wantAnimation, Loaded* out,
          GError** error, u64 pixelBytes = limits::MAX_LOAD_BYTES);

}  // namespace gdkloader
