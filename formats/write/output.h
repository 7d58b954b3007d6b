// Where the encoders put the bytes of a file, and the answers they give.
// The encoders know no host: a caller hands them an Output over a file, a
// vector or anything else, and the images as straight-alpha BGRA pixels
// (with the PNG streams already compressed, where an image is stored as PNG).
#pragma once

#include "platform/types.h"

namespace formats {
namespace write {

class Output {
public:
    virtual ~Output() {}
    // Appends size bytes; false when they could not be kept (the encoder
    // then stops and answers OUTPUT_FAILED).
    virtual bool put(const void* data, u32 size) = 0;
};

enum class Status : u8 {
    OK,
    NO_IMAGES,          // an icon without images, an animation without frames or steps
    TOO_MANY_IMAGES,    // more than a directory or the frame list holds
    BAD_SIZE,           // an edge of 0 or over 256 pixels
    BAD_DEPTH,          // a bitmap depth other than 1, 4, 8 or 32
    TOO_MANY_COLOURS,   // more colours than the palette depth holds
    PARTIAL_ALPHA,      // a palette image with alpha other than 0 and 255
    HOTSPOT_OUTSIDE,    // a cursor's hot spot not on the image
    NO_PNG_STREAM,      // an image to store as PNG without its bytes
    SEQUENCE_OUTSIDE,   // a step names a frame past the frames
    ZERO_DELAY,         // a step shown for no time
    TOO_LARGE,          // the file would not fit the format's 32-bit sizes
    OUTPUT_FAILED,      // Output::put said no
};

// A few words for each answer ("a palette of 16 colours cannot hold them").
const char* status_text(Status status);

// Little-endian fields into an Output, remembering the first failure.
class FieldWriter {
public:
    explicit FieldWriter(Output* out) : out_(out) {}
    void bytes(const void* data, u32 size) {
        if (ok_ && size != 0 && !out_->put(data, size)) ok_ = false;
        if (ok_) written_ += size;
    }
    void u8_(u8 v) { bytes(&v, 1); }
    void u16_(u16 v) {
        const u8 b[2] = {u8(v), u8(v >> 8)};
        bytes(b, 2);
    }
    void u32_(u32 v) {
        const u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
        bytes(b, 4);
    }
    void id(const char (&four)[5]) { bytes(four, 4); }
    void zeros(u32 n) {
        const u8 z[4] = {0, 0, 0, 0};
        while (n > 0) {
            const u32 k = n < 4 ? n : 4;
            bytes(z, k);
            n -= k;
        }
    }
    bool ok() const { return ok_; }
    u64 written() const { return written_; }

private:
    Output* out_;
    bool ok_ = true;
    u64 written_ = 0;
};

}  // namespace write
}  // namespace formats
