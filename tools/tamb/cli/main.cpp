// tamb: lists, checks and extracts the images of Windows icons, cursors
// and animated cursors through the plug-in module, as a host viewer does.
#include <cstdio>
#include <new>

#include "tools/tamb/cli/command_line.h"
#include "tools/tamb/commands/commands.h"
#include "tools/tamb/cli/interrupt.h"
#include "tools/tamb/cli/loaded_plugin.h"
#include "tools/tamb/telling/failure_words.h"

int main(int argc, char** argv) try {
    using namespace tamb;
    Options options;
    const int parsed = parse_command_line(argc, argv, &options);
    if (parsed >= 0) return parsed;
    // Before any command begins an output, so that no signal leaves a
    // temporary file behind.
    install_interrupt_handler();
    if (options.command == Command::Create) return run_create(options.create);
    if (options.command == Command::Xcursor) return run_xcursor(options.xcursor);

    Plugin plugin;
    std::string path = options.plugin, error;
    if (path.empty()) {
        std::string looked;
        path = find_plugin(&looked);
        if (path.empty()) {
            std::fprintf(stderr, "tamb: cannot find the plug-in libtamb.so (looked for %s; --plugin PATH names it)\n",
                         looked.c_str());
            return 1;
        }
    }
    if (!plugin.open(path, &error)) {
        std::fprintf(stderr, "tamb: cannot use the plug-in %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }

    switch (options.command) {
        case Command::List: return run_list(plugin, options);
        case Command::Info: return run_info(plugin, options);
        case Command::Check: return run_check(plugin, options);
        case Command::Extract: return run_extract(plugin, options);
        case Command::Thumbnail: return run_thumbnail(plugin, options);
        case Command::Create:
        case Command::Xcursor: break;
    }
    return kUsageStatus;
} catch (const std::bad_alloc&) {
    // Memory ran out outside any load's budget (a picture being written, a
    // list being kept): a clear answer, never an abort.
    std::fflush(stdout);
    std::fprintf(stderr, "tamb: OMEM: not enough memory\n");
    return 1;
}
