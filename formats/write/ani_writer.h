// Writing animated cursors (.ani): a RIFF "ACON" file whose frames are
// icon or cursor files (formats/write/icon_writer.h).
//
// Chunks, in the order readers in the wild expect: "anih", an optional
// LIST "INFO" (INAM title, IART author), "rate" only when the steps' times
// differ, "seq " only when the steps are not the frames in order, and
// LIST "fram" with one "icon" per frame; every
// chunk of odd size is followed by a zero byte. The header's flags say
// that the frames are icons and whether a sequence is there.
//
// Readers disagree on what a "rate" value belongs to when a sequence is
// present: the format's own reading gives one value per step, ours (and the
// files it was written for) one per frame. Both are written only when they
// agree: each step's time equals the time at its frame's index (a host
// can store its frames in an order that makes them agree, each frame once
// for each time it is shown with). Otherwise, when the times
// differ and the steps are not the frames in order, the frames are written
// once per step, in step order, with no sequence, which every reader plays
// alike.
#pragma once

#include "formats/write/icon_writer.h"

namespace formats {
namespace write {

struct Frame {
    const Image* images = nullptr;  // the frame's icon, as write_icon takes it
    u32 count = 0;
};

struct Animation {
    FileType frameType = FileType::CURSOR;
    const Frame* frames = nullptr;
    u32 frameCount = 0;
    // The frames the steps show; null: one step per frame, in order.
    const u32* sequence = nullptr;
    u32 stepCount = 0;
    // Each step's display time in jiffies (1/60 s): stepCount values, or
    // frameCount when there is no sequence.
    const u32* jiffies = nullptr;
    // Windows-1252 text without a terminator; size 0 leaves it out.
    const u8* title = nullptr;
    u32 titleSize = 0;
    const u8* author = nullptr;
    u32 authorSize = 0;
};

// Frames one animation may hold (and steps it may play).
const u32 MAX_FRAMES = 65535;

Status check_animation(const Animation& a);
Status write_animation(const Animation& a, Output* out);

// The jiffies nearest a delay in milliseconds (at least 1).
u32 jiffies_of_ms(u32 ms);

}  // namespace write
}  // namespace formats
