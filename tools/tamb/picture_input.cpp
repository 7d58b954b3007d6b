/*
 * Loads a PNG, icon, cursor or animated cursor as decoded pictures grouped into frames, and picks
 * the picture of a frame that suits a size. read_pictures reads the bytes, describes them, lays
 * out empty SourceImages and has decode_chosen fill them through ChoiceSink. Two parallel lists
 * tie these steps together: choice k asks for an image and place k is where it goes. A frame's
 * images must not be resized once places point to them.
 */
#include "tools/tamb/picture_input.h"

#include <cstring>

#include "formats/decode.h"
#include "formats/describe.h"
#include "tools/tamb/input.h"
#include "tools/tamb/png_file.h"
#include "tools/tamb/png_reader.h"

namespace tamb {
namespace {

// Each chosen image into its place of the caller's list.
class ChoiceSink : public formats::ImageSink {
public:
    explicit ChoiceSink(std::vector<SourceImage*> places) : places_(std::move(places)) {}
    // One block serves the images in turn, so a pointer from here is good only until the next
    // call. Pixels the decoder does not write stay 0.
    u32* pixels(u32 width, u32 rows) override {
        block_.assign(size_t(width) * rows, 0);
        return block_.data();
    }
    formats::Reason finished(u32* px, u32 width, u32 rows) override {
        Picture& p = places_[current_]->picture;
        p.width = width;
        p.height = rows;
        p.bgra.resize(size_t(width) * rows * 4);
        // Copied out because the block is reused: 32 x 32 gives 1024 values of four bytes, 4096 in
        // all.
        std::memcpy(p.bgra.data(), px, p.bgra.size());
        return formats::Reason::OK;
    }
    // Nothing to free: block_ stays with the sink and the next pixels call overwrites it.
    void discard(u32*) override {}
    // Has to come before finished for the same image, which uses current_ to find the place to
    // fill.
    void next_choice(u32 choice) override { current_ = choice; }

private:
    std::vector<SourceImage*> places_;
    std::vector<u32> block_;
    u32 current_ = 0;
};

std::string reason_of(const formats::Result& r) {
    char text[formats::RESULT_TEXT_SIZE];
    formats::result_text(r, text, sizeof text);
    return text;
}

void take_entry(const formats::ImageDescription& e, SourceImage* image) {
    image->cursor = e.cursor;
    image->bitsPerPixel = e.bitsPerPixel;
    image->hotspotX = e.hotspotX;
    image->hotspotY = e.hotspotY;
}

}  // namespace

// False comes with a reason in error. The file is reset at the start but may be partly filled on
// failure, so use it only after true.
bool read_pictures(const std::string& name, SourceFile* file, std::string* error) {
    *file = SourceFile();
    Bytes bytes;
    if (!read_input(name, &bytes, error)) return false;
    if (is_png_file(bytes)) {
        // A PNG becomes one frame holding one image, the same shape as an icon with a single
        // entry.
        file->frames.resize(1);
        file->frames[0].images.resize(1);
        if (read_png(bytes, &file->frames[0].images[0].picture, error)) return true;
        *error = "not a PNG file that can be read: " + *error;
        return false;
    }
    formats::MemorySource source(bytes.data(), bytes.size());
    formats::Description d;
    const formats::Result described = formats::describe(&source, &d);
    // Tested before the result, so a file of another kind gets this plain message instead of the
    // parser's reason.
    if (d.format == formats::Format::UNKNOWN) {
        *error = "neither a PNG file nor an icon, cursor or animated cursor";
        return false;
    }
    if (!described.ok()) {
        *error = reason_of(described);
        return false;
    }
    std::vector<formats::ImageChoice> choices;
    std::vector<SourceImage*> places;
    if (d.format == formats::Format::ANIMATED_CURSOR) {
        file->kind = SourceFile::ANIMATION;
        file->frames.resize(d.frames.count);
        for (u32 f = 0; f < d.frames.count; ++f) {
            const formats::FrameDescription& fd = d.frames.data[f];
            // Sized before addresses are taken below; growing it later could move the images and
            // leave places dangling.
            file->frames[f].images.resize(fd.imageCount);
            for (u32 i = 0; i < fd.imageCount; ++i) {
                // The images of all frames sit in one array: a frame with firstImage 3 and
                // imageCount 2 owns entries 3 and 4.
                take_entry(d.frameImages.data[fd.firstImage + i], &file->frames[f].images[i]);
                formats::ImageChoice c;
                c.frame = i32(f);
                c.image = i;
                choices.push_back(c);
                places.push_back(&file->frames[f].images[i]);
            }
        }
        for (u32 s = 0; s < d.steps.count; ++s) file->steps.push_back({d.steps.data[s].frame, d.steps.data[s].delayMs});
    } else {
        file->kind = d.format == formats::Format::CURSOR ? SourceFile::CURSOR : SourceFile::ICON;
        file->frames.resize(1);
        file->frames[0].images.resize(d.images.count);
        for (u32 i = 0; i < d.images.count; ++i) {
            take_entry(d.images.data[i], &file->frames[0].images[i]);
            formats::ImageChoice c;
            c.image = i;
            choices.push_back(c);
            places.push_back(&file->frames[0].images[i]);
        }
    }
    if (choices.empty()) {
        *error = "no images";
        return false;
    }
    ChoiceSink sink(places);
    formats::Result r;
    // The sink allocates while decoding, so an exception is turned here into the same false and
    // reason as other failures.
    try {
        r = formats::decode_chosen(&source, choices.data(), u32(choices.size()), &sink);
    } catch (...) {
        *error = "out of memory";
        return false;
    }
    if (!r.ok()) {
        *error = reason_of(r);
        return false;
    }
    return true;
}

// The result points into frame.images, or is null when there are none. With pictures of 16x16,
// 32x32 and 48x48, size 24 gives 32x32, size 64 gives 48x48 because none is big enough, and size 0
// asks for the largest outright.
const SourceImage* best_of(const SourceFrame& frame, uint32_t size) {
    // The library's policy (formats/best_image.h) over decoded pictures:
    // exact N x N; else the smallest at least N both ways; else the
    // largest; ties to the earliest. All are 32-bit once decoded.
    if (frame.images.empty()) return nullptr;
    // Widened before multiplying, as 65536 x 65536 would wrap to 0 in 32 bits.
    auto area = [&](size_t i) { return uint64_t(frame.images[i].picture.width) * frame.images[i].picture.height; };
    size_t largest = 0;
    for (size_t i = 1; i < frame.images.size(); ++i)
        if (area(i) > area(largest)) largest = i;
    if (size == 0) return &frame.images[largest];
    // The image count, which is no valid index, stands for none found yet. The strict comparison
    // below keeps the earliest of equal areas.
    size_t above = frame.images.size();
    for (size_t i = 0; i < frame.images.size(); ++i) {
        const Picture& p = frame.images[i].picture;
        if (p.width == size && p.height == size) return &frame.images[i];
        if (p.width >= size && p.height >= size && (above == frame.images.size() || area(i) < area(above))) above = i;
    }
    return &frame.images[above < frame.images.size() ? above : largest];
}

}  // namespace tamb
