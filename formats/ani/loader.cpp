// The animated cursor loader: frames through the icon decoder, display
// times, and the rebuild of the page list in sequence order.
#include "formats/ani/loader.h"

#include "gen/array.h"
#include "gen/heap.h"
#include "plugin/codes.h"
#include "formats/ico/decode.h"
#include "formats/limits.h"
#include "formats/ani/progress.h"
#include "formats/ani/walk.h"

namespace {

typedef gen::array_ptr<glib::IDEPage> PageList;

class FrameReader : public ani::ChunkReader {
public:
    FrameReader(SourceDesc* source)
        : source_(source), progress(source->progressContext), rates(64, 32), sequence(64, 32), cancelled_(false),
          haveHeader(false), last() {}

    bool cancelled() override { return cancelled_; }

    u32 header(const ani::AniHeader& h) override {
        if ((h.flags & 1u) == 0) return NSUP;  // frames that are not icon data
        last = h;
        haveHeader = true;
        progress.total = h.frameCount;
        report();
        return RCOK;
    }

    // Reads whole 4-byte values, a block at a time; the stream ends where
    // reading them one by one would leave it (a value cut short is consumed
    // and ends the chunk). The list makes room once per chunk, for what the
    // stream can still hold, and at least doubles: a chunk of any size, or
    // any number of chunks, costs amortised O(1) per value.
    bool values(VStream* stream, u32 id, u32 size) override {
        gen::array<u32>& list = id == ani::ID_RATE ? rates : sequence;
        u64 wanted = size / 4;
        const u64 fit = bytes_left(stream) / 4;
        reserve(&list, wanted < fit ? wanted : fit);
        u32 block[256];
        while (wanted != 0) {
            const u32 n = wanted < 256 ? static_cast<u32>(wanted) : 256;
            const u32 got = stream->Read(block, 4, n);
            reserve(&list, got);
            for (u32 i = 0; i < got; ++i) list.add(block[i]);
            if (got != n) break;
            wanted -= n;
        }
        return true;
    }

    // Room for `more` values beyond the count, growing at least twofold.
    static void reserve(gen::array<u32>* list, u64 more) {
        const u64 needed = list->count + more;
        if (needed <= list->capacity) return;
        u64 grown = 2 * static_cast<u64>(list->capacity);
        if (grown < needed) grown = needed;
        if (grown > 0xFFFFFFFFu) throw gen::genlib_out_of_memory();
        list->set_size(static_cast<u32>(grown));
    }

    static u64 bytes_left(VStream* stream) {
        const i32 size = stream->GetSize(), here = stream->Tell();
        return size > here && here >= 0 ? static_cast<u64>(size - here) : 0;
    }

    bool before_slot(u32 k) override {
        if (source_->progress == nullptr) return true;
        progress.current = static_cast<i32>(k);
        if (!report()) cancelled_ = true;
        return !cancelled_;
    }

    u32 icon(VStream* stream, i64, u32) override { return LoadIconImages(stream, source_, ALL_IMAGES, &budget); }

    bool reads_info_word() override { return true; }

    bool report() {
        if (source_->progress == nullptr) return true;
        return (source_->progress(&progress) & 0xFFu) != 0;
    }

    // The last report: loading has ended (the answer is ignored).
    void finish() {
        if (source_->progress == nullptr) return;
        progress.current = -2;
        report();
    }

    SourceDesc* source_;
    ProgressDesc progress;
    gen::array<u32> rates;
    gen::array<u32> sequence;
    bool cancelled_;
    bool haveHeader;
    ani::AniHeader last;  // the last header read
    PixelBudget budget;   // frames and sequence copies together
};

i32 delay_ms(u32 jiffies) {
    // 1/60 s each; a rate too large for a 32-bit delay saturates.
    u64 ms = static_cast<u64>(jiffies) * 100 / 6;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<i32>(ms);
}

void apply_delays(PageList& pages, const FrameReader& reader) {
    for (u32 i = 0; i < pages.count; ++i) {
        u32 rate = i < reader.rates.count ? reader.rates.data[i] : reader.last.defaultRate;
        pages.data[i]->delay = delay_ms(rate);
    }
}

u64 pixel_bytes(const glib::IDEPage* page) { return static_cast<u64>(page->width) * page->height * 4; }

// Frees the image of a page that the host would not free (ownsData false)
// together with the page.
void destroy_with_image(glib::IDEPage* page) {
    page->ownsData = true;
    gen::destroy(page);
}

// Copies made so far for repeated steps, released when the pass fails.
class StepList {
public:
    // Room for every step at once: the pass appends without growing.
    StepList(u32 frames, u32 steps) : list(64, 32, 0), copies(64, 32, 0), seen(frames, 1) {
        for (u32 i = 0; i < frames; ++i) seen.add(0);
        list.set_size(steps);
        copies.set_size(steps);
    }
    ~StepList() {
        for (u32 i = 0; i < copies.count; ++i) destroy_with_image(copies.data[i]);
    }
    PageList list;    // one page per step, not owning
    PageList copies;  // pages this pass made, until the list is handed over
    gen::array<u8> seen;
};

u32 apply_sequence(PageList& pages, const gen::array<u32>& sequence, PixelBudget* budget) {
    const u32 frames = pages.count;
    StepList steps(frames, sequence.count);
    // Refuse before any copy when the copies would overrun the load's budget.
    u64 copies = 0;
    for (u32 s = 0; s < sequence.count; ++s) {
        u32 f = sequence.data[s] < frames ? sequence.data[s] : 0;
        if (steps.seen.data[f]) copies += pixel_bytes(pages.data[f]);
        steps.seen.data[f] = 1;
        if (!budget->fits(copies)) return BADI;
    }
    budget->take(copies);
    for (u32 i = 0; i < frames; ++i) steps.seen.data[i] = 0;

    for (u32 s = 0; s < sequence.count; ++s) {
        u32 f = sequence.data[s] < frames ? sequence.data[s] : 0;
        glib::IDEPage* frame = pages.data[f];
        if (!steps.seen.data[f]) {
            steps.seen.data[f] = 1;
            steps.list.add(frame);
            continue;
        }
        glib::IDEPage* copy = gen::make<glib::IDEPage>();
        if (copy == nullptr) return OMEM;
        try {
            steps.copies.add(copy);
        } catch (...) {
            gen::destroy(copy);
            throw;
        }
        *copy = *frame;
        if (frame->pixels != nullptr && copy->pixels == nullptr) return OMEM;
        steps.list.add(copy);
    }

    // Everything that can fail is done: make room in the host's list first,
    // so the hand-over below cannot fail with frames already destroyed.
    u32 needed = pages.initial_size > steps.list.count ? pages.initial_size : steps.list.count;
    if (needed > pages.capacity) pages.set_size(needed);

    for (u32 i = 0; i < frames; ++i) pages.data[i]->unreferenced = true;
    for (u32 i = 0; i < frames; ++i)
        if (steps.seen.data[i]) pages.data[i]->unreferenced = false;
    for (u32 i = 0; i < frames; ++i) {
        glib::IDEPage* page = pages.data[i];
        if (!page->unreferenced) continue;
        // A forced release: the page does not own its pixels, but nothing
        // will reference them any more.
        bool owned = page->ownsData;
        page->ownsData = true;
        page->ReleaseImage();
        page->ownsData = owned;
        gen::destroy(page);
    }

    pages.owns = false;
    pages = steps.list;
    pages.owns = true;
    steps.copies.count = 0;  // the copies are the host's now
    return RCOK;
}

}  // namespace

u32 LoadAnimatedCursor(VStream* stream, SourceDesc* source) {
    FrameReader reader(source);
    u32 result = ani::walk_chunks(stream, &reader);
    if (result != RCOK) return result;  // a failing frame or header: no timing, no sequence, no final report

    // From here on every way out tells the host that loading has ended, and
    // a cancel stays the answer whatever the sequence pass meets.
    apply_delays(source->pages, reader);
    try {
        if (reader.sequence.count != 0 && source->pages.count != 0)
            result = apply_sequence(source->pages, reader.sequence, &reader.budget);
    } catch (...) {
        reader.finish();
        if (reader.cancelled_) return USRA;
        throw;
    }
    reader.finish();
    return reader.cancelled_ ? USRA : result;
}
