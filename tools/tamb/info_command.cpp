#include <cstdio>
#include <ctime>

#include "tools/tamb/answers.h"
#include "tools/tamb/commands.h"
#include "tools/tamb/interrupt.h"
#include "tools/tamb/json.h"
#include "plugin/codes.h"

namespace tamb {
namespace {

std::string utc_time(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts;
    char text[32];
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
    line += info.formatId == FORMAT_ANI ? plural(info.imageCount, "step", "steps")
                                        : plural(info.imageCount, "image", "images");
    line += ", " + plural(info.fileSize, "byte", "bytes");
    if (info.modified != 0) line += ", modified " + utc_time(info.modified);
    if (info.hasName) line += ", " + info.name;
    std::printf("%s\n", line.c_str());
}

void print_json(const std::string& name, uint32_t result, const host::Info& info) {
    JsonLine j;
    j.add("file", name).add("result", host::fourcc(result));
    if (result == RCOK) {
        j.add("format", format_label(info.formatId))
            .add("width", info.width)
            .add("height", info.height)
            .add("bitsPerPixel", int64_t(info.bitsPerPixel))
            .add("imageCount", int64_t(info.imageCount))
            .add("fileSize", info.fileSize)
            .add("modified", info.modified);
        if (info.hasName)
            j.add("formatName", info.name);
        else
            j.add_null("formatName");
    } else {
        // A record that came with a refusal describes nothing reliably.
        for (const char* key : {"format", "width", "height", "bitsPerPixel", "imageCount", "fileSize", "modified",
                                "formatName"})
            j.add_null(key);
    }
    std::printf("%s\n", j.text().c_str());
}

}  // namespace

int run_info(const Plugin& plugin, const Options& options) {
    int status = 0;
    for (const std::string& name : options.files) {
        if (interrupted()) {
            error_line(name, "interrupted");
            return 1;
        }
        host::Host h(plugin.exports());
        host::Info info;
        uint32_t result;
        if (is_stdin(name)) {
            Bytes bytes;
            std::string error;
            if (!read_input(name, &bytes, &error) || bytes.empty()) {
                error_line(name, bytes.empty() && error.empty() ? "standard input is empty" : error);
                status = 1;
                continue;
            }
            result = h.info(bytes, &info);
        } else {
            result = h.info_file(name, &info);
        }

        if (options.json) print_json(name, result, info);
        if (result == RCOK) {
            if (!options.json) print_text(name, info);
            continue;
        }
        status = 1;
        error_line(name, failure(result, name));
    }
    return status;
}

}  // namespace tamb
