#include <algorithm>
#include <cstdio>

#include "plugin/codes.h"
#include "tools/tamb/cli/each_input.h"
#include "tools/tamb/telling/failure_words.h"
#include "tools/tamb/commands/commands.h"
#include "tools/tamb/reading/contents.h"
#include "tools/tamb/cli/interrupt.h"
#include "tools/tamb/telling/json.h"
#include "tools/tamb/telling/report.h"
#include "tools/tamb/reading/text_1252.h"
#include "tools/tamb/reading/verdict.h"

namespace tamb {
namespace {

const char* format_name(formats::Format f) {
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
std::string image_text(const formats::ImageDescription& e, uint32_t palette) {
    std::string text = std::to_string(e.width) + "x" + std::to_string(e.rows) + ", " +
                       count_of(e.bitsPerPixel, "bit", "bits") + ", " + (e.png ? "png" : "bmp") + ", " +
                       count_of(e.bytes, "byte", "bytes");
    if (palette != 0) text += ", " + count_of(palette, "colour", "colours");
    if (e.cursor) text += ", hotspot " + std::to_string(e.hotspotX) + "," + std::to_string(e.hotspotY);
    return text;
}

Json image_json(const formats::ImageDescription& e, uint32_t index, uint32_t palette) {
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
    j["paletteSize"] = palette;
    if (e.cursor) j["hotspot"] = Json{{"x", e.hotspotX}, {"y", e.hotspotY}};
    return j;
}

// The directory entry's own fields, and which of them the image's header
// contradicts (a 0 in the entry's size means 256; its colour count and
// depth of 0 say nothing).
struct EntryFields {
    std::string text;
    std::vector<std::string> differs;
    Json json;
};
EntryFields entry_fields(const formats::ImageDescription& e, uint32_t palette) {
    EntryFields f;
    f.text = "entry " + std::to_string(e.entryWidth) + "x" + std::to_string(e.entryHeight) + ", " +
             count_of(e.entryColours, "colour", "colours") + ", ";
    f.json = Json{{"width", e.entryWidth}, {"height", e.entryHeight}, {"colours", e.entryColours},
                  {"bytes", e.bytes}, {"offset", e.offset}};
    if (e.cursor) {
        f.text += "hotspot " + std::to_string(e.hotspotX) + "," + std::to_string(e.hotspotY);
    } else {
        f.text += count_of(e.planes, "plane", "planes") + ", " + count_of(e.bitCount, "bit", "bits");
        f.json["planes"] = e.planes;
        f.json["bitCount"] = e.bitCount;
    }
    f.text += ", " + count_of(e.bytes, "byte", "bytes") + " at " + std::to_string(e.offset);
    if (!e.header.ok()) return f;
    if (e.entryWidth != uint32_t(e.width)) f.differs.push_back("width");
    if (e.entryHeight != uint32_t(e.rows)) f.differs.push_back("height");
    if (!e.cursor && e.bitCount != 0 && e.bitCount != e.bitsPerPixel) f.differs.push_back("bits");
    if (e.entryColours != 0 && e.entryColours != palette) f.differs.push_back("colours");
    if (!f.differs.empty()) {
        f.text += " (the header differs: ";
        for (size_t i = 0; i < f.differs.size(); ++i) f.text += (i ? ", " : "") + f.differs[i];
        f.text += ")";
    }
    f.json["differs"] = f.differs;
    return f;
}

// The colours of an image's palette: a bitmap's colour table, or a PNG
// stream's PLTE (0 when it has none), as the description found them.
uint32_t palette_size(const formats::ImageDescription& e) {
    if (!e.header.ok()) return 0;
    return e.png ? e.pngPaletteSize : e.paletteSize;
}

// What list tells of one file: its lines, its JSON object, and the
// failures of entries and frames whose headers cannot be read.
struct Listing {
    std::vector<std::string> lines;
    Json json;
    std::vector<Failure> failures;
};

class Lister {
public:
    Lister(const Plugin& plugin, const Options& options, Report* report)
        : plugin_(plugin), options_(options), report_(*report) {}

    void list(const std::string& name, const Bytes& bytes) {
        formats::Description d;
        const formats::Result whole = describe_bytes(bytes, &d);
        if (!whole.ok()) {
            report_.fail(*verdict(plugin_, bytes, d, whole));
            return;
        }
        Listing out;
        out.json["file"] = name;
        out.json["format"] = format_name(d.format);
        if (d.format == formats::Format::ANIMATED_CURSOR)
            list_animation(d, &out);
        else
            list_directory(d, &out);
        // The verdict every command gives, when no image can come from it.
        print(name, out, verdict(plugin_, bytes, d, whole));
    }

private:
    // One entry: its line (or its failure), its JSON, and with -v the
    // directory's own fields. `where` is "image I" or "frame F: image I".
    void list_entry(const formats::ImageDescription& e, int32_t frame, uint32_t index, const std::string& where,
                    Listing* out, Json* images) const {
        const uint32_t palette = palette_size(e);
        if (!e.header.ok()) {
            formats::Result bad = e.header;
            bad.frame = frame;
            bad.image = static_cast<int32_t>(index);
            out->failures.push_back(failure_for(bad));
        } else {
            out->lines.push_back(where + ": " + image_text(e, palette));
        }
        images->push_back(image_json(e, index, palette));
        if (options_.verbose) {
            const EntryFields fields = entry_fields(e, palette);
            out->lines.push_back(where + ": " + fields.text);
            images->back()["entry"] = fields.json;
        }
    }

    void list_directory(const formats::Description& d, Listing* out) const {
        const bool cursor = d.format == formats::Format::CURSOR;
        out->lines.push_back(std::string(cursor ? "CUR, " : "ICO, ") + count_of(d.images.count, "image", "images"));
        Json images = Json::array();
        for (uint32_t i = 0; i < d.images.count; ++i)
            list_entry(d.images.data[i], -1, i, "image " + std::to_string(i), out, &images);
        out->json["images"] = images;
    }

    void list_animation(const formats::Description& d, Listing* out) const {
        // A file cut short holds fewer frames than its header declares, which
        // is the count the exports (and so info) give: both are told.
        const bool cut = d.hasHeader && !d.sequenced && d.header.frames > d.frames.count;
        out->lines.push_back("ANI, " + count_of(d.frames.count, "frame", "frames") + " (" +
                             count_of(d.frameImages.count, "image", "images") + "), " +
                             count_of(d.steps.count, "step", "steps") +
                             (cut ? " (the header declares " + count_of(d.header.frames, "frame", "frames") + ")" : ""));
        Json frames = Json::array();
        for (uint32_t i = 0; i < d.frames.count; ++i) {
            const formats::FrameDescription& f = d.frames.data[i];
            if (!f.icon.ok()) {
                formats::Result bad = f.icon;
                bad.frame = static_cast<int32_t>(i);
                out->failures.push_back(failure_for(bad));
                frames.push_back(Json{{"index", i}, {"error", out->failures.back().words}});
                continue;
            }
            // Every image of the frame's directory, under its frame.
            Json images = Json::array();
            for (uint32_t k = 0; k < f.imageCount; ++k)
                list_entry(d.frameImages.data[f.firstImage + k], static_cast<int32_t>(i), k,
                           "frame " + std::to_string(i) + ": image " + std::to_string(k), out, &images);
            frames.push_back(Json{{"index", i}, {"images", images}});
        }
        Json steps = Json::array();
        for (uint32_t s = 0; s < d.steps.count; ++s) {
            const formats::StepDescription& st = d.steps.data[s];
            out->lines.push_back("step " + std::to_string(s) + ": frame " + std::to_string(st.frame) + ", " +
                                 std::to_string(st.delayMs) + " ms");
            steps.push_back(Json{{"frame", st.frame}, {"delayMs", st.delayMs}});
        }
        out->json["frames"] = frames;
        out->json["steps"] = steps;
        // The format's code page, whatever the bytes would be as UTF-8.
        const std::string title = utf8_from_1252(text_of(d.title)), author = utf8_from_1252(text_of(d.author));
        if (!title.empty()) {
            out->lines.push_back("title: " + printable(title));
            out->json["title"] = title;
        }
        if (!author.empty()) {
            out->lines.push_back("author: " + printable(author));
            out->json["author"] = author;
        }
    }

    void print(const std::string& name, const Listing& out, const std::optional<Failure>& no) const {
        if (options_.json) {
            // Quiet: only the objects of files with something wrong.
            if (!options_.quiet || !out.failures.empty() || no) print_json(out.json);
        } else if (!options_.quiet) {
            for (const std::string& line : out.lines) std::printf("%s: %s\n", name.c_str(), line.c_str());
        }
        // One line per image: the file's verdict, when it names an image,
        // is that image's one answer.
        for (const Failure& f : out.failures)
            if (!no || no->image != f.image || no->frame != f.frame) report_.fail(f, false);
        if (no) report_.fail(*no, false);
    }

    const Plugin& plugin_;
    const Options& options_;
    Report& report_;
};

}  // namespace

int run_list(const Plugin& plugin, const Options& options) {
    Report report(options);
    Lister lister(plugin, options, &report);
    for_each_input(plugin, options, &report, [&](const std::string& name) {
        Bytes bytes;
        if (read_or_report(name, &bytes, &report)) lister.list(name, bytes);
    });
    report.summary();
    return report.status();
}

}  // namespace tamb
