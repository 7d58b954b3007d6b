/*
 * Prints what the plug-in reports about an input, as a line of text or a JSON object. run_info
 * gives for_each_input a lambda that makes a fresh host::Host per name, queries it by path or, for
 * standard input, by bytes, and passes the answer to print_text, info_json or the shared Report.
 * The Report gathers the failures, so its summary and status are taken only after the loop.
 */
#include <cstdio>
#include <ctime>

#include "tools/tamb/each_input.h"
#include "tools/tamb/answers.h"
#include "tools/tamb/commands.h"
#include "tools/tamb/contents.h"
#include "tools/tamb/interrupt.h"
#include "tools/tamb/json.h"
#include "plugin/codes.h"
#include "tools/tamb/report.h"

namespace tamb {
namespace {

std::string utc_time(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts;
    char text[32];
    // Both calls can refuse: gmtime_r when the year does not fit, strftime when the text does not.
    // The bare number of seconds is returned then; otherwise 86400 gives "1970-01-02 00:00:00
    // UTC".
    if (gmtime_r(&t, &parts) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
        return std::to_string(seconds);
    return text;
}

std::string plural(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void print_text(const std::string& name, const host::Info& info) {
    std::string line = name + ": " + format_label(info.formatId) + " " + std::to_string(info.width) + "x" +
                       std::to_string(info.height) + " " + std::to_string(info.bitsPerPixel) + "-bit, ";
    // For an ANI the image count is worded as steps, so 1 gives "1 step" and 3 gives "3 steps".
    line += info.formatId == FORMAT_ANI ? plural(info.imageCount, "step", "steps")
                                        : plural(info.imageCount, "image", "images");
    line += ", " + plural(info.fileSize, "byte", "bytes");
    if (info.modified != 0) line += ", modified " + utc_time(info.modified);
    if (info.hasName) line += ", " + info.name;
    std::printf("%s\n", line.c_str());
}

// A null failure means info can be used. Otherwise the same keys are written as null and an error
// is added, so a reader finds the same fields either way.
Json info_json(const std::string& name, uint32_t result, const host::Info& info, const Failure* failure) {
    Json j;
    j["file"] = name;
    j["result"] = printable_code(result);
    if (failure == nullptr) {
        j["format"] = format_label(info.formatId);
        j["width"] = info.width;
        j["height"] = info.height;
        j["bitsPerPixel"] = info.bitsPerPixel;
        j["imageCount"] = info.imageCount;
        j["fileSize"] = info.fileSize;
        j["modified"] = info.modified;
        j["formatName"] = info.hasName ? Json(info.name) : Json(nullptr);
    } else {
        // A record that came with a refusal describes nothing reliably.
        for (const char* key :
             {"format", "width", "height", "bitsPerPixel", "imageCount", "fileSize", "modified", "formatName"})
            j[key] = nullptr;
        j["error"] = failure->words;
    }
    return j;
}

}  // namespace

int run_info(const Plugin& plugin, const Options& options) {
    Report report(options);
    for_each_input(plugin, options, &report, [&](const std::string& name) {
        host::Host h(plugin.exports());
        host::Info info;
        uint32_t result;
        if (is_stdin(name)) {
            Bytes bytes;
            std::string error;
            if (!read_input(name, &bytes, &error) || bytes.empty()) {
                // An empty error tells an input of no bytes from one whose reading failed and left
                // its own reason.
                report.fail({{}, bytes.empty() && error.empty() ? "standard input is empty" : error});
                return;
            }
            result = h.info(bytes, &info);
        } else {
            result = h.info_file(name, &info);
        }

        if (result == RCOK) {
            // Quiet drops successful results in both output forms; a failure still gets its JSON
            // object below.
            if (options.quiet) return;
            if (options.json)
                print_json(info_json(name, result, info, nullptr));
            else
                print_text(name, info);
            return;
        }
        const Failure f = failure(result, name);
        if (options.json) print_json(info_json(name, result, info, &f));
        report.fail(f, false);
    });
    report.summary();
    return report.status();
}

}  // namespace tamb
