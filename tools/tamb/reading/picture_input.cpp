/*
 * Opens a PNG, icon, cursor or animated cursor and hands out its decoded pictures. open() must
 * succeed first: it keeps the file's bytes and, for the icon formats, a description that the other
 * methods consult. A PNG is decoded at once, while the other formats are decoded from the kept
 * bytes when every_image() or best() asks, all charged to the one budget_. best() also keeps what
 * it decoded. Frame numbers passed in must be below frames().
 */
#include "tools/tamb/reading/picture_input.h"

#include <algorithm>

#include "tools/tamb/reading/chosen_images.h"
#include "tools/tamb/reading/png_file.h"
#include "tools/tamb/reading/png_reader.h"

namespace tamb {
namespace {

std::string reason_of(const formats::Result& r) {
    char text[formats::RESULT_TEXT_SIZE];
    formats::result_text(r, text, sizeof text);
    return text;
}

std::string no_images(uint32_t frame, SourceFile::Kind kind) {
    return kind == SourceFile::ANIMATION ? "frame " + std::to_string(frame) + " holds no images" : "no images";
}

}  // namespace

bool SourceFile::open(const std::string& name, std::string* error) {
    if (!read_input(name, &bytes_, error)) return false;
    if (is_png_file(bytes_)) {
        kind_ = PNG;
        if (read_png(bytes_, &png_.picture, error)) return true;
        *error = "not a PNG file that can be read: " + *error;
        // The reader's own reason is kept behind the general one.
        return false;
    }
    formats::MemorySource source(bytes_.data(), bytes_.size());
    const formats::Result described = formats::describe(&source, &d_);
    // Asked before ok(), so a file of another format gets this plain message rather than the
    // library's reason.
    if (d_.format == formats::Format::UNKNOWN) {
        *error = "neither a PNG file nor an icon, cursor or animated cursor";
        return false;
    }
    if (!described.ok()) {
        *error = reason_of(described);
        return false;
    }
    kind_ = d_.format == formats::Format::ANIMATED_CURSOR ? ANIMATION
            : d_.format == formats::Format::CURSOR        ? CURSOR
                                                          : ICON;
    // Steps are appended, not replaced, so one SourceFile serves for one open().
    for (u32 s = 0; s < d_.steps.count; ++s) steps_.push_back({d_.steps.data[s].frame, d_.steps.data[s].delayMs});
    return true;
}

std::string SourceFile::text_of(const gen::string& t) {
    // Up to the first NUL, as the list shows it.
    std::string s;
    for (u32 i = 0; i < t.count && t.data[i] != 0; ++i) s += t.data[i];
    return s;
}

uint32_t SourceFile::frames() const { return kind_ == ANIMATION ? d_.frames.count : 1; }

uint32_t SourceFile::images(uint32_t frame) const {
    if (kind_ == PNG) return 1;
    // frame_of() gives -1 for an icon or cursor, which has a single directory, and the frame's
    // number for an animation.
    u32 count = 0;
    formats::images_of(d_, frame_of(frame), &count);
    return count;
}

std::vector<uint32_t> SourceFile::edges(uint32_t frame) const {
    if (kind_ == PNG) return {std::max(png_.picture.width, png_.picture.height)};
    std::vector<uint32_t> out;
    u32 count = 0;
    const formats::ImageDescription* images = formats::images_of(d_, frame_of(frame), &count);
    for (u32 i = 0; i < count; ++i)
        if (formats::can_show(images[i])) out.push_back(uint32_t(std::max(images[i].width, images[i].rows)));
    return out;
}

// Fills in all but the picture, which the caller moves in once it is decoded.
SourceImage SourceFile::described(const formats::ImageDescription& e) const {
    SourceImage s;
    s.cursor = e.cursor;
    s.bitsPerPixel = e.bitsPerPixel;
    s.hotspotX = e.hotspotX;
    s.hotspotY = e.hotspotY;
    return s;
}

// All or nothing: when one image fails, `out` is emptied, so no caller sees part of a frame.
bool SourceFile::every_image(uint32_t frame, std::vector<SourceImage>* out, std::string* error) {
    out->clear();
    if (kind_ == PNG) {
        out->push_back(png_);
        return true;
    }
    u32 count = 0;
    const formats::ImageDescription* images = formats::images_of(d_, frame_of(frame), &count);
    if (count == 0) {
        *error = no_images(frame, kind_);
        return false;
    }
    std::vector<ChosenImage> chosen(count);
    for (u32 i = 0; i < count; ++i) {
        chosen[i].choice.frame = frame_of(frame);
        chosen[i].choice.image = images[i].index;
    }
    // One call decodes the whole list; each entry carries its own result, checked in directory
    // order below.
    decode_images(bytes_, &chosen, &budget_);
    for (u32 i = 0; i < count; ++i) {
        if (!chosen[i].choice.result.ok()) {
            *error = reason_of(chosen[i].choice.result);
            out->clear();
            return false;
        }
        out->push_back(described(images[i]));
        out->back().picture = std::move(chosen[i].picture);
    }
    return true;
}

const SourceImage* SourceFile::best(uint32_t frame, uint32_t size, std::string* error) {
    if (kind_ == PNG) return &png_;
    u32 count = 0;
    const formats::ImageDescription* images = formats::images_of(d_, frame_of(frame), &count);
    if (count == 0) {
        *error = no_images(frame, kind_);
        return nullptr;
    }
    // What the library tries first, when it has been decoded already.
    formats::Choice ask;
    ask.size = size;
    // A place within the frame's directory, matching the second half of best_'s key. A hit costs
    // no decoding and nothing from the budget.
    const u32 first = formats::choose(d_, frame_of(frame), ask, budget_.limits());
    const auto known = best_.find({frame, first});
    if (known != best_.end()) return &known->second;
    Picture picture;
    const formats::Best b = decode_best_picture(bytes_, d_, frame_of(frame), size, &budget_, &picture);
    if (!b.result.ok()) {
        *error = reason_of(b.result);
        return nullptr;
    }
    // For an animation b.entry counts over all frames' images, so the frame's first is taken off:
    // entry 7 in a frame whose firstImage is 6 is place 1.
    const u32 place = b.entry - (kind_ == ANIMATION ? d_.frames.data[frame].firstImage : 0);
    // A fallback may land on an image already kept under this key. A new entry has an empty
    // picture and is filled; an old one is left alone, so pointers handed out earlier stay good,
    // as std::map does not move its entries when others are added.
    SourceImage& s = best_[{frame, place}];
    if (s.picture.bgra.empty()) {
        s = described(images[place]);
        s.picture = std::move(picture);
    }
    return &s;
}

}  // namespace tamb
