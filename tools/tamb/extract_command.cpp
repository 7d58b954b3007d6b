#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tools/tamb/answers.h"
#include "tools/tamb/atomic_file.h"
#include "tools/tamb/commands.h"
#include "plugin/progress.h"
#include "tools/tamb/interrupt.h"
#include "tools/tamb/json.h"
#include "plugin/codes.h"
#include "plugin/load_request.h"
#include "tools/tamb/png_writer.h"
#include "tools/tamb/progress_bar.h"
#include "tools/tamb/webp_writer.h"

namespace tamb {
namespace {

// Lets the tests press Ctrl-C at a known frame of a load: the signal goes
// through the real handler, at a point no timing can miss.
int32_t interrupt_slot_for_tests() {
    const char* slot = std::getenv("TAMB_TEST_INTERRUPT_AT_SLOT");
    return slot != nullptr ? std::atoi(slot) : 0;
}

bool make_folder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec) return true;
    error_line(dir, "cannot create the folder: " + ec.message());
    return false;
}

std::string output_path(const std::string& dir, const std::string& name) {
    return (std::filesystem::path(dir) / name).string();
}

// The answer of a load whose input could not even be read (already reported).
const uint32_t kNotRead = 0;

const uint8_t* page_bytes(const glib::IDEPage* page) { return reinterpret_cast<const uint8_t*>(page->pixels); }

class Extractor {
public:
    Extractor(const Plugin& plugin, const Options& options)
        : plugin_(plugin), options_(options), interruptAt_(interrupt_slot_for_tests()) {}

    // False when the run must stop (Ctrl-C).
    bool extract(const std::string& name);
    int status() const { return status_; }

private:
    uint32_t load(host::Host& h, const std::string& name, ProgressBar& bar);
    void write_pages(const host::Host& h, const std::string& name, const std::string& stem);
    void write_animation(const host::Host& h, const std::string& name, const std::string& stem);

    const Plugin& plugin_;
    const Options& options_;
    int32_t interruptAt_;
    int status_ = 0;
};

uint32_t Extractor::load(host::Host& h, const std::string& name, ProgressBar& bar) {
    h.onProgress = [&](const ProgressDesc& progress) {
        if (interruptAt_ != 0 && progress.current == interruptAt_) std::raise(SIGINT);
        bar.show(progress);
        return !interrupted();
    };
    glib::ANILoad sized;
    sized.preferredSize = options_.size;
    glib::ImageLoad* request = options_.haveSize ? &sized : nullptr;
    if (!is_stdin(name)) return h.load_file(name, request);

    Bytes bytes;
    std::string error;
    if (!read_input(name, &bytes, &error) || bytes.empty()) {
        error_line(name, bytes.empty() && error.empty() ? "standard input is empty" : error);
        return kNotRead;
    }
    return h.load(bytes, request);
}

bool Extractor::extract(const std::string& name) {
    if (interrupted()) {
        error_line(name, "interrupted");
        status_ = 1;
        return false;
    }
    host::Host h(plugin_.exports());
    uint32_t result;
    {
        ProgressBar bar(name);
        result = load(h, name, bar);
        h.onProgress = nullptr;  // it refers to the bar
    }
    if (result == kNotRead) {
        status_ = 1;
        return !interrupted();
    }
    if (result == USRA || interrupted()) {
        error_line(name, result == USRA ? answer(USRA, Kind::Unknown) : "interrupted");
        status_ = 1;
        return false;
    }
    if (result != RCOK) {
        error_line(name, failure(result, name));
        status_ = 1;
    }

    // Pages in the list were decoded whole, even when a later one failed.
    const std::string stem = output_stem(name);
    write_pages(h, name, stem);
    if (result == RCOK && h.page_count() != 0 && plugin_.is_animated(read_head(name, 12)) && !interrupted())
        write_animation(h, name, stem);
    if (interrupted()) {
        error_line(name, "interrupted");
        status_ = 1;
        return false;
    }
    return true;
}

void Extractor::write_pages(const host::Host& h, const std::string& name, const std::string& stem) {
    for (uint32_t i = 0; i < h.page_count() && !interrupted(); ++i) {
        const glib::IDEPage* page = h.page(i);
        const std::string path = output_path(options_.outputDir, stem + "-" + std::to_string(i) + ".png");
        if (page == nullptr || page->pixels == nullptr) {
            error_line(path, "the page holds no pixels");
            status_ = 1;
            continue;
        }
        std::string error;
        auto png = [&](std::FILE* f, std::string* e) {
            return write_png(f, page_bytes(page), page->width, page->height, e);
        };
        bool ok = write_atomically(path, png, &error);
        if (!ok) {
            error_line(path, "cannot write: " + error);
            status_ = 1;
            continue;
        }
        if (options_.json) {
            JsonLine j;
            j.add("file", name)
                .add("index", int64_t(i))
                .add("width", int64_t(page->width))
                .add("height", int64_t(page->height))
                .add("delay", page->delay)
                .add("png", path);
            std::printf("%s\n", j.text().c_str());
        } else {
            std::printf("%s: %u: %ux%u -> %s\n", name.c_str(), i, page->width, page->height, path.c_str());
        }
    }
}

void Extractor::write_animation(const host::Host& h, const std::string& name, const std::string& stem) {
    std::vector<Frame> frames;
    int64_t total = 0;
    for (uint32_t i = 0; i < h.page_count(); ++i) {
        const glib::IDEPage* page = h.page(i);
        if (page == nullptr || page->pixels == nullptr) continue;
        Frame f;
        f.bgra = page_bytes(page);
        f.width = page->width;
        f.height = page->height;
        f.delay = page->delay;
        total += page->delay;
        frames.push_back(f);
    }
    const std::string path = output_path(options_.outputDir, stem + ".webp");
    std::vector<uint8_t> webp;
    std::string error;
    bool ok = encode_webp(frames, interrupted, &webp, &error) &&
              write_atomically(
                  path,
                  [&](std::FILE* f, std::string* e) {
                      if (std::fwrite(webp.data(), 1, webp.size(), f) == webp.size()) return true;
                      *e = "short write";
                      return false;
                  },
                  &error);
    if (!ok) {
        if (!interrupted()) error_line(path, "cannot write: " + error);
        status_ = 1;
        return;
    }
    if (!options_.json)
        std::printf("%s: %zu frames, %lld ms -> %s\n", name.c_str(), frames.size(), static_cast<long long>(total),
                    path.c_str());
}

}  // namespace

int run_extract(const Plugin& plugin, const Options& options) {
    if (!make_folder(options.outputDir)) return 1;
    Extractor extractor(plugin, options);
    for (const std::string& name : options.files)
        if (!extractor.extract(name)) break;
    return extractor.status();
}

}  // namespace tamb
