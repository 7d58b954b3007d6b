/*
 * Tells the format of each input: the bytes are read, the plug-in identifies them, and the shared
 * verdict may still overrule its answer. One line or JSON object is printed as the options ask,
 * and failures go to the report, which gives the exit status.
 */
#include <cstdio>

#include "tools/tamb/cli/each_input.h"
#include "tools/tamb/telling/failure_words.h"
#include "tools/tamb/commands/commands.h"
#include "tools/tamb/reading/contents.h"
#include "tools/tamb/cli/interrupt.h"
#include "tools/tamb/telling/json.h"
#include "plugin/codes.h"
#include "tools/tamb/telling/report.h"
#include "tools/tamb/reading/verdict.h"

namespace tamb {

int run_check(const Plugin& plugin, const Options& options) {
    Report report(options);
    for_each_input(plugin, options, &report, [&](const std::string& name) {
        Bytes bytes;
        std::string error;
        // Stays MISS when the read fails and identify is skipped, which leads to the branch that
        // words read_input's error.
        uint32_t result = MISS;
        const Format* format = nullptr;
        if (read_input(name, &bytes, &error)) format = plugin.identify(bytes, &result);

        // A format the plug-in claims may still hold no image: the verdict
        // every command gives says so.
        std::optional<Failure> no;
        if (format == nullptr && result == MISS) {
            no = Failure(MISS, code_words(MISS, Kind::Unknown) + ": " + error);
        } else {
            formats::Description d;
            const formats::Result described = describe_bytes(bytes, &d);
            no = verdict(plugin, bytes, d, described);
            if (!no && format == nullptr) no = failure(result, bytes);
        }
        // From here a null format means failure, even for a file the plug-in recognised. A failure
        // without a code leaves identify's result in place.
        if (no) {
            format = nullptr;
            if (no->code) result = *no->code;
        }
        const Failure f = no ? *no : Failure();
        if (options.json && (format == nullptr || !options.quiet)) {
            Json j;
            j["file"] = name;
            j["result"] = printable_code(result);
            j["format"] = format != nullptr ? Json(format->label) : Json(nullptr);
            if (format == nullptr) j["error"] = f.words;
            print_json(j);
        } else if (format != nullptr && !options.quiet) {
            std::printf("%s: %s\n", name.c_str(), format->label.c_str());
        }
        // Runs in JSON and quiet mode too, so the report hears of each failure.
        if (format == nullptr) report.fail(f, false);
    });
    report.summary();
    return report.status();
}

}  // namespace tamb
