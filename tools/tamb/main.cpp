// tamb: lists, checks and extracts the images of Windows icons, cursors
// and animated cursors through the plug-in module, as a host viewer does.
#include <cstdio>

#include "tools/tamb/command_line.h"
#include "tools/tamb/commands.h"
#include "tools/tamb/interrupt.h"
#include "tools/tamb/plugin.h"

int main(int argc, char** argv) {
    using namespace tamb;
    Options options;
    std::string error;
    if (!parse_command_line(argc, argv, &options, &error)) {
        static const char* const kNames[] = {"", " info", " check", " extract"};
        std::fprintf(stderr, "tamb: %s (try 'tamb%s --help')\n", error.c_str(),
                     kNames[static_cast<int>(options.command)]);
        return 2;
    }
    if (options.help) {
        std::printf("%s", help_text(options.command));
        return 0;
    }

    install_interrupt_handler();
    Plugin plugin;
    const std::string path = options.plugin.empty() ? default_plugin_path() : options.plugin;
    if (!plugin.open(path, &error)) {
        std::fprintf(stderr, "tamb: cannot use the plug-in %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }

    switch (options.command) {
        case Command::Info: return run_info(plugin, options);
        case Command::Check: return run_check(plugin, options);
        case Command::Extract: return run_extract(plugin, options);
        case Command::None: break;
    }
    return 2;
}
