// Display times and step order of an animated cursor, shared by the loader's
// sinks and the describe path.
#include "formats/sink.h"
#include "formats/quirks.h"

namespace formats {

i32 delay_ms(u32 jiffies) {
    u64 ms = static_cast<u64>(jiffies) * 100 / 6;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<i32>(ms);
}

i32 frame_delay_ms(const Timing& timing, u32 frame) {
    // quirks::RATES_BELONG_TO_FRAMES
    return delay_ms(frame < timing.rateCount ? timing.rates[frame] : timing.defaultRate);
}

u32 step_frame(const Timing& timing, u32 step, u32 frames) {
    return quirks::sequence_frame(timing.sequence[step], frames);
}

}  // namespace formats
