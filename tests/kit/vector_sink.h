// A sink for the decoders' own tests: images as vectors, every call
// counted, no host records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "formats/sink.h"

namespace kit {

struct SinkImage {
    uint32_t width = 0, rows = 0;
    std::vector<uint32_t> pixels;  // BGRA words, top row first
};

class VectorSink : public formats::ImageSink {
public:
    u32* pixels(u32 width, u32 rows) override {
        ++requests;
        if (failPixelsAt != 0 && requests == failPixelsAt) return nullptr;
        std::unique_ptr<u32[]> block(new u32[static_cast<size_t>(width) * rows]());
        u32* p = block.get();
        live[p] = std::move(block);
        return p;
    }
    formats::Reason finished(u32* pixels, u32 width, u32 rows) override {
        ++finishes;
        SinkImage image;
        image.width = width;
        image.rows = rows;
        image.pixels.assign(pixels, pixels + static_cast<size_t>(width) * rows);
        images.push_back(std::move(image));
        live.erase(pixels);
        return formats::Reason::OK;
    }
    void discard(u32* pixels) override {
        ++discards;
        live.erase(pixels);
    }
    bool progress(u32 total, i32 current) override {
        reports.push_back({total, current});
        return current != cancelAtSlot;
    }
    formats::Reason animation(const formats::Timing& timing, PixelBudget*) override {
        ++animations;
        rates.assign(timing.rates, timing.rates + timing.rateCount);
        sequence.assign(timing.sequence, timing.sequence + timing.stepCount);
        defaultRate = timing.defaultRate;
        for (u32 i = 0; i < images.size(); ++i) delays.push_back(formats::frame_delay_ms(timing, i));
        return formats::Reason::OK;
    }

    // Every request is answered by exactly one finish or discard.
    bool balanced() const { return live.empty() && requests == finishes + discards; }

    int failPixelsAt = 0;   // answer null to this request (1-based); 0 never
    i32 cancelAtSlot = 0;   // answer false before this slot; 0 never

    int requests = 0, finishes = 0, discards = 0, animations = 0;
    std::vector<SinkImage> images;
    struct Report {
        u32 total;
        i32 current;
    };
    std::vector<Report> reports;
    std::vector<u32> rates, sequence;
    u32 defaultRate = 0;
    std::vector<i32> delays;  // per frame, once the timing came

private:
    std::map<u32*, std::unique_ptr<u32[]>> live;
};

}  // namespace kit
