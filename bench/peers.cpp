/*
 * Puts other image decoders behind one Peer record, each with a decode that only answers yes or no
 * and a compare that decodes again and reports the first disagreement or an overall one. Which
 * GdkPixbuf and SDL code is built depends on macros; without the library, stubs that answer false
 * or an empty PeerCheck take its place and the availability constant turns false, so the accessors
 * at the end work in either build. The libpng pair is always built and first cuts the PNG out of
 * the icon with embedded_png. GdkPixbuf and SDL pixels go through compare_pixel, which has a
 * tolerance, while libpng must match exactly.
 */
#include "bench/peers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/kit/png_oracle.h"

#if TAMB_BENCH_GDK
#include <gdk-pixbuf/gdk-pixbuf.h>
#endif
#if TAMB_BENCH_SDL
#include <SDL.h>
#include <SDL_image.h>
#endif

namespace bench {
namespace {

// The expected page of the given size (a peer that reads one image of a
// file picks it itself). Unused when no peer that reads pixels is built
// (the 32-bit build has none of them).
[[maybe_unused]] const Page* page_sized(const Case& c, uint32_t width, uint32_t height) {
    // When two pages share a size, the first one wins, so a peer that picked the second is
    // compared with the first.
    for (const Page& p : c.pages)
        if (p.width == width && p.height == height) return &p;
    return nullptr;
}

// Per pixel: a transparent pixel only has to be transparent; an opaque or
// partly transparent one must have the same alpha and its colour within 8
// (peers round 5-bit channels their own way).
[[maybe_unused]] std::string compare_pixel(uint32_t want, int r, int g, int b_, int a, uint32_t x, uint32_t y) {
    // Expected pixels hold blue in the lowest byte and alpha in the highest: 0x80FF4020 gives B
    // 32, G 64, R 255 and A 128.
    int wb = want & 0xFF, wg = (want >> 8) & 0xFF, wr = (want >> 16) & 0xFF, wa = want >> 24;
    // A 5-bit channel at its maximum may come out as 248 or 255 depending on how it is widened;
    // the difference of 7 passes. Alpha has no such margin.
    bool same = wa == 0 ? a == 0
                        : a == wa && std::abs(r - wr) <= 8 && std::abs(g - wg) <= 8 && std::abs(b_ - wb) <= 8;
    if (same) return "";
    char b[160];
    std::snprintf(b, sizeof b, "pixel (%u, %u) is R %d G %d B %d A %d, expected R %d G %d B %d A %d", x, y, r, g, b_,
                  a, wr, wg, wb, wa);
    return b;
}

#if TAMB_BENCH_GDK

// The last argument of the loader calls is a null error pointer: only success or failure matters
// here, so no error object has to be freed.
bool gdk_decode(const Case& c) {
    GdkPixbufLoader* loader =
        gdk_pixbuf_loader_new_with_type(c.kind == Kind::Animated ? "ani" : "ico", nullptr);
    if (loader == nullptr) return false;
    bool ok = gdk_pixbuf_loader_write(loader, c.bytes.data(), c.bytes.size(), nullptr);
    // Closed whatever happened, or the loader complains when finalised.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    // Accepted bytes alone do not prove that an image came out, so the result itself is asked for
    // as well.
    if (ok)
        ok = c.kind == Kind::Animated ? gdk_pixbuf_loader_get_animation(loader) != nullptr
                                      : gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
    // The animation or pixbuf belongs to the loader, so this one release frees it too.
    g_object_unref(loader);
    return ok;
}

PeerCheck gdk_compare_pixbuf(const Case& c, GdkPixbuf* pixbuf) {
    PeerCheck result;
    uint32_t w = result.width = gdk_pixbuf_get_width(pixbuf), h = result.height = gdk_pixbuf_get_height(pixbuf);
    // Frames of an animation can share a size, so the first frame is matched by position; a still
    // image is matched by the size the peer chose. The animated case needs at least one expected
    // page.
    const Page* want = c.kind == Kind::Animated ? &c.pages[0] : page_sized(c, w, h);
    if (want == nullptr || want->width != w || want->height != h) {
        result.differs = "an image of another size";
        return result;
    }
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // Rows may be padded, so a row starts at y times the stride, not at y times width times
    // channels.
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* px = gdk_pixbuf_read_pixels(pixbuf);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const guint8* p = px + size_t(y) * stride + size_t(x) * channels;
            // A pixbuf with three channels has no alpha byte, so its pixels count as opaque;
            // reading p[3] would take the next pixel's red or run past the row.
            result.differs = compare_pixel(want->expected[size_t(y) * w + x], p[0], p[1], p[2],
                                           channels == 4 ? p[3] : 255, x, y);
            if (!result.differs.empty()) return result;
        }
    return result;
}

PeerCheck gdk_compare(const Case& c) {
    GdkPixbufLoader* loader =
        gdk_pixbuf_loader_new_with_type(c.kind == Kind::Animated ? "ani" : "ico", nullptr);
    gdk_pixbuf_loader_write(loader, c.bytes.data(), c.bytes.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    PeerCheck result;
    if (c.kind == Kind::Animated) {
        GdkPixbufAnimation* anim = gdk_pixbuf_loader_get_animation(loader);
        // The iterator starts at the first step.
        GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(anim, nullptr);
        // The iterator owns this pixbuf, so the comparison has to finish before the iterator is
        // released.
        result = gdk_compare_pixbuf(c, gdk_pixbuf_animation_iter_get_pixbuf(iter));
        g_object_unref(iter);
    } else {
        result = gdk_compare_pixbuf(c, gdk_pixbuf_loader_get_pixbuf(loader));
    }
    g_object_unref(loader);
    return result;
}

const bool kGdk = true;

#else

bool gdk_decode(const Case&) { return false; }
PeerCheck gdk_compare(const Case&) { return PeerCheck(); }
const bool kGdk = false;

#endif

#if TAMB_BENCH_SDL

SDL_Surface* sdl_surface(const Case& c) {
    if (c.kind == Kind::Animated) return nullptr;  // no animated cursor reader
    // The stream reads straight from the case's bytes without copying them, so it must not outlive
    // the case.
    SDL_RWops* rw = SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size()));
    // Icons and cursors differ in the type field of their header, and each loader accepts only its
    // own type. Neither closes the stream, which is why it is closed below on success and failure
    // alike.
    SDL_Surface* s = c.kind == Kind::Cursor ? IMG_LoadCUR_RW(rw) : IMG_LoadICO_RW(rw);
    SDL_RWclose(rw);
    return s;
}

bool sdl_decode(const Case& c) {
    SDL_Surface* s = sdl_surface(c);
    if (s == nullptr) return false;
    SDL_FreeSurface(s);
    return true;
}

PeerCheck sdl_compare(const Case& c) {
    SDL_Surface* s = sdl_surface(c);
    PeerCheck result;
    uint32_t w = result.width = s->w, h = result.height = s->h;
    const Page* want = page_sized(c, w, h);
    if (want == nullptr) {
        result.differs = "an image of another size";
    } else if (s->format->BytesPerPixel != 4) {
        // The loop below reads each pixel as one 32-bit value, so a surface of another depth is
        // reported instead of walked.
        result.differs = std::to_string(s->format->BytesPerPixel) + " bytes per pixel";
    } else {
        SDL_LockSurface(s);
        // Both loops stop through their conditions rather than a return, so a mismatch still
        // reaches the unlock and the free.
        for (uint32_t y = 0; y < h && result.differs.empty(); ++y)
            for (uint32_t x = 0; x < w && result.differs.empty(); ++x) {
                // The pitch is in bytes: with a pitch of 128 a row spans 32 values, and pixel (3,
                // 2) is at index 2 * 32 + 3 = 67.
                Uint32 v = static_cast<const Uint32*>(s->pixels)[size_t(y) * (s->pitch / 4) + x];
                Uint8 r, g, b, a;
                SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
                result.differs = compare_pixel(want->expected[size_t(y) * w + x], r, g, b, a, x, y);
            }
        SDL_UnlockSurface(s);
    }
    SDL_FreeSurface(s);
    return result;
}

const bool kSdl = true;

#else

bool sdl_decode(const Case&) { return false; }
PeerCheck sdl_compare(const Case&) { return PeerCheck(); }
const bool kSdl = false;

#endif

// libpng, for the icons whose image is a PNG stream: it decodes that same
// stream (the bytes the icon's first entry points at) into BGRA through the
// tests' oracle, the transforms our decoder does itself.
bool libpng_decode(const Case& c) {
    kit::Bytes stream;
    if (!embedded_png(c, &stream)) return false;
    std::vector<uint32_t> pixels;
    std::string error;
    return pngkit::libpng_decode(stream, &pixels, &error);
}

PeerCheck libpng_compare(const Case& c) {
    PeerCheck result;
    kit::Bytes stream;
    std::vector<uint32_t> pixels;
    std::string error;
    if (!embedded_png(c, &stream) || !pngkit::libpng_decode(stream, &pixels, &error) || c.pages.empty()) {
        result.differs = "could not be decoded again";
        return result;
    }
    // The decoder hands back only a flat list of pixels, so the size reported is that of the
    // expected page.
    result.width = c.pages[0].width;
    result.height = c.pages[0].height;
    // The vectors must agree in length and in every value, including the colour under fully
    // transparent pixels.
    if (pixels != c.pages[0].expected) result.differs = "other pixels than ours";
    return result;
}

}  // namespace

bool embedded_png(const Case& c, kit::Bytes* stream) {
    // 22 bytes are the 6-byte directory header plus one 16-byte entry, so the reads at 14 and 18
    // stay inside the data.
    if (c.bytes.size() < 22) return false;
    auto u32at = [&](size_t at) {
        return uint32_t(c.bytes[at]) | uint32_t(c.bytes[at + 1]) << 8 | uint32_t(c.bytes[at + 2]) << 16 |
               uint32_t(c.bytes[at + 3]) << 24;
    };
    uint32_t size = u32at(14), offset = u32at(18);
    // The sum is made in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
    // and pass. The range tests come first because the signature bytes may be read only after
    // them. On false the output is left untouched.
    if (uint64_t(offset) + size > c.bytes.size() || size < 8 || c.bytes[offset] != 0x89 || c.bytes[offset + 1] != 'P')
        return false;
    stream->assign(c.bytes.begin() + offset, c.bytes.begin() + offset + size);
    return true;
}

const Peer& libpng_peer() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const Peer p{"libpng", "libpng", true, libpng_decode, libpng_compare};
    return p;
}

const Peer& gdk_peer() {
    static const Peer p{"GdkPixbuf", "gdk", kGdk, gdk_decode, gdk_compare};
    return p;
}

const Peer& sdl_peer() {
    static const Peer p{"SDL2_image", "sdl", kSdl, sdl_decode, sdl_compare};
    return p;
}

}  // namespace bench
