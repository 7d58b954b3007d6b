/*
 * Decodes the chosen images of one file held in memory and leaves each outcome in its ChosenImage.
 * decode_images copies the choices into an array for formats::decode_chosen, which calls back into
 * a PictureSink: next_choice selects the entry, pixels gives its buffer, and discard empties it
 * again. The results are then copied back by position, so the vector must keep its size and order
 * during the call.
 */
#include "tools/tamb/chosen_images.h"

#include "formats/source.h"
#include "tools/tamb/interrupt.h"

namespace tamb {
namespace {

// Keeps each finished image in the picture of the choice it answers.
class PictureSink : public formats::ImageSink {
public:
    PictureSink(std::vector<ChosenImage>* images, const std::function<void(uint32_t, int32_t)>& progress)
        : images_(*images), progress_(progress) {}

    // Straight into the picture of the current choice: no copy.
    u32* pixels(u32 width, u32 rows) override {
        // The index is tested before use because the choice number comes from the decoder.
        if (current_ >= images_.size() || interrupted()) return nullptr;
        Picture& p = images_[current_].picture;
        // Four bytes a pixel, multiplied as size_t: 32768 x 32768 x 4 is 2^32 and would wrap to 0
        // in 32 bits.
        p.bgra.assign(size_t(width) * rows * 4, 0);
        p.width = width;
        p.height = rows;
        return reinterpret_cast<u32*>(p.bgra.data());
    }
    formats::Reason finished(u32*, u32, u32) override { return formats::Reason::OK; }
    void discard(u32*) override {
        if (current_ < images_.size()) images_[current_].picture = Picture();
    }
    void next_choice(u32 choice) override {
        current_ = choice;
        if (progress_) progress_(static_cast<uint32_t>(images_.size()), static_cast<int32_t>(choice) + 1);
    }
    bool progress(u32, i32) override { return !interrupted(); }

private:
    std::vector<ChosenImage>& images_;
    const std::function<void(uint32_t, int32_t)>& progress_;
    size_t current_ = 0;
};

}  // namespace

void decode_images(const Bytes& bytes, std::vector<ChosenImage>* images,
                   const std::function<void(uint32_t total, int32_t current)>& progress) {
    if (images->empty()) return;
    std::vector<formats::ImageChoice> choices;
    for (const ChosenImage& c : *images) choices.push_back(c.choice);
    formats::MemorySource stream(bytes.data(), bytes.size());
    PictureSink sink(images, progress);
    try {
        formats::decode_chosen(&stream, choices.data(), static_cast<u32>(choices.size()), &sink,
                               formats::OnFailure::GO_ON);
    } catch (...) {  // the containers' out of memory
        // A choice still marked ok is failed, even one decoded before the throw, and the loop
        // below then drops its picture.
        for (formats::ImageChoice& c : choices)
            if (c.result.ok()) c.result = formats::fail(formats::Reason::NO_MEMORY);
    }
    for (size_t i = 0; i < choices.size(); ++i) {
        (*images)[i].choice.result = choices[i].result;
        if (!choices[i].result.ok()) (*images)[i].picture = Picture();
    }
}

}  // namespace tamb
