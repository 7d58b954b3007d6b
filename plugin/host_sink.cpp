/*
 * Connects the decoders to the host's callbacks: pixels() obtains host memory, finished() wraps it
 * in a page and appends that to the source's list, and discard() gives it back. Progress reports
 * share one record, kept until the sink is destroyed.
 */
#include "plugin/host_sink.h"

#include "plugin/animation_pages.h"
#include "gen/heap.h"

using formats::Reason;

HostSink::~HostSink() {
    if (progress_ != nullptr) gen::destroy(progress_);
}

u32* HostSink::pixels(u32 width, u32 rows) {
    return static_cast<u32*>(source_->allocPixels(width, rows, 32, 1));
}

// The release callback is called once per image, with null once a page has
// taken the memory.
Reason HostSink::finished(u32* pixels, u32 width, u32 rows) {
    glib::IDEPage* page = nullptr;
    try {
        page = gen::make<glib::IDEPage>();
    } catch (...) {
        // No page holds the pixels yet, so they go back to the host before the exception travels
        // on.
        source_->releasePixels(pixels);
        throw;
    }
    if (page == nullptr) {
        source_->releasePixels(pixels);
        return Reason::NO_MEMORY;
    }
    page->SetPixels(pixels, width, rows, false);
    try {
        source_->pages.add(page);
    } catch (...) {
        // The page never reached the list: it takes its pixels with it.
        page->ownsData = true;
        gen::destroy(page);
        source_->releasePixels(nullptr);
        throw;
    }
    source_->releasePixels(nullptr);
    return Reason::OK;
}

void HostSink::discard(u32* pixels) { source_->releasePixels(pixels); }

bool HostSink::progress(u32 total, i32 current) {
    if (source_->progress == nullptr) return true;
    if (progress_ == nullptr) {
        progress_ = gen::make<ProgressDesc>(source_->progressContext);
        // False would read as a cancel, so a failed allocation has to be thrown.
        if (progress_ == nullptr) throw gen::genlib_out_of_memory();
    }
    progress_->total = total;
    progress_->current = current;
    // The mask makes a result of 0x100 count as 0, a cancel.
    return (source_->progress(progress_) & 0xFFu) != 0;
}

Reason HostSink::animation(const formats::Timing& timing, PixelBudget* budget) {
    return arrange_pages(&source_->pages, timing, budget);
}
