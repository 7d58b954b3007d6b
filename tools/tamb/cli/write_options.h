// The options of the commands that write icons, cursors and cursor themes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tamb {

struct CreateOptions {
    std::string output;
    std::vector<std::string> inputs;
    std::vector<uint32_t> sizes;  // make these sizes from each frame's largest image
    bool png = false, bmp = false;
    std::optional<uint32_t> depth;  // 8, 4 or 1: palette bitmaps
    bool cursor = false;
    std::vector<uint32_t> hotspot;  // X, Y in the largest image's pixels
    std::optional<uint32_t> delay;  // ms, every frame
    std::vector<uint32_t> delays;   // ms, per frame
    std::vector<uint32_t> sequence;
    std::optional<std::string> title, author;  // UTF-8
};

struct XcursorOptions {
    std::string outputDir;
    std::string theme;  // a pack folder to a theme of this name
    std::string inherits = "Adwaita";  // the themes it falls back on ("" none)
    std::vector<std::string> inputs;
};

// The two subcommands, added to the program's command line.
CLI::App* add_create_command(CLI::App* app, CreateOptions* o);
CLI::App* add_xcursor_command(CLI::App* app, XcursorOptions* o);

}  // namespace tamb
