// Decoding in-process by the format readers linked into the program, into
// the pictures a command keeps: the images it names (each on its own, a
// broken one failing alone), or the best image for a size with the
// library's fallbacks. Every call for one input takes the input's one
// budget.
#pragma once

#include <functional>
#include <vector>

#include "formats/formats.h"
#include "tools/tamb/reading/input.h"
#include "tools/tamb/writing/picture.h"

namespace tamb {

// The sink every command decodes through: each image straight into the
// picture that placeOf(tag) names for the tag the library gives before it
// (a choice's place in a list, a frame), no copy. After Ctrl-C it gives no
// memory, so what is left fails at once.
class PictureSink : public formats::ImageSink {
public:
    explicit PictureSink(std::function<Picture*(uint32_t tag)> placeOf,
                         std::function<void(uint32_t tag)> before = nullptr)
        : placeOf_(std::move(placeOf)), before_(std::move(before)) {}

    u32* pixels(u32 width, u32 rows) override;
    formats::Reason finished(u32*, u32, u32) override { return formats::Reason::OK; }
    void discard(u32*) override;
    void next_choice(u32 tag) override;
    bool progress(u32, i32) override;

private:
    std::function<Picture*(uint32_t)> placeOf_;
    std::function<void(uint32_t)> before_;
    Picture* current_ = nullptr;
};

struct ChosenImage {
    formats::ImageChoice choice;  // choice.result: how it went
    Picture picture;              // empty unless it succeeded
};

// Decodes every choice (frame -1 for an icon or cursor file). progress(total,
// current) hears of each choice (1-based) before it is decoded.
void decode_images(const Bytes& bytes, std::vector<ChosenImage>* images, formats::Budget* budget,
                   const std::function<void(uint32_t total, int32_t current)>& progress = nullptr);

// The best image of the file (frame -1) or of one frame for the size, into
// *out (empty unless it succeeded).
formats::Best decode_best_picture(const Bytes& bytes, const formats::Description& d, int32_t frame, uint32_t size,
                                  formats::Budget* budget, Picture* out);

}  // namespace tamb
