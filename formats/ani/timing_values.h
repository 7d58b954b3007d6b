// The values of an animated cursor's "rate" and "seq " chunks, gathered as
// the chunk walk meets them, and the Timing they make: one reader for the
// loader and the describe path alike.
#pragma once

#include "formats/limits.h"
#include "formats/sink.h"
#include "formats/source.h"
#include "gen/array.h"

namespace ani {

class TimingValues {
public:
    // Values kept of each list: no load has more frames than pages, so later
    // rates are never used, and a longer sequence is refused.
    static const u32 KEPT = limits::MAX_LOAD_PAGES + 1;

    TimingValues() : rates(64, 32), sequence(64, 32), steps(0) {}

    // Reads the chunk's whole 4-byte values, a block at a time; the stream
    // ends where reading them one by one would leave it (a value cut short
    // is consumed and ends the chunk). A list makes room at once for what
    // the chunk can still bring and at least doubles, so a chunk of any
    // size, or any number of chunks, costs amortised O(1) per value.
    void read(formats::Source* stream, u32 id, u32 size);

    // The timing, with the default rate of the last "anih" header (0 when
    // there was none). The arrays stay this object's.
    formats::Timing timing(u32 defaultRate) const;

    // Every step of every "seq " chunk, also those not kept.
    u64 step_count() const { return steps; }

private:
    gen::array<u32> rates;
    gen::array<u32> sequence;
    u64 steps;
};

}  // namespace ani
