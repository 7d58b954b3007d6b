#include "tools/tamb/writing/step_layout.h"

#include <cstddef>
#include <map>
#include <utility>

namespace tamb {

StepLayout lay_out_steps(const std::vector<uint32_t>& frames, const std::vector<uint32_t>& jiffies) {
    // Stored frame p shows with the time of step p, so each (frame, time)
    // a step shows needs a place p whose step has that time. The shortest
    // prefix of the steps that has, for every time, as many steps as there
    // are frames shown with it, holds them all.
    typedef std::pair<uint32_t, uint32_t> Shown;  // frame, time
    std::map<Shown, uint32_t> place;
    std::map<uint32_t, std::vector<Shown>> byTime;  // in order of first showing
    for (size_t s = 0; s < frames.size(); ++s)
        if (place.emplace(Shown(frames[s], jiffies[s]), 0).second) byTime[jiffies[s]].push_back({frames[s], jiffies[s]});
    size_t unplaced = place.size();
    StepLayout l;
    std::map<uint32_t, size_t> used;  // places of each time given so far
    for (size_t p = 0; p < frames.size() && unplaced > 0; ++p) {
        const uint32_t time = jiffies[p];
        const std::vector<Shown>& shown = byTime[time];
        const size_t k = used[time]++;
        if (k < shown.size()) {
            place[shown[k]] = uint32_t(p);
            l.stored.push_back(shown[k].first);
            --unplaced;
        } else {
            l.stored.push_back(shown[0].first);  // a filler of the right time
        }
    }
    for (size_t s = 0; s < frames.size(); ++s) l.sequence.push_back(place[Shown(frames[s], jiffies[s])]);
    return l;
}

}  // namespace tamb
