// tamb: lists, checks and extracts the images of Windows icons, cursors
// and animated cursors through the plug-in module, as a host viewer does.
#include <cstdio>

#include "tools/tamb/command_line.h"
#include "tools/tamb/commands.h"
#include "tools/tamb/interrupt.h"
#include "tools/tamb/plugin.h"

// Runs one command and returns its exit status. The options come first, then the interrupt
// handler, then the plug-in, which has to be open before a command is given it.
int main(int argc, char** argv) {
    using namespace tamb;
    Options options;
    const int parsed = parse_command_line(argc, argv, &options);
    // Zero or more is a finished exit status; a negative value means the run goes on with the
    // options.
    if (parsed >= 0) return parsed;

    install_interrupt_handler();
    Plugin plugin;
    std::string path = options.plugin, error;
    if (path.empty()) {
        std::string looked;
        // Searched for only when the options name no path; looked then feeds the message below.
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
    }
    // Reached only if command holds none of the values above.
    return kUsageStatus;
}
