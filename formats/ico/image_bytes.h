// The bytes of one image, taken from the stream once: viewed in place in a
// memory stream, read into a buffer from any other. The range asked for is
// clamped to what the stream holds, so the readers that work on it check
// every length against size() and never ask the stream anything.
#pragma once

#include "formats/reason.h"
#include "formats/source.h"

namespace ico {

class ImageBytes {
public:
    ImageBytes() : data_(nullptr), size_(0), copy_(nullptr) {}
    ~ImageBytes();

    // Takes up to `wanted` bytes from position `at`: as many as the stream
    // holds. OK, or NO_MEMORY when a buffer cannot be had.
    formats::Reason take(formats::Source* stream, i64 at, u64 wanted);

    const u8* data() const { return data_; }
    u32 size() const { return size_; }

private:
    ImageBytes(const ImageBytes&) = delete;
    ImageBytes& operator=(const ImageBytes&) = delete;

    const u8* data_;
    u32 size_;
    u8* copy_;
};

}  // namespace ico
