#include "tools/tamb/command_line.h"

#include <cerrno>
#include <cstdlib>

namespace tamb {
namespace {

const char kOverview[] =
    "usage: tamb [--plugin PATH] COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Looks inside Windows icons (.ico), cursors (.cur) and animated cursors (.ani)\n"
    "through the tamb plug-in module.\n"
    "\n"
    "commands:\n"
    "  info      describe each file\n"
    "  check     tell which format each file is\n"
    "  extract   write every image as PNG, and an animated cursor as WebP\n"
    "\n"
    "options of every command:\n"
    "  --plugin PATH   the plug-in module (default: libtamb.so beside this program)\n"
    "  -h, --help      help for the command\n"
    "\n"
    "A FILE of - is standard input. Exit status: 0 when every file succeeded,\n"
    "1 when any failed, 2 for a wrong command line.\n"
    "'tamb COMMAND --help' tells a command's options.\n";

const char kInfo[] =
    "usage: tamb info [--json] FILE...\n"
    "\n"
    "Describes each file without decoding it: format, size and depth of the first\n"
    "image, number of images (animation steps for an animated cursor), file size,\n"
    "modification time and format name.\n"
    "\n"
    "  --json   one JSON object per file, with the keys file, result, format, width,\n"
    "           height, bitsPerPixel, imageCount, fileSize, modified, formatName\n";

const char kCheck[] =
    "usage: tamb check [--json] FILE...\n"
    "\n"
    "Tells which of the plug-in's formats each file is, matched as a host matches\n"
    "them: by the check function of the icon and cursor formats, by the signature\n"
    "of the animated cursor format.\n"
    "\n"
    "  --json   one JSON object per file, with the keys file, result, format\n";

const char kExtract[] =
    "usage: tamb extract [--size N] [--json] -o DIR FILE...\n"
    "\n"
    "Decodes each file and writes every image into DIR as STEM-INDEX.png (INDEX\n"
    "from 0, RGBA with straight alpha); an animated cursor also gives STEM.webp, an\n"
    "animated WebP that plays the images with their delays. Files already there\n"
    "are replaced.\n"
    "\n"
    "  -o, --output DIR   the folder to write into (made when missing)\n"
    "  --size N           of an icon or cursor, only the image nearest N pixels\n"
    "  --json             one JSON object per image, with the keys file, index,\n"
    "                     width, height, delay, png\n";

bool parse_size(const std::string& text, uint32_t* size) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || value == 0 || value > 0x7FFFFFFFull) return false;
    *size = static_cast<uint32_t>(value);
    return true;
}

Command command_named(const std::string& word) {
    if (word == "info") return Command::Info;
    if (word == "check") return Command::Check;
    if (word == "extract") return Command::Extract;
    return Command::None;
}

}  // namespace

const char* help_text(Command command) {
    switch (command) {
        case Command::Info: return kInfo;
        case Command::Check: return kCheck;
        case Command::Extract: return kExtract;
        case Command::None: break;
    }
    return kOverview;
}

bool parse_command_line(int argc, char** argv, Options* o, std::string* error) {
    *o = Options();
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options that take a value: "--name VALUE" or "--name=VALUE".
        auto value = [&](const char* name, std::string* out) {
            const std::string n = name;
            if (arg == n) {
                if (i + 1 >= argc) {
                    *error = n + " needs a value";
                    return -1;
                }
                *out = argv[++i];
                return 1;
            }
            if (n.size() > 2 && arg.compare(0, n.size() + 1, n + "=") == 0) {
                *out = arg.substr(n.size() + 1);
                return 1;
            }
            return 0;
        };

        if (filesOnly || arg == "-" || arg.empty() || arg[0] != '-') {
            if (o->command == Command::None && !filesOnly) {
                o->command = command_named(arg);
                if (o->command == Command::None) {
                    *error = "unknown command '" + arg + "'";
                    return false;
                }
            } else {
                o->files.push_back(arg);
            }
            continue;
        }
        if (arg == "--") {
            filesOnly = true;
            if (o->command == Command::None) {
                *error = "a command is needed before --";
                return false;
            }
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            o->help = true;
            continue;
        }
        std::string text;
        int r;
        if ((r = value("--plugin", &o->plugin)) != 0) {
            if (r < 0) return false;
            if (o->plugin.empty()) {
                *error = "--plugin needs a path";
                return false;
            }
            continue;
        }
        if (o->command != Command::None && arg == "--json") {
            o->json = true;
            continue;
        }
        if (o->command == Command::Extract) {
            if ((r = value("-o", &o->outputDir)) != 0 || (r = value("--output", &o->outputDir)) != 0) {
                if (r < 0) return false;
                if (o->outputDir.empty()) {
                    *error = "the output folder name is empty";
                    return false;
                }
                continue;
            }
            if ((r = value("--size", &text)) != 0) {
                if (r < 0) return false;
                if (!parse_size(text, &o->size)) {
                    *error = "--size needs a whole number of pixels from 1, not '" + text + "'";
                    return false;
                }
                o->haveSize = true;
                continue;
            }
        }
        *error = "unknown option '" + arg + "'";
        return false;
    }

    if (o->help) return true;
    if (o->command == Command::None) {
        *error = "a command is needed: info, check or extract";
        return false;
    }
    if (o->files.empty()) {
        *error = "no files given";
        return false;
    }
    if (o->command == Command::Extract && o->outputDir.empty()) {
        *error = "extract needs an output folder: -o DIR";
        return false;
    }
    return true;
}

}  // namespace tamb
