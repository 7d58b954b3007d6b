// Pixel memory of one image from the sink, held until the image is handed
// over: on every other way out, the memory goes back to the sink through
// discard (null when the sink gave none), exactly once.
#pragma once

#include "formats/sink.h"

namespace ico {

class SinkPixels {
public:
    SinkPixels(formats::ImageSink* sink, u32 width, u32 rows)
        : sink_(sink), width_(width), rows_(rows), pixels_(sink->pixels(width, rows)), open_(true) {}
    ~SinkPixels() {
        if (open_) sink_->discard(pixels_);
    }

    u32* get() const { return pixels_; }

    // The image is complete: the sink takes it.
    formats::Reason hand_over() {
        open_ = false;
        return sink_->finished(pixels_, width_, rows_);
    }

private:
    SinkPixels(const SinkPixels&) = delete;
    SinkPixels& operator=(const SinkPixels&) = delete;

    formats::ImageSink* sink_;
    u32 width_, rows_;
    u32* pixels_;
    bool open_;
};

}  // namespace ico
