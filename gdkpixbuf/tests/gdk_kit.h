// What the loader's tests share: fixtures as GdkPixbuf reads them (from a
// file, through a GdkPixbufLoader in pieces), pixbufs as BGRA words to
// compare with our own decode, and solid images that tell by their colour
// which image a load chose, even after GdkPixbuf scaled it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "tests/kit/builder.h"

namespace gdkkit {

using kit::Bytes;

// An owned GObject reference.
template <class T>
struct Ref {
    T* p = nullptr;
    Ref() {}
    explicit Ref(T* q) : p(q) {}
    ~Ref() {
        if (p != nullptr) g_object_unref(p);
    }
    Ref(Ref&& o) : p(o.p) { o.p = nullptr; }
    Ref& operator=(Ref&& o) {
        std::swap(p, o.p);
        return *this;
    }
    Ref(const Ref&) = delete;
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// An owned error.
struct Error {
    GError* e = nullptr;
    ~Error() { g_clear_error(&e); }
    GError** out() { return &e; }
    std::string message() const { return e != nullptr ? e->message : ""; }
};

// A 32-bit image of one opaque colour (0xAARRGGBB as the decoder gives it).
kit::Image solid(int32_t width, int32_t rows, uint32_t bgra, uint16_t bitCount = 32);

// The pixbuf's pixels as BGRA words, top row first (what our decoder gives).
std::vector<uint32_t> bgra(GdkPixbuf* pixbuf);
// Its centre pixel as BGRA.
uint32_t centre(GdkPixbuf* pixbuf);

// The bytes fed to a GdkPixbufLoader of the type ("ico", "ani"; empty:
// guessed from the bytes), `piece` bytes at a time (0: at once), asking
// for size x size (0: no size). The static image, or null with *error.
Ref<GdkPixbuf> load_pieces(const Bytes& file, size_t piece, int size, GError** error, const char* type = "");
// The same, split once at `at`.
Ref<GdkPixbuf> load_split(const Bytes& file, size_t at, GError** error);
// The animation a loader of the type (empty: guessed) makes of the bytes,
// asking for size x size (0: none).
Ref<GdkPixbufAnimation> load_animation(const Bytes& file, int size, GError** error, const char* type = "");

// A temporary file of the bytes, with an extension GdkPixbuf goes by.
struct File {
    File(const Bytes& bytes, const std::string& extension);
    ~File();
    std::string path;
};

}  // namespace gdkkit
