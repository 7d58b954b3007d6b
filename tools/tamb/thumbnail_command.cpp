#include "tools/tamb/answers.h"
#include "tools/tamb/atomic_file.h"
#include "tools/tamb/commands.h"
#include "tools/tamb/contents.h"
#include "tools/tamb/interrupt.h"
#include "plugin/codes.h"
#include "plugin/load_request.h"
#include "tools/tamb/png_writer.h"
#include "tools/tamb/report.h"
#include "tools/tamb/scale.h"

namespace tamb {

int run_thumbnail(const Plugin& plugin, const Options& options) {
    Report report(options);
    const std::string& name = options.input;
    report.begin(name);
    Bytes bytes;
    std::string error;
    if (!read_input(name, &bytes, &error)) {
        report.fail({MISS, code_words(MISS, Kind::Unknown) + ": " + error});
        return report.status();
    }
    // The nearest image of an icon; an animated cursor loads every frame
    // whatever is asked, and its first step is shown.
    host::Host h(plugin.exports());
    h.onProgress = [](const ProgressDesc&) { return !interrupted(); };
    glib::ANILoad sized;
    sized.preferredSize = *options.size;
    if (bytes.empty() && is_stdin(name)) {
        report.fail({{}, "standard input is empty"});
        return report.status();
    }
    const uint32_t result = bytes.empty() ? h.load_file(name, &sized) : h.load(bytes, &sized);
    if (h.page_count() == 0 || h.page(0) == nullptr || h.page(0)->pixels == nullptr) {
        if (result == RCOK) {
            report.fail({{}, "no images"});
        } else {
            const formats::Result why = why_decoding_fails(bytes, *options.size);
            report.fail(why.ok() ? failure(result, bytes) : failure_for(why, result));
        }
        return report.status();
    }
    // A first image that decoded is shown even when a later one failed.
    const glib::IDEPage* page = h.page(0);
    const Picture shown =
        fit_within(reinterpret_cast<const uint8_t*>(page->pixels), page->width, page->height, *options.size);
    auto png = [&](std::FILE* f, std::string* e) { return write_png(f, shown.bgra.data(), shown.width, shown.height, e); };
    if (!write_atomically(options.output, png, &error))
        report.fail_outside(options.output, "cannot write: " + error);
    return report.status();
}

}  // namespace tamb
