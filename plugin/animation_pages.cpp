#include "plugin/animation_pages.h"

#include "gen/array.h"
#include "gen/heap.h"

using formats::Reason;

namespace {

typedef gen::array_ptr<glib::IDEPage> PageList;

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
    StepList(u32 frames, u32 steps) : list(steps, 32, 0), copies(steps, 32, 0), seen(frames, 1) {
        seen.count = frames;
        if (frames != 0) plat::memset(seen.data, 0, frames);
    }
    ~StepList() {
        for (u32 i = 0; i < copies.count; ++i) destroy_with_image(copies.data[i]);
    }
    PageList list;    // one page per step, not owning
    PageList copies;  // pages this pass made, until the list is handed over
    gen::array<u8> seen;
};

Reason apply_sequence(PageList& pages, const formats::Timing& timing, PixelBudget* budget) {
    // Every step is a page of the list: a sequence longer than a load may
    // make pages is refused before anything is made, and so are copies past
    // the page limit or the budget.
    if (timing.stepCount > limits::MAX_LOAD_PAGES) return Reason::TOO_MANY_PAGES;
    const u32 frames = pages.count;
    StepList steps(frames, timing.stepCount);
    u32 copies = 0;
    u64 cost = 0;
    for (u32 s = 0; s < timing.stepCount; ++s) {
        u32 f = formats::step_frame(timing, s, frames);
        if (steps.seen.data[f]) {
            const glib::IDEPage* frame = pages.data[f];
            const u64 page = limits::page_cost(frame->width, frame->height);
            cost = page > ~0ull - cost ? ~0ull : cost + page;
            ++copies;
        }
        steps.seen.data[f] = 1;
    }
    const Reason charged = budget->take_pages(copies, cost);
    if (charged != Reason::OK) return charged;
    for (u32 i = 0; i < frames; ++i) steps.seen.data[i] = 0;

    for (u32 s = 0; s < timing.stepCount; ++s) {
        u32 f = formats::step_frame(timing, s, frames);
        glib::IDEPage* frame = pages.data[f];
        if (!steps.seen.data[f]) {
            steps.seen.data[f] = 1;
            steps.list.add(frame);
            continue;
        }
        glib::IDEPage* copy = gen::make<glib::IDEPage>();
        if (copy == nullptr) return Reason::NO_MEMORY;
        try {
            steps.copies.add(copy);
        } catch (...) {
            gen::destroy(copy);
            throw;
        }
        // A frame of 32-bit pixels has no palette to carry over.
        if (frame->bitsPerPixel == 32)
            copy->assign_without_palette(*frame);
        else
            *copy = *frame;
        if (frame->pixels != nullptr && copy->pixels == nullptr) return Reason::NO_MEMORY;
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
    return Reason::OK;
}

}  // namespace

Reason arrange_pages(PageList* pages, const formats::Timing& timing, PixelBudget* budget) {
    // Rates belong to frames, whatever the sequence says.
    for (u32 i = 0; i < pages->count; ++i) pages->data[i]->delay = formats::frame_delay_ms(timing, i);
    if (timing.stepCount == 0 || pages->count == 0) return Reason::OK;
    return apply_sequence(*pages, timing, budget);
}
