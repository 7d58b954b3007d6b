// The frames an animated cursor stores when its steps show frames out of
// order at differing times. Readers take a "rate" value either at a step's
// index or at its frame's index; the stored frames are placed so that both
// give every step its time (formats/write/ani_writer.h), and each frame is
// stored once for each time it is shown with, with as few fillers (copies
// of a stored frame) as that placement needs: never more frames than steps.
#pragma once

#include <cstdint>
#include <vector>

namespace tamb {

struct StepLayout {
    std::vector<uint32_t> stored;    // the frame each stored frame is
    std::vector<uint32_t> sequence;  // the stored frame each step shows
};

// `frames` and `jiffies`: each step's frame and time, of the same length.
StepLayout lay_out_steps(const std::vector<uint32_t>& frames, const std::vector<uint32_t>& jiffies);

}  // namespace tamb
