#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <system_error>
#include <unistd.h>

#include "tools/tamb/cli/each_input.h"
#include "tools/tamb/telling/failure_words.h"
#include "tools/tamb/writing/atomic_file.h"
#include "tools/tamb/commands/commands.h"
#include "plugin/progress.h"
#include "tools/tamb/reading/contents.h"
#include "tools/tamb/cli/interrupt.h"
#include "tools/tamb/telling/json.h"
#include "plugin/codes.h"
#include "tools/tamb/reading/png_file.h"
#include "tools/tamb/writing/png_writer.h"
#include "tools/tamb/writing/raw_image.h"
#include "tools/tamb/cli/progress_bar.h"
#include "tools/tamb/telling/report.h"
#include "tools/tamb/writing/webp_writer.h"
#include "tools/tamb/reading/chosen_images.h"
#include "tools/tamb/reading/verdict.h"

namespace tamb {
namespace {

bool make_folder(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec) return true;
    *error = cannot("make the folder", ec.message());
    return false;
}

// The names of one run's outputs: each input gets a name no earlier input
// of the run has, so that no output replaces another of the same run.
class OutputNames {
public:
    std::string claim(const std::string& name) {
        std::string unique = name;
        for (unsigned n = 2; !used_.insert(unique).second; ++n) unique = name + "~" + std::to_string(n);
        return unique;
    }

private:
    std::set<std::string> used_;
};

// One image of the file: an icon's or cursor's entry (frame -1), or an
// entry of an animated cursor's frame, as `tamb list` numbers them.
struct Wanted {
    int32_t frame;
    uint32_t image;
    const formats::ImageDescription* entry;
};

// NAME-I for an entry of an icon or cursor, NAME-frameF-imageI for an
// entry of an animated cursor's frame.
std::string picture_name(const std::string& base, const Wanted& w) {
    if (w.frame < 0) return base + "-" + std::to_string(w.image);
    return base + "-frame" + std::to_string(w.frame) + "-image" + std::to_string(w.image);
}

struct Decoded;

class Extractor {
public:
    Extractor(const Plugin& plugin, const Options& options, Report* report)
        : plugin_(plugin), options_(options), report_(*report) {}

    void extract(const std::string& name);

private:
    bool wanted(const formats::ImageDescription& e) const;
    void extract_png_file(const std::string& name, const Bytes& bytes);
    void write_raw_file(const std::string& name, const std::string& base, const Bytes& bytes,
                        const formats::Description& d, const Wanted& w);
    void tell_written(const std::string& name, const Wanted& w, uint32_t width, uint32_t height,
                      const char* key, const std::string& path);
    std::vector<Wanted> choose(const formats::Description& d, uint32_t* total) const;
    bool tell_broken_frames(const formats::Description& d);
    void decode_for_size(const Bytes& bytes, const formats::Description& d, formats::Budget* budget,
                         std::vector<Wanted>* chosen, Decoded* out) const;
    void decode_chosen_images(const std::string& name, const Bytes& bytes, const formats::Description& d,
                              formats::Budget* budget, const std::vector<Wanted>& chosen, Decoded* out) const;
    void write_outputs(const std::string& name, const formats::Description& d, const std::vector<Wanted>& chosen,
                       Decoded& decoded);
    void write_png_file(const std::string& name, const std::string& base, const Wanted& w, const Picture& p);
    void write_animation(const std::string& name, const std::string& base, const formats::Description& d,
                         const std::vector<const Picture*>& frames);
    std::string output_path(const std::string& file) const {
        return (std::filesystem::path(options_.outputDir) / file).string();
    }
    bool save(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& write, std::string* error);

    const Plugin& plugin_;
    const Options& options_;
    Report& report_;
    OutputNames names_;
    bool folderMade_ = false;
};

// Writes one output; false with the reason, or with none when the output
// folder's fault has been told and the run stopped. The folder is made for
// the first output, so a run that writes nothing leaves nothing behind.
bool Extractor::save(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& write,
                     std::string* error) {
    error->clear();
    if (report_.stopped()) return false;
    if (!folderMade_ && !make_folder(options_.outputDir, error)) {
        report_.stop(options_.outputDir, *error);
        error->clear();
        return false;
    }
    folderMade_ = true;
    WriteFault fault;
    if (write_atomically(path, write, error, &fault)) return true;
    if (fault.folder) {
        // Read only, full, not ours: no later output there fares better.
        report_.stop(options_.outputDir, cannot("write", *error));
        error->clear();
    }
    return false;
}

// The filters judge an image as its header says it is stored.
bool Extractor::wanted(const formats::ImageDescription& e) const {
    if (!options_.indexes.empty() &&
        std::find(options_.indexes.begin(), options_.indexes.end(), e.index) == options_.indexes.end())
        return false;
    if (options_.width && (!e.header.ok() || uint32_t(e.width) != *options_.width)) return false;
    if (options_.height && (!e.header.ok() || uint32_t(e.rows) != *options_.height)) return false;
    if (options_.bitDepth && (!e.header.ok() || e.bitsPerPixel != *options_.bitDepth)) return false;
    if (options_.kinds != 0 && (options_.kinds & (e.cursor ? kCursorImages : kIconImages)) == 0) return false;
    return true;
}

// The pictures one input gives: every image decoded (each with its
// result), where each wanted image and each frame of the animation finds
// its own.
struct Decoded {
    std::vector<ChosenImage> images;
    std::map<std::pair<int32_t, uint32_t>, size_t> slot;  // (frame, image) -> place in images
    std::vector<size_t> frames;                           // per frame of an animation, its picture
    bool playable = false;                                // every frame has one
};

// Every image of the file (of every frame of an animated cursor) that the
// filters keep; with --size, each directory's first choice for the size
// (what --raw writes; a decode goes on to the next best when it fails).
std::vector<Wanted> Extractor::choose(const formats::Description& d, uint32_t* total) const {
    std::vector<Wanted> chosen;
    formats::Choice ask;
    ask.size = options_.size ? *options_.size : 0;
    const bool animated = d.format == formats::Format::ANIMATED_CURSOR;
    const uint32_t directories = animated ? d.frames.count : 1;
    for (uint32_t k = 0; k < directories; ++k) {
        const int32_t frame = animated ? static_cast<int32_t>(k) : -1;
        uint32_t count = 0;
        const formats::ImageDescription* images = formats::images_of(d, frame, &count);
        *total += count;
        const uint32_t first = options_.size ? formats::choose(d, frame, ask) : count;
        for (uint32_t i = 0; i < count; ++i) {
            if (options_.size && i != first) continue;
            if (wanted(images[i])) chosen.push_back({frame, i, &images[i]});
        }
    }
    return chosen;
}

// A frame whose icon cannot be read whole is no part of the animation; when
// it offers no image at all its own failure is told (else its images'
// failures tell it), and the other frames still give theirs. Whether every
// frame is whole.
bool Extractor::tell_broken_frames(const formats::Description& d) {
    bool whole = true;
    for (uint32_t f = 0; d.format == formats::Format::ANIMATED_CURSOR && f < d.frames.count; ++f) {
        if (d.frames.data[f].icon.ok()) continue;
        whole = false;
        if (d.frames.data[f].imageCount != 0) continue;
        formats::Result why = d.frames.data[f].icon;
        why.frame = static_cast<int32_t>(f);
        report_.fail(failure_for(why));
    }
    return whole;
}

// With --size: each directory's best image for the size, with the
// library's fallbacks; the filters keep what decoded (or, when nothing
// did, what was tried first). Each frame's is what the animation shows.
void Extractor::decode_for_size(const Bytes& bytes, const formats::Description& d, formats::Budget* budget,
                                std::vector<Wanted>* chosen, Decoded* out) const {
    chosen->clear();
    const bool animated = d.format == formats::Format::ANIMATED_CURSOR;
    const uint32_t directories = animated ? d.frames.count : 1;
    formats::Choice ask;
    ask.size = *options_.size;
    for (uint32_t k = 0; k < directories && !interrupted(); ++k) {
        const int32_t frame = animated ? static_cast<int32_t>(k) : -1;
        uint32_t count = 0;
        const formats::ImageDescription* entries = formats::images_of(d, frame, &count);
        ChosenImage c;
        c.choice.frame = frame;
        const formats::Best best = decode_best_picture(bytes, d, frame, ask.size, budget, &c.picture);
        const uint32_t place = best.result.ok() ? best.entry - (animated ? d.frames.data[k].firstImage : 0)
                                                : formats::choose(d, frame, ask, budget->limits());
        c.choice.image = place < count ? entries[place].index : 0;
        c.choice.result = best.result;
        out->slot.emplace(std::make_pair(frame, c.choice.image), out->images.size());
        if (animated) out->frames.push_back(out->images.size());
        if (place < count && wanted(entries[place])) chosen->push_back({frame, c.choice.image, &entries[place]});
        out->images.push_back(std::move(c));
    }
}

// Without --size: every wanted image on its own; then each frame's best
// image, taken from those when it is what the library tries first, else
// decoded with the library's fallbacks.
void Extractor::decode_chosen_images(const std::string& name, const Bytes& bytes, const formats::Description& d,
                                     formats::Budget* budget, const std::vector<Wanted>& chosen,
                                     Decoded* out) const {
    for (const Wanted& w : chosen) {
        if (!out->slot.emplace(std::make_pair(w.frame, w.image), out->images.size()).second) continue;
        ChosenImage c;
        c.choice.frame = w.frame;
        c.choice.image = w.image;
        out->images.push_back(c);
    }
    {
        ProgressBar bar(name);
        decode_images(bytes, &out->images, budget, [&](uint32_t count, int32_t current) {
            ProgressDesc progress(0);
            progress.total = count;
            progress.current = current;
            bar.show(progress);
        });
    }
    if (d.format != formats::Format::ANIMATED_CURSOR || chosen.empty()) return;
    for (uint32_t f = 0; f < d.frames.count && !interrupted(); ++f) {
        const int32_t frame = static_cast<int32_t>(f);
        uint32_t count = 0;
        const formats::ImageDescription* entries = formats::images_of(d, frame, &count);
        const uint32_t first = formats::choose(d, frame, formats::Choice(), budget->limits());
        if (first < count) {
            const auto found = out->slot.find({frame, entries[first].index});
            if (found != out->slot.end() && out->images[found->second].choice.result.ok()) {
                out->frames.push_back(found->second);
                continue;
            }
        }
        ChosenImage c;
        c.choice.frame = frame;
        const formats::Best best = decode_best_picture(bytes, d, frame, 0, budget, &c.picture);
        c.choice.image = best.result.ok() ? best.image : (first < count ? entries[first].index : 0);
        c.choice.result = best.result;
        out->frames.push_back(out->images.size());
        out->images.push_back(std::move(c));
    }
}

// Every image on its own: the good ones are written, each broken one is a
// failure line of its own (once, also when the animation needs it); then
// the animation, when every frame has its picture.
void Extractor::write_outputs(const std::string& name, const formats::Description& d,
                              const std::vector<Wanted>& chosen, Decoded& decoded) {
    const std::string base = names_.claim(output_name(name));
    std::vector<ChosenImage>& images = decoded.images;
    std::vector<bool> told(images.size(), false);
    auto tell = [&](size_t i) {
        if (told[i]) return;
        told[i] = true;
        formats::Result why = images[i].choice.result;
        why.frame = images[i].choice.frame;
        why.image = static_cast<int32_t>(images[i].choice.image);
        report_.fail(failure_for(why, why.reason == formats::Reason::NO_PIXEL_MEMORY ? OMEM : code_for(why.reason)));
    };
    for (const Wanted& w : chosen) {
        if (interrupted()) return;
        const size_t i = decoded.slot[{w.frame, w.image}];
        if (images[i].choice.result.ok())
            write_png_file(name, base, w, images[i].picture);
        else
            tell(i);
    }
    if (!decoded.playable || interrupted()) return;
    std::vector<const Picture*> frames;
    bool playable = true;
    for (size_t i : decoded.frames) {
        if (!images[i].choice.result.ok()) {
            playable = false;
            tell(i);
        }
        frames.push_back(&images[i].picture);
    }
    if (playable) write_animation(name, base, d, frames);
}

void Extractor::extract(const std::string& name) {
    Bytes bytes;
    if (!read_or_report(name, &bytes, &report_)) return;
    if (is_png_file(bytes)) {
        extract_png_file(name, bytes);
        return;
    }
    formats::Description d;
    const formats::Result described = describe_bytes(bytes, &d);
    if (const std::optional<Failure> no = verdict(plugin_, bytes, d, described)) {
        report_.fail(*no);
        return;
    }
    const bool framesWhole = tell_broken_frames(d);
    uint32_t total = 0;
    std::vector<Wanted> chosen = choose(d, &total);
    auto none_matches = [&] {
        if (chosen.empty() && !options_.quiet && !options_.json)
            std::printf("%s: none of the %u images matches the filters\n", name.c_str(), total);
    };
    if (options_.raw) {
        const std::string base = names_.claim(output_name(name));
        for (const Wanted& w : chosen) write_raw_file(name, base, bytes, d, w);
        none_matches();
        return;
    }
    // One budget for the input, whatever it is decoded for.
    formats::Budget budget;
    Decoded decoded;
    if (options_.size)
        decode_for_size(bytes, d, &budget, &chosen, &decoded);
    else
        decode_chosen_images(name, bytes, d, &budget, chosen, &decoded);
    decoded.playable = d.format == formats::Format::ANIMATED_CURSOR && framesWhole && !chosen.empty() &&
                       decoded.frames.size() == d.frames.count;
    if (interrupted()) {
        report_.fail({USRA, code_words(USRA, kind_of(bytes.data(), bytes.size()))});
        return;
    }
    write_outputs(name, d, chosen, decoded);
    none_matches();
}

// A PNG file under an icon's name: its one image, as image 0.
void Extractor::extract_png_file(const std::string& name, const Bytes& bytes) {
    PngFacts facts;
    std::string error;
    if (!png_facts(bytes, &facts, &error)) {
        report_.fail({BADI, error});
        return;
    }
    formats::ImageDescription e;
    e.png = true;
    e.width = static_cast<int32_t>(facts.width);
    e.rows = static_cast<int32_t>(facts.height);
    e.bitsPerPixel = facts.bitsPerPixel;
    const std::string base = names_.claim(output_name(name));
    if (!wanted(e)) {
        if (!options_.quiet && !options_.json) std::printf("%s: none of the 1 images matches the filters\n", name.c_str());
        return;
    }
    Picture picture;
    formats::Budget budget;
    if (!decode_png_file(bytes, &budget, &picture, &error)) {
        report_.fail({BADI, error});
        return;
    }
    write_png_file(name, base, {-1, 0, &e}, picture);
}

void Extractor::write_png_file(const std::string& name, const std::string& base, const Wanted& w,
                               const Picture& p) {
    const std::string path = output_path(picture_name(base, w) + ".png");
    std::string error;
    auto png = [&](std::FILE* f, std::string* e) { return write_png(f, p.bgra.data(), p.width, p.height, e); };
    if (!save(path, png, &error)) {
        if (!error.empty()) report_.fail_output(path, cannot("write", error));
        return;
    }
    tell_written(name, w, p.width, p.height, "png", path);
}

void Extractor::tell_written(const std::string& name, const Wanted& w, uint32_t width, uint32_t height,
                             const char* key, const std::string& path) {
    report_.wrote_file();
    if (options_.quiet) return;
    if (options_.json) {
        Json j;
        j["file"] = name;
        if (w.frame >= 0) j["frame"] = w.frame;
        j["index"] = w.image;
        j["width"] = width;
        j["height"] = height;
        j["bitsPerPixel"] = w.entry->bitsPerPixel;
        j[key] = path;
        print_json(j);
    } else if (w.frame < 0) {
        std::printf("%s: %u: %ux%u -> %s\n", name.c_str(), w.image, width, height, path.c_str());
    } else {
        std::printf("%s: frame %d image %u: %ux%u -> %s\n", name.c_str(), w.frame, w.image, width, height,
                    path.c_str());
    }
}

// The stored bytes, with no decoding: nothing checks the pixels.
void Extractor::write_raw_file(const std::string& name, const std::string& base, const Bytes& bytes,
                               const formats::Description& d, const Wanted& w) {
    const uint64_t start = w.frame >= 0 ? d.frames.data[w.frame].offset : 0;
    Bytes file;
    std::string extension, error;
    if (!raw_image_file(bytes, start, *w.entry, &file, &extension, &error)) {
        Failure f(BADI, error);
        if (w.frame >= 0) f.frame = static_cast<uint32_t>(w.frame);
        f.image = w.image;
        report_.fail(f);
        return;
    }
    const std::string path = output_path(picture_name(base, w) + "." + extension);
    auto write = [&](std::FILE* f, std::string* e) {
        if (std::fwrite(file.data(), 1, file.size(), f) == file.size()) return true;
        *e = "short write";
        return false;
    };
    if (!save(path, write, &error)) {
        if (!error.empty()) report_.fail_output(path, cannot("write", error));
        return;
    }
    tell_written(name, w, uint32_t(w.entry->width), uint32_t(w.entry->rows), "raw", path);
}

// The steps in order, each showing its frame's picture for its delay.
void Extractor::write_animation(const std::string& name, const std::string& base, const formats::Description& d,
                                const std::vector<const Picture*>& pictures) {
    std::vector<Frame> frames;
    for (uint32_t s = 0; s < d.steps.count; ++s) {
        const formats::StepDescription& step = d.steps.data[s];
        const Picture* p = pictures[step.frame < pictures.size() ? step.frame : 0];
        Frame f;
        f.bgra = p->bgra.data();
        f.width = p->width;
        f.height = p->height;
        f.delay = step.delayMs;
        frames.push_back(f);
    }
    if (frames.empty()) return;
    const std::string path = output_path(base + ".webp");
    WebpFile webp;
    std::string error;
    bool ok = encode_webp(frames, interrupted, &webp, &error) &&
              save(
                  path,
                  [&](std::FILE* f, std::string* e) {
                      if (std::fwrite(webp.bytes.data(), 1, webp.bytes.size(), f) == webp.bytes.size()) return true;
                      *e = "short write";
                      return false;
                  },
                  &error);
    if (!ok) {
        if (!interrupted() && !error.empty()) report_.fail_output(path, cannot("write", error));
        return;
    }
    report_.wrote_file();
    int64_t total = 0;
    for (int32_t d : webp.durations) total += d;
    if (options_.quiet) return;
    if (options_.json) {
        Json j;
        j["file"] = name;
        j["webp"] = path;
        j["width"] = webp.width;
        j["height"] = webp.height;
        Json list = Json::array();
        for (int32_t d : webp.durations) list.push_back(Json{{"delayMs", d}});
        j["frames"] = list;
        print_json(j);
    } else {
        std::printf("%s: %zu steps, %lld ms -> %s\n", name.c_str(), webp.durations.size(),
                    static_cast<long long>(total), path.c_str());
    }
}

}  // namespace

int run_extract(const Plugin& plugin, const Options& options) {
    Report report(options);
    std::string error;
    // Without -o, into the current folder, as icotool writes.
    Options o = options;
    if (o.outputDir.empty()) o.outputDir = ".";
    Extractor extractor(plugin, o, &report);
    for_each_input(plugin, o, &report, [&](const std::string& name) { extractor.extract(name); });
    std::error_code ec;
    if (std::filesystem::is_directory(o.outputDir, ec) && !sync_outputs(o.outputDir, &error))
        report.fail_outside(o.outputDir, cannot("sync", error));
    report.summary();
    return report.status();
}

}  // namespace tamb
