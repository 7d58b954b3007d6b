/*
 * Gives a format decoder buffers that belong to the caller's own pictures, so decoded pixels land
 * where they are kept. For each image the library first names a tag, which next_choice turns into
 * a picture; pixels then sizes that picture and discard empties it. Until a tag has named a
 * picture, pixels returns null.
 */
#include "tools/tamb/reading/chosen_images.h"

#include "tools/tamb/cli/interrupt.h"

namespace tamb {

u32* PictureSink::pixels(u32 width, u32 rows) {
    if (current_ == nullptr || interrupted()) return nullptr;
    // The size_t cast comes first so that the product is not worked out in 32 bits.
    current_->bgra.assign(size_t(width) * rows * 4, 0);
    current_->width = width;
    current_->height = rows;
    return reinterpret_cast<u32*>(current_->bgra.data());
}

void PictureSink::discard(u32*) {
    if (current_ != nullptr) *current_ = Picture();
}

void PictureSink::next_choice(u32 tag) {
    current_ = placeOf_(tag);
    if (before_) before_(tag);
}

bool PictureSink::progress(u32, i32) { return !interrupted(); }

void decode_images(const Bytes& bytes, std::vector<ChosenImage>* images, formats::Budget* budget,
                   const std::function<void(uint32_t total, int32_t current)>& progress) {
    if (images->empty()) return;
    std::vector<formats::ImageChoice> choices;
    for (const ChosenImage& c : *images) choices.push_back(c.choice);
    formats::MemorySource stream(bytes.data(), bytes.size());
    // The sink holds addresses inside *images, so the vector must not grow or shrink while
    // decoding runs.
    PictureSink sink([&](uint32_t i) { return i < images->size() ? &(*images)[i].picture : nullptr; },
                     [&](uint32_t i) {
                         if (progress) progress(static_cast<uint32_t>(images->size()), static_cast<int32_t>(i) + 1);
                     });
    formats::decode_chosen(&stream, choices.data(), static_cast<u32>(choices.size()), &sink,
                           formats::OnFailure::GO_ON, budget);
    // The library wrote its results into the copied choices, so they are carried back here.
    for (size_t i = 0; i < choices.size(); ++i) {
        (*images)[i].choice.result = choices[i].result;
        if (!choices[i].result.ok()) (*images)[i].picture = Picture();
    }
}

formats::Best decode_best_picture(const Bytes& bytes, const formats::Description& d, int32_t frame, uint32_t size,
                                  formats::Budget* budget, Picture* out) {
    *out = Picture();
    formats::MemorySource stream(bytes.data(), bytes.size());
    // The tag is ignored: whichever image is tried lands in the same picture.
    PictureSink sink([&](uint32_t) { return out; });
    const formats::Best best = formats::decode_best(&stream, d, frame, size, &sink, budget);
    if (!best.result.ok()) *out = Picture();
    return best;
}

}  // namespace tamb
