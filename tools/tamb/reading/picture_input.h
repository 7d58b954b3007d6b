// The pictures of an input file, for the commands that write files: a PNG
// file gives one, an icon or cursor the images of its directory, an
// animated cursor those of each frame, with their hot spots and the
// animation's steps. Pictures are decoded when asked for, each once, all
// under the input's one budget; which image shows a frame at a size is the
// library's choice (formats/formats.h), with its fallbacks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formats/formats.h"
#include "tools/tamb/reading/input.h"
#include "tools/tamb/writing/picture.h"

namespace tamb {

struct SourceImage {
    Picture picture;
    bool cursor = false;  // hotspotX/Y were stored with it
    uint32_t bitsPerPixel = 32;  // as stored
    uint32_t hotspotX = 0, hotspotY = 0;
};

struct SourceStep {
    uint32_t frame = 0;
    int32_t delayMs = 0;
};

class SourceFile {
public:
    enum Kind { PNG, ICON, CURSOR, ANIMATION };

    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Reads and describes the file (or "-", standard input). False with the
    // reason when it is neither a PNG file nor an icon, cursor or animated
    // cursor that describes whole.
    bool open(const std::string& name, std::string* error);

    Kind kind() const { return kind_; }
    // Frames: one unless an animation.
    uint32_t frames() const;
    // Images the frame's directory lists.
    uint32_t images(uint32_t frame) const;
    const std::vector<SourceStep>& steps() const { return steps_; }
    // An animated cursor's title and author as stored (Windows-1252), empty
    // when it has none.
    std::string title() const { return text_of(d_.title); }
    std::string author() const { return text_of(d_.author); }
    // The larger side of each image the frame can show, as its headers say.
    std::vector<uint32_t> edges(uint32_t frame) const;

    // Every image of the frame, decoded, in directory order; false with the
    // reason when the frame holds none or one does not decode.
    bool every_image(uint32_t frame, std::vector<SourceImage>* out, std::string* error);
    // The image the frame is best shown by at `size` pixels (0: the
    // largest); null with the reason when none decodes. It lives as long as
    // this file.
    const SourceImage* best(uint32_t frame, uint32_t size, std::string* error);

    // The command's own work for this input (a scaled copy): false, taking
    // nothing, past what the input's budget has left.
    bool charge(uint64_t bytes) { return budget_.charge(bytes); }

private:
    static std::string text_of(const gen::string& t);
    int32_t frame_of(uint32_t frame) const { return kind_ == ANIMATION ? static_cast<int32_t>(frame) : -1; }
    SourceImage described(const formats::ImageDescription& e) const;

    Kind kind_ = PNG;
    Bytes bytes_;
    formats::Description d_;
    formats::Budget budget_;
    std::vector<SourceStep> steps_;
    SourceImage png_;
    std::map<std::pair<uint32_t, uint32_t>, SourceImage> best_;  // (frame, place in its directory)
};

}  // namespace tamb
