/*
 * Makes one PNG thumbnail from a PNG, icon, cursor or animated cursor. The output is first checked
 * against the input, then the bytes are read and take one of two paths: a PNG is decoded directly,
 * other data is described, judged by verdict and tried image by image. Both paths end in the write
 * lambda, which scales and stores the picture. Report collects the failures and supplies the exit
 * status, except when the output is the input.
 */
#include <filesystem>
#include <optional>
#include <system_error>

#include "formats/best_image.h"
#include "plugin/codes.h"
#include "tools/tamb/answers.h"
#include "tools/tamb/atomic_file.h"
#include "tools/tamb/chosen_images.h"
#include "tools/tamb/commands.h"
#include "tools/tamb/contents.h"
#include "tools/tamb/each_input.h"
#include "tools/tamb/interrupt.h"
#include "tools/tamb/png_file.h"
#include "tools/tamb/png_writer.h"
#include "tools/tamb/report.h"
#include "tools/tamb/scale.h"
#include "tools/tamb/verdict.h"

namespace tamb {
namespace {

// Whether the output would replace the input: the same file, or (when the
// output does not exist yet) the same path.
bool same_file(const std::string& input, const std::string& output) {
    // Standard input and output have no path to compare.
    if (is_stdin(input) || is_stdin(output)) return false;
    std::error_code ec;
    // Compares the files themselves, so links to one file count as the same. It gives false with
    // an error when the output does not exist, and the paths decide then.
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
    // Checked before anything is read or written, since writing would replace the source image.
    if (same_file(name, options.output)) {
        std::fprintf(stderr, "tamb: the output %s is the input (try 'tamb thumbnail --help')\n", options.output.c_str());
        return kUsageStatus;
    }
    report.begin(name);
    Bytes bytes;
    if (!read_or_report(name, &bytes, &report)) return report.status();
    std::string error;
    // The writer keeps a reference to the picture, so it must be used while that picture lives;
    // write below does so within one call.
    auto png = [&](const Picture& shown) {
        return [&shown](std::FILE* f, std::string* e) { return write_png(f, shown.bgra.data(), shown.width, shown.height, e); };
    };
    auto write = [&](const Picture& picture) {
        const Picture shown = fit_within(picture.bgra.data(), picture.width, picture.height, *options.size);
        if (is_stdin(options.output)) {
            // "-": the PNG on standard output, as a pipe takes it.
            if (!png(shown)(stdout, &error) || std::fflush(stdout) != 0)
                report.fail_outside("standard output", "cannot write: " + error);
        } else if (!write_atomically(options.output, png(shown), &error)) {
            report.fail_outside(options.output, "cannot write: " + error);
        }
        return report.status();
    };
    if (is_png_file(bytes)) {
        Picture picture;
        if (!decode_png_file(bytes, &picture, &error)) {
            report.fail({BADI, error});
            return report.status();
        }
        return write(picture);
    }
    formats::Description d;
    const formats::Result described = describe_bytes(bytes, &d);
    // Past this point an animated cursor has at least one frame, and an icon or cursor at least
    // one showable entry.
    if (const std::optional<Failure> no = verdict(plugin, bytes, d, described)) {
        report.fail(*no);
        return report.status();
    }
    // The best image for the size: of the directory, or of the frame an
    // animated cursor shows first. When it fails the next best is shown,
    // as the GdkPixbuf loader does; the first failure is told when none
    // decodes.
    const uint32_t size = *options.size;
    const bool animated = d.format == formats::Format::ANIMATED_CURSOR;
    // The first step names the frame to show. Without steps, or when the step points past the
    // frames, frame 0 is used, which verdict has made sure exists.
    const uint32_t frame = animated && d.steps.count > 0 && d.steps.data[0].frame < d.frames.count ? d.steps.data[0].frame : 0;
    const formats::ImageDescription* images =
        animated ? d.frameImages.data + d.frames.data[frame].firstImage : d.images.data;
    const uint32_t count = animated ? d.frames.data[frame].imageCount : d.images.count;
    // A copy, so that failed images can be marked without changing the description.
    std::vector<formats::ImageDescription> left(images, images + count);
    std::optional<Failure> first;
    for (;;) {
        const uint32_t best = formats::best_image(left.data(), count, size);
        // An index of count or more means that no candidate is left.
        if (best >= count) break;
        std::vector<ChosenImage> chosen(1);
        // -1 stands for no frame; the image index counts within the frame when there is one.
        chosen[0].choice.frame = animated ? static_cast<int32_t>(frame) : -1;
        chosen[0].choice.image = best;
        decode_images(bytes, &chosen);
        // Tested before the result, so that Ctrl-C ends the run instead of moving on to the next
        // image.
        if (interrupted()) {
            report.fail({USRA, code_words(USRA, kind_of(bytes.data(), bytes.size()))});
            return report.status();
        }
        const ChosenImage& c = chosen[0];
        if (c.choice.result.ok()) return write(c.picture);
        // The decoder's reason, with the frame and image filled in so that the error line can name
        // them.
        formats::Result why = c.choice.result;
        why.frame = c.choice.frame;
        why.image = static_cast<int32_t>(best);
        if (!first) first = failure_for(why);
        left[best].header = c.choice.result;  // never chosen again
    }
    // first is empty when no image was tried at all, as with a first frame that holds no images.
    report.fail(first ? *first : Failure(NSUP, "no image of the file can be shown"));
    return report.status();
}

}  // namespace tamb
