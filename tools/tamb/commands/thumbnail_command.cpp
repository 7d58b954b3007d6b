#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "plugin/codes.h"
#include "tools/tamb/telling/failure_words.h"
#include "tools/tamb/writing/atomic_file.h"
#include "tools/tamb/reading/chosen_images.h"
#include "tools/tamb/commands/commands.h"
#include "tools/tamb/reading/contents.h"
#include "tools/tamb/cli/each_input.h"
#include "tools/tamb/cli/interrupt.h"
#include "tools/tamb/reading/png_file.h"
#include "tools/tamb/writing/png_writer.h"
#include "tools/tamb/telling/report.h"
#include "tools/tamb/writing/scale.h"
#include "tools/tamb/reading/verdict.h"

namespace tamb {
namespace {

// Whether the output would replace the input: the same file, or (when the
// output does not exist yet) the same path.
bool same_file(const std::string& input, const std::string& output) {
    if (is_stdin(input) || is_stdin(output)) return false;
    std::error_code ec;
    if (std::filesystem::equivalent(input, output, ec)) return true;
    const auto a = std::filesystem::weakly_canonical(input, ec);
    if (ec) return false;
    const auto b = std::filesystem::weakly_canonical(output, ec);
    return !ec && a == b;
}

}  // namespace

int run_thumbnail(const Plugin& plugin, const Options& options) {
    Report report(options);
    const std::string& name = options.input;
    if (same_file(name, options.output)) {
        return usage_error("thumbnail", "the output " + options.output + " is the input");
    }
    report.begin(name);
    Bytes bytes;
    if (!read_or_report(name, &bytes, &report)) return report.status();
    std::string error;
    formats::Budget budget;  // one for the input: decoding and scaling
    auto png = [&](const Picture& shown) {
        return [&shown](std::FILE* f, std::string* e) { return write_png(f, shown.bgra.data(), shown.width, shown.height, e); };
    };
    auto write = [&](const Picture& picture) {
        // The scaled copy is the command's own work: charged to the input's
        // budget like the decoding before it.
        const uint64_t shownBytes =
            uint64_t(std::min(picture.width, *options.size)) * std::min(picture.height, *options.size) * 4;
        if (!budget.charge(shownBytes)) {
            report.fail(failure_for(formats::fail(formats::Reason::OVER_BUDGET)));
            return report.status();
        }
        const Picture shown = fit_within(picture.bgra.data(), picture.width, picture.height, *options.size);
        if (is_stdin(options.output)) {
            // "-": the PNG on standard output, as a pipe takes it.
            if (!png(shown)(stdout, &error) || std::fflush(stdout) != 0)
                report.fail_outside("standard output", cannot("write", error));
        } else if (!write_atomically(options.output, png(shown), &error)) {
            report.fail_outside(options.output, cannot("write", error));
        } else if (!sync_outputs(folder_of(options.output), &error)) {
            report.fail_outside(options.output, cannot("sync", error));
        }
        return report.status();
    };
    if (is_png_file(bytes)) {
        Picture picture;
        if (!decode_png_file(bytes, &budget, &picture, &error)) {
            report.fail({BADI, error});
            return report.status();
        }
        return write(picture);
    }
    formats::Description d;
    const formats::Result described = describe_bytes(bytes, &d);
    if (const std::optional<Failure> no = verdict(plugin, bytes, d, described)) {
        report.fail(*no);
        return report.status();
    }
    // The best image for the size, of the directory or of the frame an
    // animated cursor shows first, with the library's fallbacks, all under
    // one budget for the file; the first failure is told when none decodes.
    Picture picture;
    const formats::Best best = decode_best_picture(bytes, d, formats::still_frame(d), *options.size, &budget, &picture);
    if (interrupted()) {
        report.fail({USRA, code_words(USRA, kind_of(bytes.data(), bytes.size()))});
        return report.status();
    }
    if (best.result.ok()) return write(picture);
    report.fail(failure_for(best.result));
    return report.status();
}

}  // namespace tamb
