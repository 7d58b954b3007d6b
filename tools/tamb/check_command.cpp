#include <cstdio>

#include "tools/tamb/answers.h"
#include "tools/tamb/commands.h"
#include "tools/tamb/interrupt.h"
#include "tools/tamb/json.h"
#include "plugin/codes.h"

namespace tamb {

int run_check(const Plugin& plugin, const Options& options) {
    int status = 0;
    for (const std::string& name : options.files) {
        if (interrupted()) {
            error_line(name, "interrupted");
            return 1;
        }
        Bytes bytes;
        std::string error;
        uint32_t result = MISS;
        const Format* format = nullptr;
        if (read_input(name, &bytes, &error)) format = plugin.identify(bytes, &result);

        if (options.json) {
            JsonLine j;
            j.add("file", name).add("result", host::fourcc(result));
            if (format != nullptr)
                j.add("format", format->label);
            else
                j.add_null("format");
            std::printf("%s\n", j.text().c_str());
        } else if (format != nullptr) {
            std::printf("%s: %s\n", name.c_str(), format->label.c_str());
        }
        if (format != nullptr) continue;
        status = 1;
        std::string message = answer(result, kind_of(bytes.data(), bytes.size()));
        if (result == MISS) message += ": " + error;
        error_line(name, message);
    }
    return status;
}

}  // namespace tamb
