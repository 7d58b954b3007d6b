// The public face as a host uses it: describe, then the best image for a
// size with its fallbacks, then each frame's best, all under one budget for
// the input. Whatever the input: nothing thrown, every sink request
// answered, only images within the limits asked for, no more tries than
// images, and the budget (with all inflating) never passed. The first byte
// picks the size asked for.
#include <cstdint>
#include <vector>

#include "formats/formats.h"
#include "formats/png/png.h"
#include "fuzz/harness.h"

namespace {

class CheckingSink : public formats::ImageSink {
public:
    u32* pixels(u32 width, u32 rows) override {
        ++requests;
        fuzz::expect(formats::fits(width, rows), "only images within the limits are asked memory for");
        block_.assign(static_cast<size_t>(width) * rows, 0);
        return block_.data();
    }
    formats::Reason finished(u32*, u32, u32) override {
        ++answers;
        return formats::Reason::OK;
    }
    void discard(u32*) override { ++answers; }
    void next_choice(u32) override { ++tries; }
    uint64_t requests = 0, answers = 0, tries = 0;

private:
    std::vector<u32> block_;
};

const uint32_t SIZES[] = {0, 16, 32, 48, 256};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t asked = SIZES[data[0] % (sizeof SIZES / sizeof SIZES[0])];
    ++data, --size;
    const uint64_t inflatedBefore = png::work_meter().units;
    try {
        formats::MemorySource source(data, size);
        formats::Description d;
        formats::describe(&source, &d);
        formats::Budget budget;
        CheckingSink sink;
        const i32 still = formats::still_frame(d);
        u32 count = 0;
        formats::images_of(d, still, &count);
        const formats::Best best = formats::decode_best(&source, d, still, asked, &sink, &budget);
        fuzz::expect(sink.tries <= count, "no more tries than images");
        if (best.result.ok()) fuzz::expect(best.image != 0xFFFFFFFFu, "a decoded image is named");
        if (d.format == formats::Format::ANIMATED_CURSOR) {
            std::vector<formats::Best> frames(d.frames.count);
            formats::Choice choice;
            choice.size = asked;
            formats::decode_best_frames(&source, d, choice, nullptr, &sink, &budget, frames.data());
            fuzz::expect(sink.tries <= count + d.frameImages.count, "no more tries than images, frame by frame");
        }
        fuzz::expect(sink.requests == sink.answers, "every request for memory is answered once");
        fuzz::expect(budget.used() <= limits::MAX_LOAD_BYTES, "one budget for the input");
        fuzz::check_inflated(png::work_meter().units - inflatedBefore, limits::MAX_LOAD_BYTES);
    } catch (...) {
        fuzz::violated("nothing is thrown out of the public face");
    }
    return 0;
}
