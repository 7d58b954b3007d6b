#include "gdkpixbuf/pixbuf_sink.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace gdkloader {

void bgra_to_rgba_portable(u32* words, size_t count) {
    // Little-endian words 0xAARRGGBB become 0xAABBGGRR: swap the two outer
    // colour bytes, keep green and alpha. The loop vectorises.
    for (size_t i = 0; i < count; ++i) {
        const u32 w = words[i];
        words[i] = (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
    }
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels a step with one byte shuffle, where the processor has AVX2:
// the pass costs about what a copy does.
__attribute__((target("avx2"))) void swap_red_blue_avx2(u32* words, size_t count) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                           2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(words + i);
        _mm256_storeu_si256(at, _mm256_shuffle_epi8(_mm256_loadu_si256(at), order));
    }
    bgra_to_rgba_portable(words + i, count - i);
}

bool has_avx2() {
    __builtin_cpu_init();  // static initialisation may run before libgcc's
    return __builtin_cpu_supports("avx2");
}
const bool kAvx2 = has_avx2();
#endif

}  // namespace

void bgra_to_rgba(u32* words, size_t count) {
#if defined(__x86_64__) || defined(__i386__)
    if (kAvx2) return swap_red_blue_avx2(words, count);
#endif
    bgra_to_rgba_portable(words, count);
}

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
    bgra_to_rgba(pixels, static_cast<size_t>(width) * rows);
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
