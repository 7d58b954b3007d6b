#include "tools/tamb/reading/verdict.h"

#include "formats/formats.h"
#include "plugin/codes.h"
#include "tools/tamb/telling/failure_words.h"
#include "tools/tamb/reading/contents.h"

namespace tamb {

bool showable(const formats::ImageDescription& e) { return e.header.ok() && e.width > 0 && e.rows > 0; }

namespace {

// The words of the plug-in's refusal: the format check's own reason for an
// icon or cursor, which judges the header, the first entry and its image.
Failure refusal(uint32_t answer, const Bytes& bytes, const formats::Description& d) {
    if (d.format == formats::Format::ICON || d.format == formats::Format::CURSOR) {
        formats::MemorySource stream(bytes.data(), bytes.size());
        formats::Result why = formats::result_of(formats::check_format(&stream, d.format));
        // The check steps a second entry's worth past the first before it
        // looks at the image, so a whole one-entry directory whose image
        // lies past the end reads as cut short: the image is at fault.
        if (why.reason == formats::Reason::TRUNCATED_DIRECTORY && d.images.count > 0 && !d.images.data[0].header.ok())
            why = d.images.data[0].header;
        if (!why.ok()) {
            if (is_image_reason(why.reason)) why.image = 0;
            return failure_for(why, answer);
        }
    }
    return Failure(answer, code_words(answer, kind_of(bytes.data(), bytes.size())));
}

// In the words the format check's reasons have.
Failure nothing_to_show(const formats::Description& d) {
    if (d.format == formats::Format::ANIMATED_CURSOR) return Failure(NSUP, "an animated cursor with no frames");
    if (d.images.count == 0) return Failure(NSUP, "an icon directory with no entries");
    // Entries there are, none with pixels: the first one's fault, as a
    // decode of it answers.
    const formats::ImageDescription& e = d.images.data[0];
    formats::Result why = e.header.ok() ? formats::fail(formats::Reason::BAD_SIZE) : e.header;
    why.image = 0;
    return failure_for(why);
}

}  // namespace

std::optional<Failure> verdict(const Plugin& plugin, const Bytes& bytes, const formats::Description& d,
                               const formats::Result& described) {
    // A file the plug-in does not claim has the plug-in's code, with the
    // description's reason when it has one.
    uint32_t answer = NSUP;
    const bool claimed = plugin.identify(bytes, &answer) != nullptr;
    if (!described.ok()) return claimed ? failure_for(described) : failure_for(described, answer);
    if (!claimed) return refusal(answer, bytes, d);
    if (d.format == formats::Format::ANIMATED_CURSOR) {
        if (d.frames.count == 0) return nothing_to_show(d);
        return std::nullopt;
    }
    for (uint32_t i = 0; i < d.images.count; ++i)
        if (showable(d.images.data[i])) return std::nullopt;
    return nothing_to_show(d);
}

}  // namespace tamb
