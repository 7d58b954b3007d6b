// One load of a whole file held in memory, for every entry point of the
// module (a FILE, an incremental load, an animation): describe the file,
// decode the image shown when no size is asked (formats::decode_best, the
// next best when it fails), let the caller's size callback hear its size,
// and for another size decode the best image for it, then scale to the
// size asked. An animated cursor shows every step's frame the same way,
// each step at the animation's size (the size asked, else its largest
// image that can show). One formats::Budget holds the whole load.
#pragma once

#include <cstddef>

#include "formats/formats.h"
#include "gdkpixbuf/gdk.h"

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

// What one load did, for a caller that wants to know.
struct LoadCounts {
    u32 tries = 0;                    // images the decoder began, failed ones too
    u64 budgetUsed = 0;               // of the load's Budget: pixels, bytes read, inflate work, scaling
    int heardWidth = 0, heardRows = 0;  // the size the size callback heard (0 x 0: not called)
};

// Answers true with *out filled, or false with *error set (GDK_PIXBUF_ERROR:
// UNKNOWN_TYPE for a file that is none of ours, INSUFFICIENT_MEMORY when
// memory runs out or the size asked would pass the decoder's limits of an
// image or of a load's budget, CORRUPT_IMAGE with the reason in words
// otherwise). The pixbufs a load makes (decoded and scaled, all told) take
// at most pixelBytes, besides the budget; past it memory has run out (a
// test gives less, to make it run out where it wants). *counts, when given,
// hears what the load did, whether it succeeded or not.
bool load(const u8* data, size_t size, const SizeRequest& request, bool wantAnimation, Loaded* out,
          GError** error, u64 pixelBytes = limits::MAX_LOAD_BYTES, LoadCounts* counts = nullptr);

}  // namespace gdkloader
