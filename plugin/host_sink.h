// The decoders' sink over the host's records: pixel memory from the host's
// callbacks, pages appended to the SourceDesc's list, progress through its
// callback in a ProgressDesc, an animation's timing and order applied to
// the list.
#pragma once

#include "formats/sink.h"
#include "gen/owned_ptr.h"
#include "plugin/host.h"
#include "plugin/progress.h"

class HostSink : public formats::ImageSink {
public:
    explicit HostSink(SourceDesc* source) : source_(source), progress_(nullptr) {}
    ~HostSink() override;

    u32* pixels(u32 width, u32 rows) override;
    formats::Reason finished(u32* pixels, u32 width, u32 rows) override;
    void discard(u32* pixels) override;
    bool progress(u32 total, i32 current) override;
    formats::Reason animation(const formats::Timing& timing, PixelBudget* budget) override;

private:
    HostSink(const HostSink&) = delete;
    HostSink& operator=(const HostSink&) = delete;

    SourceDesc* source_;
    ProgressDesc* progress_;  // made at the first report, for a host that takes them
};
