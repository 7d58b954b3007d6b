#include "formats/ani/timing_values.h"

#include "formats/ani/walk.h"
#include "formats/grow.h"

namespace ani {

void TimingValues::read(formats::Source* stream, u32 id, u32 size) {
    gen::array<u32>& list = id == ID_RATE ? rates : sequence;
    // The list grows by the values each block delivers, never by what the
    // chunk claims: a claim past the data costs nothing.
    u64 wanted = size / 4;
    u32 block[256];
    while (wanted != 0) {
        const u32 n = wanted < 256 ? static_cast<u32>(wanted) : 256;
        const u32 got = stream->read(block, 4, n);
        if (&list == &sequence) steps += got;
        const u32 keep = got < KEPT - list.count ? got : KEPT - list.count;
        formats::make_room(&list, keep, KEPT);
        for (u32 i = 0; i < keep; ++i) list.add(block[i]);
        if (got != n) break;
        wanted -= n;
    }
}

formats::Timing TimingValues::timing(u32 defaultRate) const {
    formats::Timing t;
    t.rates = rates.data;
    t.rateCount = rates.count;
    t.defaultRate = defaultRate;
    t.sequence = sequence.data;
    t.stepCount = sequence.count;
    return t;
}

}  // namespace ani
