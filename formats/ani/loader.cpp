// The animated cursor loader: the chunk walk, frames through the icon
// decoder, and the timing handed to the sink.
#include "formats/ani/loader.h"

#include "formats/ani/walk.h"
#include "formats/decode.h"
#include "formats/ico/decode.h"
#include "formats/ico/image_bytes.h"
#include "formats/limits.h"
#include "gen/array.h"

using formats::Reason;
using formats::Result;

namespace ani {

namespace {

class FrameReader : public ChunkReader {
public:
    FrameReader(formats::ImageSink* sink, PixelBudget* budget)
        : sink_(sink), rates(64, 32), sequence(64, 32), steps(0), cancelled_(false), total(0), current(-1), frames(0),
          last(), budget_(*budget) {}

    bool cancelled() override { return cancelled_; }

    Step header(const AniHeader& h) override {
        if ((h.flags & 1u) == 0) return stop(formats::fail(Reason::FRAMES_NOT_ICONS));
        last = h;
        total = h.frameCount;
        sink_->progress(total, current);
        return GO_ON;
    }

    // Reads whole 4-byte values, a block at a time; the stream ends where
    // reading them one by one would leave it (a value cut short is consumed
    // and ends the chunk). Each list keeps only its first KEPT values: no
    // load has more frames than pages, so later rates are never used, and a
    // longer sequence is refused. A list makes room at once for what the
    // chunk can still bring, and at least doubles: a chunk of any size, or
    // any number of chunks, costs amortised O(1) per value.
    bool values(formats::Source* stream, u32 id, u32 size) override {
        gen::array<u32>& list = id == ID_RATE ? rates : sequence;
        u64 wanted = size / 4;
        const u64 fit = stream->available(stream->tell()) / 4;
        reserve(&list, wanted < fit ? wanted : fit);
        u32 block[256];
        while (wanted != 0) {
            const u32 n = wanted < 256 ? static_cast<u32>(wanted) : 256;
            const u32 got = stream->read(block, 4, n);
            if (&list == &sequence) steps += got;
            const u32 keep = got < KEPT - list.count ? got : KEPT - list.count;
            reserve(&list, keep);
            for (u32 i = 0; i < keep; ++i) list.add(block[i]);
            if (got != n) break;
            wanted -= n;
        }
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

    bool reads_info_word() override { return true; }

    formats::Timing timing() const {
        formats::Timing t;
        t.rates = rates.data;
        t.rateCount = rates.count;
        t.defaultRate = last.defaultRate;
        t.sequence = sequence.data;
        t.stepCount = sequence.count;
        return t;
    }

    static const u32 KEPT = limits::MAX_LOAD_PAGES + 1;

    // Room for `more` values beyond the count (never beyond KEPT), growing
    // at least twofold.
    static void reserve(gen::array<u32>* list, u64 more) {
        u64 needed = list->count + more;
        if (needed > KEPT) needed = KEPT;
        if (needed <= list->capacity) return;
        u64 grown = 2 * static_cast<u64>(list->capacity);
        if (grown < needed) grown = needed;
        list->set_size(static_cast<u32>(grown));
    }

    Step stop(const Result& r) {
        failed = r;
        return STOP;
    }

    formats::ImageSink* sink_;
    gen::array<u32> rates;
    gen::array<u32> sequence;  // the first KEPT steps
    u64 steps;                 // every step of every "seq " chunk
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
    formats::Timing timing = reader.timing();
    const bool tooManySteps = reader.steps > limits::MAX_LOAD_PAGES && reader.frames != 0;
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
    return formats::fail(timed);
}

}  // namespace ani
