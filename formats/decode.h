// Decoding a file's images through a sink (formats/sink.h).
//
// How a caller uses it:
//
//     formats::MemorySource stream(bytes, size);  // any Source; decode seeks to 0
//     formats::DiscardingSink sink;           // or a sink that keeps the pixels
//     formats::Result r = formats::decode(&stream, &sink, formats::ALL_IMAGES);
//     if (!r.ok()) {
//         char text[formats::RESULT_TEXT_SIZE];
//         formats::result_text(r, text, sizeof text);  // "image 6: PNG chunk IDAT fails its CRC"
//     }
//
// The file is told by its first bytes: an icon or cursor gives every image
// (or the one nearest preferredSize pixels), an animated cursor every frame,
// then its timing (ImageSink::animation). Images finished before a failure
// stay with the sink. Sizes are checked against formats/limits.h before the
// sink is asked for memory, and one load takes at most the budget's bytes.
// The containers' out-of-memory exception may leave decode; everything it
// holds is released on the way (DiscardingSink's callers may catch it, or
// use why_not, which does).
#pragma once

#include "formats/reason.h"
#include "formats/sink.h"
#include "formats/source.h"

namespace formats {

// preferredSize for every image.
const u32 ALL_IMAGES = 0xFFFFFFFFu;

Result decode(formats::Source* stream, ImageSink* sink, u32 preferredSize = ALL_IMAGES);

// Keeps nothing: memory for each image from the heap, freed as soon as the
// image is finished or discarded.
class DiscardingSink : public ImageSink {
public:
    u32* pixels(u32 width, u32 rows) override;
    Reason finished(u32* pixels, u32 width, u32 rows) override;
    void discard(u32* pixels) override;
    u32 images = 0;  // finished so far
};

// One image a host chooses: an icon's or cursor's directory entry, or an
// animated cursor's frame (numbered as the description numbers them) and
// entry within that frame's directory.
struct ImageChoice {
    i32 frame = -1;  // -1 for an icon or cursor file
    u32 image = 0;
    Result result;  // how its decoding went; NOT_REACHED when an earlier failure ended the call
};

// Whether a failed image ends decode_chosen (as the exports end a load) or
// the call goes on with the next one.
enum class OnFailure : u8 { STOP, GO_ON };

// Decodes the chosen images, in the order given, into the sink (which hears
// next_choice(i) before each), whatever the order or repetition of the
// choices. One budget holds for the whole call, as for a load. Answers the
// first failure, or OK. A file that is none of the formats fails every
// choice with its reason.
Result decode_chosen(Source* stream, ImageChoice* choices, u32 count, ImageSink* sink,
                     OnFailure onFailure = OnFailure::STOP);

// decode_chosen charged to the caller's budget (which may already hold
// what other calls for the same file took).
Result decode_chosen_within(Source* stream, ImageChoice* choices, u32 count, ImageSink* sink, OnFailure onFailure,
                            PixelBudget* budget);

// Decodes through a DiscardingSink and answers how that went, exceptions
// included (out of memory is NO_MEMORY).
Result why_not(formats::Source* stream, u32 preferredSize = ALL_IMAGES);

}  // namespace formats
