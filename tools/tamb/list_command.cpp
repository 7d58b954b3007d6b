/*
 * Lists the images inside an input from its parsed headers, as text lines or a JSON object.
 * run_list reads the bytes and passes them to Lister::list, which describes them, builds both
 * outputs side by side and then prints the one the options ask for. A broken entry does not stop
 * the walk: its failure is gathered and goes to the shared Report after the printing. The Report's
 * status becomes the command's.
 */
#include <cstdio>

#include "plugin/codes.h"
#include "tools/tamb/each_input.h"
#include "tools/tamb/answers.h"
#include "tools/tamb/commands.h"
#include "tools/tamb/contents.h"
#include "tools/tamb/interrupt.h"
#include "tools/tamb/json.h"
#include "tools/tamb/report.h"

namespace tamb {
namespace {

const char* format_name(formats::Format f) {
    // There is no default case, so a compiler can warn when a new format is missing here; UNKNOWN
    // breaks out to the "?" below.
    switch (f) {
        case formats::Format::ICON: return "ICO";
        case formats::Format::CURSOR: return "CUR";
        case formats::Format::ANIMATED_CURSOR: return "ANI";
        case formats::Format::UNKNOWN: break;
    }
    return "?";
}

std::string count_of(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "32x32, 8 bits, bmp, 2216 bytes, hotspot 3,4": one image as its header
// says it is stored.
std::string image_text(const formats::ImageDescription& e) {
    std::string text = std::to_string(e.width) + "x" + std::to_string(e.rows) + ", " +
                       count_of(e.bitsPerPixel, "bit", "bits") + ", " + (e.png ? "png" : "bmp") + ", " +
                       count_of(e.bytes, "byte", "bytes");
    if (e.cursor) text += ", hotspot " + std::to_string(e.hotspotX) + "," + std::to_string(e.hotspotY);
    return text;
}

// An entry whose header failed gives only its index and the error, since the remaining fields
// describe an image that could not be read.
Json image_json(const formats::ImageDescription& e, uint32_t index) {
    Json j;
    j["index"] = index;
    if (!e.header.ok()) {
        j["error"] = failure_for(e.header).words;
        return j;
    }
    j["width"] = e.width;
    j["height"] = e.rows;
    j["bitsPerPixel"] = e.bitsPerPixel;
    j["encoding"] = e.png ? "png" : "bmp";
    j["bytes"] = e.bytes;
    if (e.cursor) j["hotspot"] = Json{{"x", e.hotspotX}, {"y", e.hotspotY}};
    return j;
}

// Turns one file's bytes into its listing. It holds references to the options and the report,
// which must outlive it, and keeps nothing from one file to the next.
class Lister {
public:
    Lister(const Options& options, Report* report) : options_(options), report_(*report) {}

    void list(const std::string& name, const Bytes& bytes) {
        formats::Description d;
        const formats::Result whole = describe_bytes(bytes, &d);
        // When the file as a whole cannot be described there is nothing to list, so only the
        // report hears of it and no JSON object is printed here.
        if (!whole.ok()) {
            report_.fail(failure_for(whole));
            return;
        }
        // Entries and frames whose headers cannot be read are listed as such
        // and failures of the file.
        std::vector<Failure> failures;
        Json j;
        j["file"] = name;
        j["format"] = format_name(d.format);
        std::vector<std::string> lines;
        if (d.format == formats::Format::ANIMATED_CURSOR) {
            std::string head = "ANI, " + count_of(d.frames.count, "frame", "frames") + ", " +
                               count_of(d.steps.count, "step", "steps");
            lines.push_back(head);
            Json frames = Json::array();
            for (uint32_t i = 0; i < d.frames.count; ++i) {
                const formats::FrameDescription& f = d.frames.data[i];
                // The icon's own result comes first; the image header counts only when the icon
                // was read. bad is a copy, so the frame number can be set for the message without
                // changing d.
                formats::Result bad = !f.icon.ok() ? f.icon : f.image.header;
                if (!bad.ok()) {
                    bad.frame = static_cast<int32_t>(i);
                    failures.push_back(failure_for(bad));
                    frames.push_back(Json{{"index", i}, {"error", failures.back().words}});
                    continue;
                }
                std::string line = "frame " + std::to_string(i) + ": " + image_text(f.image);
                // Only the frame's first image is described: with f.count 3 the line ends in "(the
                // first of 3 images)".
                if (f.count > 1) line += " (the first of " + std::to_string(f.count) + " images)";
                lines.push_back(line);
                frames.push_back(image_json(f.image, i));
            }
            Json steps = Json::array();
            for (uint32_t s = 0; s < d.steps.count; ++s) {
                const formats::StepDescription& st = d.steps.data[s];
                lines.push_back("step " + std::to_string(s) + ": frame " + std::to_string(st.frame) + ", " +
                                std::to_string(st.delayMs) + " ms");
                steps.push_back(Json{{"frame", st.frame}, {"delayMs", st.delayMs}});
            }
            j["frames"] = frames;
            j["steps"] = steps;
            const std::string title = text_of(d.title), author = text_of(d.author);
            if (!title.empty()) {
                // The text line goes through printable, while the JSON value takes the title
                // without that step. The author below is treated the same way.
                lines.push_back("title: " + printable(title));
                j["title"] = title;
            }
            if (!author.empty()) {
                lines.push_back("author: " + printable(author));
                j["author"] = author;
            }
        } else {
            const bool cursor = d.format == formats::Format::CURSOR;
            lines.push_back(std::string(cursor ? "CUR, " : "ICO, ") + count_of(d.images.count, "image", "images"));
            Json images = Json::array();
            for (uint32_t i = 0; i < d.images.count; ++i) {
                const formats::ImageDescription& e = d.images.data[i];
                if (!e.header.ok()) {
                    // Copied so that the image number can be set. The text form gets no line for
                    // this entry, but the JSON array below still gets an object, which keeps image
                    // i at position i.
                    formats::Result bad = e.header;
                    bad.image = static_cast<int32_t>(i);
                    failures.push_back(failure_for(bad));
                } else {
                    lines.push_back("image " + std::to_string(i) + ": " + image_text(e));
                }
                images.push_back(image_json(e, i));
            }
            j["images"] = images;
        }
        // A file can parse and still hold nothing. Which list decides depends on the format:
        // frames for an ANI, images otherwise.
        const bool empty = d.format == formats::Format::ANIMATED_CURSOR ? d.frames.count == 0 : d.images.count == 0;
        if (options_.json) {
            // Quiet: only the objects of files with something wrong.
            if (!options_.quiet || !failures.empty() || empty) print_json(j);
        } else if (!options_.quiet) {
            for (const std::string& line : lines) std::printf("%s: %s\n", name.c_str(), line.c_str());
        }
        // In quiet text mode nothing was printed above, so these calls are the only word of a
        // broken entry.
        for (const Failure& f : failures) report_.fail(f, false);
        if (empty) report_.fail({{}, "no images"}, false);
    }

private:
    const Options& options_;
    Report& report_;
};

}  // namespace

int run_list(const Plugin& plugin, const Options& options) {
    Report report(options);
    Lister lister(options, &report);
    for_each_input(plugin, options, &report, [&](const std::string& name) {
        Bytes bytes;
        if (read_or_report(name, &bytes, &report)) lister.list(name, bytes);
    });
    report.summary();
    return report.status();
}

}  // namespace tamb
