#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <system_error>
#include <unistd.h>

#include "tools/tamb/each_input.h"
#include "tools/tamb/answers.h"
#include "tools/tamb/atomic_file.h"
#include "tools/tamb/commands.h"
#include "plugin/progress.h"
#include "tools/tamb/contents.h"
#include "tools/tamb/interrupt.h"
#include "tools/tamb/json.h"
#include "plugin/codes.h"
#include "plugin/load_request.h"
#include "tools/tamb/png_writer.h"
#include "tools/tamb/progress_bar.h"
#include "tools/tamb/report.h"
#include "tools/tamb/webp_writer.h"

namespace tamb {
namespace {

// Lets the tests press Ctrl-C at a known frame of a load: the signal goes
// through the real handler, at a point no timing can miss.
int32_t interrupt_slot_for_tests() {
    const char* slot = std::getenv("TAMB_TEST_INTERRUPT_AT_SLOT");
    return slot != nullptr ? std::atoi(slot) : 0;
}

bool make_folder(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec) return true;
    *error = "cannot create the folder: " + ec.message();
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

const uint8_t* page_bytes(const glib::IDEPage* page) { return reinterpret_cast<const uint8_t*>(page->pixels); }

// One image chosen for writing: the page and its index in the file (the
// entry of an icon, the step of an animated cursor).
struct Chosen {
    uint32_t index;
    const glib::IDEPage* page;
};

class Extractor {
public:
    Extractor(const Plugin& plugin, const Options& options, Report* report)
        : plugin_(plugin), options_(options), report_(*report), interruptAt_(interrupt_slot_for_tests()) {}

    void extract(const std::string& name);

private:
    uint32_t load(host::Host& h, const std::string& name, const Bytes& bytes, glib::ImageLoad* request);
    std::vector<Chosen> choose(const host::Host& h, const formats::Description& d, bool animated, bool complete) const;
    bool wanted(uint32_t index, const glib::IDEPage* page, const formats::ImageDescription* image) const;
    Failure explain(uint32_t code, Kind kind, const Bytes& bytes, uint32_t pages, const formats::Description& d,
                    const formats::Result& described, bool animated) const;
    void write_png_file(const std::string& name, const std::string& base, const Chosen& c, bool animated);
    void write_animation(const std::string& name, const std::string& base, const std::vector<Chosen>& chosen);
    std::string output_path(const std::string& file) const {
        return (std::filesystem::path(options_.outputDir) / file).string();
    }

    const Plugin& plugin_;
    const Options& options_;
    Report& report_;
    int32_t interruptAt_;
    OutputNames names_;
    size_t written_ = 0;  // of the current file
};

uint32_t Extractor::load(host::Host& h, const std::string& name, const Bytes& bytes, glib::ImageLoad* request) {
    ProgressBar bar(name);
    h.onProgress = [&](const ProgressDesc& progress) {
        if (interruptAt_ != 0 && progress.current == interruptAt_) std::raise(SIGINT);
        bar.show(progress);
        return !interrupted();
    };
    uint32_t result = h.load(bytes, request);
    h.onProgress = nullptr;  // it refers to the bar
    return result;
}

// image: the page's entry as described (its frame's first image for an
// animated cursor); null when the description does not reach it.
bool Extractor::wanted(uint32_t index, const glib::IDEPage* page, const formats::ImageDescription* image) const {
    if (!options_.indexes.empty() &&
        std::find(options_.indexes.begin(), options_.indexes.end(), index) == options_.indexes.end())
        return false;
    if (options_.width && page->width != *options_.width) return false;
    if (options_.height && page->height != *options_.height) return false;
    if (options_.bitDepth && (image == nullptr || !image->header.ok() || image->bitsPerPixel != *options_.bitDepth))
        return false;
    return true;
}

// Which entry (or step) each page is. complete: the load succeeded, so an
// animated cursor's pages are its steps; otherwise they are the frames
// decoded before the failure, in file order.
std::vector<Chosen> Extractor::choose(const host::Host& h, const formats::Description& d, bool animated,
                                      bool complete) const {
    std::vector<Chosen> chosen;
    uint32_t first = 0;
    if (options_.size && !animated && h.page_count() == 1) {
        // The one image the library chose: the first entry of its size,
        // since it takes the first of the nearest.
        for (uint32_t i = 0; i < d.images.count; ++i) {
            const formats::ImageDescription& e = d.images.data[i];
            if (e.header.ok() && uint32_t(e.width) == h.page(0)->width && uint32_t(e.rows) == h.page(0)->height) {
                first = i;
                break;
            }
        }
    }
    for (uint32_t i = 0; i < h.page_count(); ++i) {
        const glib::IDEPage* page = h.page(i);
        if (page == nullptr || page->pixels == nullptr) continue;
        const uint32_t index = first + i;
        const formats::ImageDescription* image = nullptr;
        if (!animated) {
            if (index < d.images.count) image = &d.images.data[index];
        } else {
            const uint32_t frame = complete ? (i < d.steps.count ? d.steps.data[i].frame : d.frames.count) : i;
            if (frame < d.frames.count && d.frames.data[frame].icon.ok()) image = &d.frames.data[frame].image;
        }
        if (wanted(index, page, image)) chosen.push_back({index, page});
    }
    return chosen;
}

// Why a load failed: the reason the format readers give when they decode
// the same bytes in-process; failing that (they would not fail, as with a
// refusal of the host's own), what the description tells: the whole file's
// reason, or the first entry (frame) the loader did not finish. The code
// stays the library's.
Failure Extractor::explain(uint32_t code, Kind kind, const Bytes& bytes, uint32_t pages,
                           const formats::Description& d, const formats::Result& described, bool animated) const {
    const formats::Result decoded = why_decoding_fails(bytes, options_.size ? *options_.size : 0);
    if (!decoded.ok()) return failure_for(decoded, code);
    if (!described.ok()) return failure_for(described, code);
    // The loader stops at the first entry or frame that fails, after the
    // ones it decoded; with --size it decoded one entry, not known here.
    if (animated && pages < d.frames.count) {
        const formats::FrameDescription& f = d.frames.data[pages];
        formats::Result bad = !f.icon.ok() ? f.icon : f.image.header;
        bad.frame = static_cast<int32_t>(pages);
        if (!bad.ok()) return failure_for(bad, code);
        Failure out(code, code_words(code, f.type == 2 ? Kind::Cursor : Kind::Icon));
        out.frame = pages;
        return out;
    }
    if (!animated && !options_.size && pages < d.images.count) {
        formats::Result bad = d.images.data[pages].header;
        bad.image = static_cast<int32_t>(pages);
        if (!bad.ok()) return failure_for(bad, code);
        Failure out(code, code_words(code, kind));
        out.image = pages;
        return out;
    }
    return Failure(code, code_words(code, kind));
}

void Extractor::extract(const std::string& name) {
    Bytes bytes;
    if (!read_or_report(name, &bytes, &report_)) return;
    const bool animated = plugin_.is_animated(bytes);
    const Kind kind = kind_of(bytes.data(), bytes.size());
    formats::Description d;
    const formats::Result described = describe_bytes(bytes, &d);

    host::Host h(plugin_.exports());
    glib::ANILoad sized;
    if (options_.size) sized.preferredSize = *options_.size;
    // Loaded from memory: the file is read once, here. An empty file has no
    // memory block to hand over, so the library opens that one itself.
    const uint32_t result = bytes.empty() ? h.load_file(name, options_.size ? &sized : nullptr)
                                          : load(h, name, bytes, options_.size ? &sized : nullptr);
    if (result == USRA || interrupted()) {
        report_.fail({USRA, code_words(USRA, kind)});
        return;
    }

    // Pages in the list were decoded whole, even when a later one failed.
    written_ = 0;
    const std::vector<Chosen> chosen = choose(h, d, animated, result == RCOK);
    const std::string base = names_.claim(output_name(name));
    for (const Chosen& c : chosen) {
        if (interrupted()) return;
        write_png_file(name, base, c, animated);
    }
    if (result == RCOK && animated && !chosen.empty() && !interrupted()) write_animation(name, base, chosen);

    if (result != RCOK) {
        report_.fail(explain(result, kind, bytes, h.page_count(), d, described, animated));
    } else if (h.page_count() == 0) {
        report_.fail({{}, "no images"});
    } else if (chosen.empty() && !options_.quiet && !options_.json) {
        std::printf("%s: none of the %u images matches the filters\n", name.c_str(), h.page_count());
    }
}

void Extractor::write_png_file(const std::string& name, const std::string& base, const Chosen& c, bool animated) {
    const glib::IDEPage* page = c.page;
    const std::string path = output_path(base + "-" + std::to_string(c.index) + ".png");
    std::string error;
    auto png = [&](std::FILE* f, std::string* e) {
        return write_png(f, page_bytes(page), page->width, page->height, e);
    };
    if (!write_atomically(path, png, &error)) {
        report_.fail({{}, "cannot write " + path + ": " + error});
        return;
    }
    report_.wrote_file();
    ++written_;
    if (options_.quiet) return;
    if (options_.json) {
        Json j;
        j["file"] = name;
        j["index"] = c.index;
        j["width"] = page->width;
        j["height"] = page->height;
        if (animated) j["delayMs"] = page->delay;
        j["png"] = path;
        print_json(j);
    } else {
        std::printf("%s: %u: %ux%u -> %s\n", name.c_str(), c.index, page->width, page->height, path.c_str());
    }
}

void Extractor::write_animation(const std::string& name, const std::string& base, const std::vector<Chosen>& chosen) {
    std::vector<Frame> frames;
    for (const Chosen& c : chosen) {
        Frame f;
        f.bgra = page_bytes(c.page);
        f.width = c.page->width;
        f.height = c.page->height;
        f.delay = c.page->delay;
        frames.push_back(f);
    }
    const std::string path = output_path(base + ".webp");
    WebpFile webp;
    std::string error;
    bool ok = encode_webp(frames, interrupted, &webp, &error) &&
              write_atomically(
                  path,
                  [&](std::FILE* f, std::string* e) {
                      if (std::fwrite(webp.bytes.data(), 1, webp.bytes.size(), f) == webp.bytes.size()) return true;
                      *e = "short write";
                      return false;
                  },
                  &error);
    if (!ok) {
        if (!interrupted()) report_.fail({{}, "cannot write " + path + ": " + error});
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
        std::printf("%s: %zu frames, %lld ms -> %s\n", name.c_str(), webp.durations.size(),
                    static_cast<long long>(total), path.c_str());
    }
}

// One flush of the file system that holds the folder, for every output of
// the run at once: much cheaper than one fsync per file.
bool sync_folder(const std::string& dir, std::string* error) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        *error = std::error_code(errno, std::generic_category()).message();
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

int run_extract(const Plugin& plugin, const Options& options) {
    Report report(options);
    std::string error;
    if (!make_folder(options.outputDir, &error)) {
        report.fail_outside(options.outputDir, error);
        return report.status();
    }
    Extractor extractor(plugin, options, &report);
    for_each_input(plugin, options, &report, [&](const std::string& name) { extractor.extract(name); });
    if (!sync_folder(options.outputDir, &error)) report.fail_outside(options.outputDir, "cannot sync: " + error);
    report.summary();
    return report.status();
}

}  // namespace tamb
