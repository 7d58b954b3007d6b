// Where the decoders put what they decode. They know nothing of their
// caller: the exports implement a sink over the host's records, tests over
// plain vectors, the command-line host however it likes.
//
// How a decoder drives a sink, per image:
//
//     u32* px = sink->pixels(width, rows);  // may answer null
//     ... fill px, or fail ...
//     sink->finished(px, width, rows)       // the image is complete, or
//     sink->discard(px)                     // it is not (px may be null)
//
// Exactly one of finished and discard follows every call of pixels, also
// when pixels answered null, also when the decoder leaves by an exception.
//
// An animated cursor's frames arrive one by one as above, between progress
// reports; their display times and their order in the animation come last,
// in one call of animation(), because a "rate" or "seq " chunk may follow the
// frames in the file.
#pragma once

#include "formats/reason.h"
#include "platform/types.h"

class PixelBudget;

namespace formats {

// The timing of an animated cursor as its chunks give it. Frame i shows for
// rates[i] jiffies (1/60 s) when i < rateCount, else for defaultRate; when
// stepCount is not 0 the animation plays the frames sequence[0..stepCount),
// where a frame number past the frames stands for frame 0. The arrays belong
// to the decoder and live for the length of the call.
struct Timing {
    const u32* rates;
    u32 rateCount;
    u32 defaultRate;  // from the last "anih" header; 0 when there was none
    const u32* sequence;
    u32 stepCount;
};

// Milliseconds for a rate in jiffies, rounded toward zero; a rate too large
// for a 32-bit delay saturates.
i32 delay_ms(u32 jiffies);
// The display time of frame i.
i32 frame_delay_ms(const Timing& timing, u32 frame);
// The frame that step s shows, given the number of frames decoded.
u32 step_frame(const Timing& timing, u32 step, u32 frames);

class ImageSink {
public:
    virtual ~ImageSink() {}

    // Memory for width x rows pixels of 32 bits (blue, green, red, alpha in
    // memory order, rows top first, no padding), or null when there is none.
    // The decoder has checked the sizes against the limits before asking.
    virtual u32* pixels(u32 width, u32 rows) = 0;

    // The image in the memory pixels() gave is complete. The sink keeps it
    // (the memory is the sink's again) and answers OK, or answers why it could
    // not keep it, having let go of the memory itself.
    virtual Reason finished(u32* pixels, u32 width, u32 rows) = 0;

    // The image failed: the memory pixels() gave (null when it gave none)
    // goes back unused.
    virtual void discard(u32* pixels) = 0;

    // decode_chosen: the image chosen at this place of the caller's list
    // comes next (whether it then succeeds or not).
    virtual void next_choice(u32 choice) { (void)choice; }

    // An animated cursor's progress: total frames (0 until an "anih" header
    // has been read) and the 1-based frame slot about to be read (-1 before
    // the first slot, -2 once the load is done). Before a slot, answer false
    // to stop; the answer to the other reports is not looked at.
    virtual bool progress(u32 total, i32 current) {
        (void)total;
        (void)current;
        return true;
    }

    // An animated cursor's frames are all decoded: the timing and order to
    // give them. budget holds what the load has taken so far, for copies the
    // sink makes of repeated frames. Answers OK or why it could not.
    virtual Reason animation(const Timing& timing, PixelBudget* budget) {
        (void)timing;
        (void)budget;
        return Reason::OK;
    }
};

}  // namespace formats
