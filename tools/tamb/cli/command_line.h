// What the command line asks for. The parsing, --help and --version are
// CLI11's; the words of the help are ours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/tamb/cli/write_options.h"

namespace tamb {

enum class Command { List, Info, Check, Extract, Thumbnail, Create, Xcursor };

struct Options {
    Command command = Command::Info;
    std::string plugin;  // empty: the module beside the program or in its install prefix
    bool json = false;
    bool recursive = false;  // -r: a folder stands for the files under it
    bool quiet = false;      // -q: only errors
    std::vector<std::string> files;

    // extract
    std::string outputDir;
    std::optional<uint32_t> size;     // ask the library for the image nearest this
    std::vector<uint32_t> indexes;    // keep only these images (steps of an animated cursor)
    std::optional<uint32_t> width, height, bitDepth;
    uint32_t kinds = 0;  // --icon, --cursor: kIconImages | kCursorImages; 0 for both
    bool raw = false;    // --raw: each image as stored, not decoded
    bool verbose = false;             // list -v: the directory's fields beside the headers'
    std::optional<std::string> infoFormat;  // info --format: %f %w %h %d %n %t

    // thumbnail: `size` is the largest edge
    std::string input, output;

    CreateOptions create;
    XcursorOptions xcursor;
};

const uint32_t kIconImages = 1, kCursorImages = 2;

// Parses argv into *options. Returns -1 when the command is to run;
// otherwise the status to exit with, after --help or --version has been
// printed (0) or the error has been told on one line (kUsageStatus,
// tools/tamb/telling/failure_words.h).
int parse_command_line(int argc, char** argv, Options* options);

}  // namespace tamb
