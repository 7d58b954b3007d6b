// The animated cursor loader: the chunk walk, frames through the icon
// decoder, and the timing handed to the sink.
#include "formats/ani/loader.h"
#include "formats/quirks.h"

#include "formats/ani/timing_values.h"
#include "formats/ani/walk.h"
#include "formats/decode.h"
#include "formats/ico/decode.h"
#include "formats/limits.h"
#include "gen/array.h"

using formats::Reason;
using formats::Result;

namespace ani {

namespace {

class FrameReader : public ChunkReader {
public:
    FrameReader(formats::ImageSink* sink, PixelBudget* budget)
        : sink_(sink), cancelled_(false), total(0), current(-1), frames(0),
          last(), budget_(*budget) {}

    bool cancelled() override { return cancelled_; }

    Step header(const AniHeader& h) override {
        if ((h.flags & ani::FLAG_ICON_FRAMES) == 0) return stop(formats::fail(Reason::FRAMES_NOT_ICONS));
        last = h;
        total = h.frameCount;
        sink_->progress(total, current);
        return GO_ON;
    }

    bool values(formats::Source* stream, u32 id, u32 size) override {
        values_.read(stream, id, size);
        return true;
    }

    // Frame slots count against the load's page limit: a list read past its
    // end, again and again, would otherwise cost the square of the file.
    Slot before_slot(u32 k) override {
        if (!budget_.take_slot()) {
            stop(formats::fail(Reason::TOO_MANY_PAGES));
            return Slot::STOP;
        }
        current = static_cast<i32>(k);
        if (!sink_->progress(total, current)) cancelled_ = true;
        return cancelled_ ? Slot::NO_MORE : Slot::READ;
    }

    Step icon(formats::Source* stream, i64 at, u32) override {
        Result r = ico::decode_icon(stream, at, sink_, formats::ALL_IMAGES, &budget_);
        if (!r.ok()) {
            r.frame = static_cast<i32>(frames);
            return stop(r);
        }
        ++frames;
        return GO_ON;
    }

    bool reads_info_word() override { return quirks::LOADER_READS_INFO_WORD; }

    Step stop(const Result& r) {
        failed = r;
        return STOP;
    }

    formats::ImageSink* sink_;
    TimingValues values_;
    bool cancelled_;
    u32 total;     // frames, from the last "anih" header; 0 before
    i32 current;   // the slot last reported
    u32 frames;    // decoded so far
    AniHeader last;  // the last header read
    PixelBudget& budget_;  // frames, slots and sequence copies together
    Result failed;
};

}  // namespace

Result load_animation(formats::Source* stream, formats::ImageSink* sink, PixelBudget* budget) {
    PixelBudget own;
    FrameReader reader(sink, budget != nullptr ? budget : &own);
    const WalkEnd end = walk_chunks(stream, &reader);
    // A failing frame or header: no timing, no last report.
    if (end == WalkEnd::STOPPED) return reader.failed;
    if (end == WalkEnd::FRAME_PAST_END) {
        Result past = formats::fail(Reason::FRAME_PAST_END);
        past.frame = static_cast<i32>(reader.frames != 0 ? reader.frames - 1 : 0);
        return past;
    }

    // From here on every way out tells the sink that loading has ended, and
    // a cancel stays the answer whatever the timing pass meets. A sequence
    // longer than a load may make pages is refused, the frames keeping
    // their order and their display times (without frames it plays no
    // part).
    formats::Timing timing = reader.values_.timing(reader.last.defaultRate);
    const bool tooManySteps = reader.values_.step_count() > limits::MAX_LOAD_PAGES && reader.frames != 0;
    if (tooManySteps) timing.stepCount = 0;
    Reason timed;
    try {
        timed = sink->animation(timing, &reader.budget_);
        if (timed == Reason::OK && tooManySteps) timed = Reason::TOO_MANY_PAGES;
    } catch (...) {
        sink->progress(reader.total, -2);
        if (reader.cancelled_) return formats::fail(Reason::CANCELLED);
        throw;
    }
    sink->progress(reader.total, -2);
    if (reader.cancelled_) return formats::fail(Reason::CANCELLED);
    return formats::result_of(timed);
}

}  // namespace ani
