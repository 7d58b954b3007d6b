// A sink that decodes straight into GdkPixbuf memory: each image gets a
// pixbuf of its size, the decoder writes its BGRA words there, and finishing
// turns them into GdkPixbuf's RGBA bytes in place. No other copy is made.
#pragma once

#include <vector>

#include "gdkpixbuf/gdk.h"
#include "formats/formats.h"

namespace gdkloader {

class PixbufSink : public formats::ImageSink {
public:
    // One slot per choice (decode_best's places in a directory,
    // decode_best_frames' frames); each pixbuf is charged to *bytesLeft,
    // and none is made past it.
    PixbufSink(size_t choices, u64* bytesLeft) : made_(choices, nullptr), bytesLeft_(bytesLeft) {}
    ~PixbufSink() override;
    PixbufSink(const PixbufSink&) = delete;
    PixbufSink& operator=(const PixbufSink&) = delete;

    u32* pixels(u32 width, u32 rows) override;
    formats::Reason finished(u32* pixels, u32 width, u32 rows) override;
    void discard(u32* pixels) override;
    void next_choice(u32 choice) override {
        current_ = choice;
        ++tries_;
    }

    // The pixbuf made for a choice (the caller owns it), or null.
    GdkPixbuf* take(size_t choice);
    // The images the decoder has begun, failed ones too.
    u32 tries() const { return tries_; }

private:
    std::vector<GdkPixbuf*> made_;
    u64* bytesLeft_;
    GdkPixbuf* pending_ = nullptr;
    size_t current_ = 0;
    u32 tries_ = 0;
};

}  // namespace gdkloader
