/*
 * Describes each input without writing any image: as a text line, a JSON object or the user's
 * format string, or else as a failure. The bytes are read first, and a PNG file is described from
 * its own facts and leaves early. Anything else goes through the plugin's exports and then a
 * verdict on the same bytes, and both must agree before a description is printed. Both routes fill
 * the same kind of record, so one set of printers serves them. The report gathers failures across
 * the inputs and gives the exit status at the end.
 */
#include <cstdio>
#include <ctime>

#include "tools/tamb/cli/each_input.h"
#include "tools/tamb/telling/failure_words.h"
#include "tools/tamb/commands/commands.h"
#include "tools/tamb/reading/contents.h"
#include "tools/tamb/cli/interrupt.h"
#include "tools/tamb/telling/json.h"
#include "plugin/codes.h"
#include "tools/tamb/reading/png_file.h"
#include "tools/tamb/telling/report.h"
#include "tools/tamb/reading/verdict.h"

namespace tamb {
namespace {

// A time that cannot be broken down or formatted comes back as the plain number of seconds, so the
// caller has text either way. For example, 0 gives "1970-01-01 00:00:00 UTC", which is 23
// characters and a terminator in the 32 of the buffer.
std::string utc_time(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts;
    char text[32];
    if (gmtime_r(&t, &parts) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
        return std::to_string(seconds);
    return text;
}

// Only exactly 1 takes the singular, so a count of 0 reads "0 images".
std::string plural(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// An empty label means the name is looked up from the format id; a label that is given replaces
// that lookup.
void print_text(const std::string& name, const host::Info& info, const std::string& label = "") {
    std::string line = name + ": " + (label.empty() ? format_label(info.formatId) : label) + " " + std::to_string(info.width) + "x" +
                       std::to_string(info.height) + " " + std::to_string(info.bitsPerPixel) + "-bit, ";
    line += info.formatId == FORMAT_ANI ? plural(info.imageCount, "step", "steps")
                                        : plural(info.imageCount, "image", "images");
    line += ", " + plural(info.fileSize, "byte", "bytes");
    // A zero time is left out, since utc_time would show it as a date in 1970.
    if (info.modified != 0) line += ", modified " + utc_time(info.modified);
    if (info.hasName) line += ", " + info.name;
    std::printf("%s\n", line.c_str());
}

// identify -format's fields: %f file, %w width, %h height, %d depth, %n
// count, %t type; \n a new line, \t a tab, \\ and %% themselves (the command
// line refuses any other escape).
std::string formatted(const std::string& format, const std::string& name, const host::Info& info,
                      const std::string& label) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // At the last character this is a null, which matches no escape or field below, so a lone
        // % or backslash at the end is copied as it stands.
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (c == '\\' && next == 'n') {
            out += '\n';
        } else if (c == '\\' && next == 't') {
            out += '\t';
        } else if (c == '\\' && next == '\\') {
            out += '\\';
        } else if (c == '%') {
            switch (next) {
                case 'f': out += printable(name); break;  // the format's own characters are the user's
                case 'w': out += std::to_string(info.width); break;
                case 'h': out += std::to_string(info.height); break;
                case 'd': out += std::to_string(info.bitsPerPixel); break;
                case 'n': out += std::to_string(info.imageCount); break;
                case 't': out += label.empty() ? format_label(info.formatId) : label; break;
                case '%': out += '%'; break;
                // This continue belongs to the loop and skips the extra step at its end, so the
                // character after an unknown field is still read in its own right: "%x" comes out
                // as "%x".
                default: out += c; continue;
            }
        } else {
            out += c;
            continue;
        }
        // Steps over the second character of a pair; with width 32, "%wx" gives "32" and then goes
        // on at the "x".
        ++i;
    }
    return out;
}

// Success and failure carry the same descriptive keys, null on failure, so a reader can rely on
// them being there; "error" is added only on failure.
Json info_json(const std::string& name, uint32_t result, const host::Info& info, const Failure* failure,
               const std::string& label = "") {
    Json j;
    j["file"] = name;
    j["result"] = printable_code(result);
    if (failure == nullptr) {
        j["format"] = label.empty() ? format_label(info.formatId) : label;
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
        // The host and the record are made anew for each input, so no field carries over from the
        // one before.
        host::Host h(plugin.exports());
        host::Info info;
        Bytes bytes;
        std::string error;
        if (!read_input(name, &bytes, &error)) {
            report.fail({MISS, code_words(MISS, Kind::Unknown) + ": " + error});
            return;
        }
        if (is_png_file(bytes)) {
            // Shown as the image it is, though the exports refuse it.
            PngFacts facts;
            if (!png_facts(bytes, &facts, &error)) {
                const Failure f(BADI, error);
                if (options.json) print_json(info_json(name, BADI, info, &f));
                report.fail(f, false);
                return;
            }
            // The id is not what gets shown: each printer below is handed the label "PNG" instead.
            info.formatId = 0;
            info.width = static_cast<int32_t>(facts.width);
            info.height = static_cast<int32_t>(facts.height);
            info.bitsPerPixel = facts.bitsPerPixel;
            info.imageCount = 1;
            info.fileSize = static_cast<int32_t>(bytes.size());
            info.hasName = true;
            info.name = "PNG image";
            // Quiet drops only the description; a PNG whose facts cannot be read has already been
            // reported above.
            if (options.quiet) return;
            // JSON wins over a format string. The format string is printed with no new line added,
            // so the inputs run together unless it holds \n itself.
            if (options.json)
                print_json(info_json(name, RCOK, info, nullptr, "PNG"));
            else if (options.infoFormat)
                std::fputs(formatted(*options.infoFormat, name, info, "PNG").c_str(), stdout);
            else
                print_text(name, info, "PNG");
            return;
        }
        uint32_t result;
        if (is_stdin(name)) {
            // Told here, before the exports are asked, as a failure without a code.
            if (bytes.empty()) {
                report.fail({{}, "standard input is empty"});
                return;
            }
            // Standard input has no path to open, so the exports get its bytes; a named file is
            // handed over by name.
            result = h.info(bytes, &info);
        } else {
            result = h.info_file(name, &info);
        }

        // The exports' description stands when an image can come from the
        // file; otherwise the verdict every command gives.
        formats::Description d;
        const formats::Result described = describe_bytes(bytes, &d);
        std::optional<Failure> no = verdict(plugin, bytes, d, described);
        // The verdict's reason comes first; the exports' own code is turned into a failure only
        // when the verdict finds nothing against the file.
        if (!no && result != RCOK) no = failure(result, name);
        if (!no) {
            if (options.quiet) return;
            if (options.json)
                print_json(info_json(name, result, info, nullptr));
            else if (options.infoFormat)
                std::fputs(formatted(*options.infoFormat, name, info, "").c_str(), stdout);
            else
                print_text(name, info);
            return;
        }
        // A failure may have no code of its own, and then the exports' result is the one shown.
        if (options.json) print_json(info_json(name, no->code ? *no->code : result, info, &*no));
        report.fail(*no, false);
    });
    report.summary();
    return report.status();
}

}  // namespace tamb
