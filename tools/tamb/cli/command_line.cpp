#include "tools/tamb/cli/command_line.h"
#include "tools/tamb/telling/failure_words.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>

#include "tools/tamb/cli/file_uri.h"
#include "tools/tamb/cli/write_options.h"

namespace tamb {
namespace {

// info --format's escapes, each known, so that a typing slip is told rather
// than printed (the fields themselves: commands/info_command.cpp).
std::string format_fault(const std::string& format) {
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' && c != '\\') continue;
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        const char* known = c == '%' ? "fwhdnt%" : "nt\\";
        if (next == '\0' || std::strchr(known, next) == nullptr)
            return std::string("'") + c + (next ? std::string(1, next) : "") + "' is not one of " +
                   (c == '%' ? "%f %w %h %d %n %t %%" : "\\n \\t \\\\");
        ++i;
    }
    return "";
}

const char kDescription[] =
    "Lists, checks and extracts the images of Windows icons (.ico), cursors (.cur)\n"
    "and animated cursors (.ani) through the tamb plug-in module.";

const char kFooter[] =
    "A FILE of - is standard input. Exit status: 0 when every file succeeded,\n"
    "1 when any failed, 2 for a wrong command line, 130 after Ctrl-C.\n"
    "Errors are one line each on standard error: FILE: CODE: words.\n"
    "'tamb COMMAND --help' tells a command's options, with examples.";

const char kFilesFooter[] =
    "\nA FILE of - is standard input. A folder is an error unless -r is given; with -r\n"
    "it stands for the .ico, .cur and .ani files under it, in name order.";

const char kListFooter[] =
    "\nOne line per image: index, WxH, bits per pixel, png or bmp, bytes, the colours\n"
    "of its palette and the hot spot of a cursor. An animated cursor lists every image\n"
    "of every frame, then its steps with their frame and delay, then its title and\n"
    "author (Windows-1252 text, shown as UTF-8). Indexes count from 0.\n"
    "  arrow.cur: image 0: 32x32, 32 bits, bmp, 4264 bytes, hotspot 3,4\n"
    "  busy.ani: frame 2: image 1: 48x48, 32 bits, bmp, 9640 bytes, hotspot 24,24\n"
    "  busy.ani: step 3: frame 1, 100 ms\n"
    "-v adds each entry's directory fields, and names those the image's own header\n"
    "contradicts: 'entry 0x0, ... (the header differs: width, height)'.\n"
    "Only headers are read, nothing is decoded: an entry whose header cannot be read\n"
    "is an error line (FILE: BADI: image 3: why), one that lists may still fail\n"
    "to decode. A file no image can come from is an error, as in every command.\n"
    "\n"
    "--json gives one object per file:\n"
    "  {\"file\", \"format\", \"images\": [{\"index\", \"width\", \"height\", \"bitsPerPixel\",\n"
    "   \"encoding\", \"bytes\", \"paletteSize\", \"hotspot\": {\"x\", \"y\"}, \"entry\"}],\n"
    "   \"frames\": [{\"index\", \"images\": [...]}], \"steps\": [{\"frame\", \"delayMs\"}],\n"
    "   \"title\", \"author\"}\n"
    "(keys absent where they do not apply); a failure gives {\"file\", \"result\", \"error\"}.\n"
    "\n"
    "examples:\n"
    "  tamb list arrow.cur busy.ani\n"
    "  tamb list -v app.ico\n"
    "  tamb list -r --json icons/";

const char kInfoFooter[] =
    "\nDescribes each file as a host viewer sees it, without decoding: format, size and\n"
    "depth of the first image, number of images (steps of an animated cursor), file\n"
    "size, modification time and format name. A PNG file with an icon's name is\n"
    "described as the PNG image it is.\n"
    "\n"
    "--format STRING prints STRING for each file instead, as identify -format does:\n"
    "%f file, %w width, %h height, %d depth, %n count, %t type (ICO, CUR, ANI, PNG),\n"
    "\\n a new line, \\t a tab, \\\\ a backslash, %% a percent sign; any other escape is\n"
    "a wrong command line.\n"
    "\n"
    "--json gives one object per file, with the keys file, result, format, width,\n"
    "height, bitsPerPixel, imageCount, fileSize, modified, formatName, and error on\n"
    "a failure.\n"
    "\n"
    "examples:\n"
    "  tamb info app.ico\n"
    "  tamb info --format '%f %wx%h %d-bit %n %t\\n' icons/*.ico\n"
    "  tamb info --json -r icons/";

const char kCheckFooter[] =
    "\nTells which of the plug-in's formats each file is, matched as a host matches\n"
    "them: by the check function of the icon and cursor formats, by the signature of\n"
    "the animated cursor format. A file that no image can come from (no entries, no\n"
    "frames) is refused with its reason, as every command refuses it.\n"
    "\n"
    "--json gives one object per file, with the keys file, result, format, and error\n"
    "on a failure.\n"
    "\n"
    "examples:\n"
    "  tamb check download.ico\n"
    "  tamb check -q -r icons/ || echo 'some are not icons'";

const char kExtractFooter[] =
    "\nDecodes each chosen image on its own and writes it into DIR (without -o, the\n"
    "current folder, as icotool -x does) as NAME-INDEX.png for an icon or cursor and\n"
    "NAME-frameF-imageI.png for every image of every frame of an animated cursor,\n"
    "where NAME is the file's name with its extension and the indexes are those\n"
    "'tamb list' shows (from 0; icotool counts from 1): app.ico-3.png,\n"
    "busy.ani-frame2-image1.png. An animated cursor also gives NAME.webp, a lossless\n"
    "animated WebP that plays its steps with their delays, made of each frame's best\n"
    "image for --size (without it, the largest). When two inputs of one run have the\n"
    "same name, the later ones are written as NAME~2, NAME~3, ... so that no output\n"
    "of the run replaces another. Files already in DIR are replaced. Pictures are\n"
    "RGBA with straight alpha. Standard input is named stdin. --raw writes each\n"
    "chosen image as stored instead: a PNG stream as NAME-INDEX.png, a bitmap as\n"
    "NAME-INDEX.bmp with the file header a BMP file needs.\n"
    "\n"
    "The filters keep the images that match all of those given; --index is the\n"
    "image's index in its directory (in its frame), --size keeps each directory's\n"
    "best image for N pixels: exactly N x N with the most bits, else the smallest at\n"
    "least N each way, else the largest.\n"
    "A broken image is a failure line of its own (FILE: BADI: image 6: why) and the\n"
    "others are still written; a file no image can come from is one failure line.\n"
    "\n"
    "--json gives one object per file written: {\"file\", \"frame\", \"index\", \"width\",\n"
    "\"height\", \"bitsPerPixel\", \"png\" (or \"raw\")}; {\"file\", \"webp\", \"width\",\n"
    "\"height\", \"frames\": [{\"delayMs\"}]} for an animation; and one per failure:\n"
    "{\"file\", \"result\", \"frame\", \"image\", \"error\"}.\n"
    "\n"
    "examples:\n"
    "  tamb extract app.ico\n"
    "  tamb extract -o out app.ico\n"
    "  tamb extract --index 0 --index 2 -oout app.ico\n"
    "  tamb extract --size 48 -o out busy.ani\n"
    "  tamb extract --width 32 --height 32 --out=out -r icons/\n"
    "  tamb extract --raw --cursor -o out pointer.cur\n"
    "  cat busy.ani | tamb extract --json -o out -";

const char kThumbnailFooter[] =
    "\nWrites the best image of INPUT for SIZE pixels (of an animated cursor, of the\n"
    "frame its first step shows) as a PNG of at most SIZE x SIZE pixels, scaled down\n"
    "when it is larger, as a desktop thumbnailer does (share/thumbnailers/\n"
    "tamb.thumbnailer calls it with 'tamb thumbnail -s %s %i %o'). INPUT and OUTPUT\n"
    "may be file:// URIs; an OUTPUT of - is standard output; an OUTPUT that names\n"
    "INPUT is refused.\n"
    "\n"
    "examples:\n"
    "  tamb thumbnail -s 128 app.ico app.png\n"
    "  tamb thumbnail -s 64 file:///tmp/My%20Icons/app.ico - | display";

// Whole numbers in a range, with a message that says so.
CLI::Validator whole_number(uint32_t low, const char* what) {
    const std::string description = std::string("a whole number ") + what;
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoull(text) < low || std::stoull(text) > 0x7FFFFFFFull)
                return "needs " + description + ", not '" + text + "'";
            return "";
        },
        "", "");
}

void add_common(CLI::App* command, Options* o, bool takesFiles) {
    command->add_option("--plugin", o->plugin, "the plug-in module (default: libtamb.so beside tamb, or in its install prefix)")
        ->type_name("PATH");
    if (!takesFiles) return;
    command->add_flag("--json", o->json, "one JSON object per line instead of text");
    command->add_flag("-r,--recursive", o->recursive, "a folder stands for the icon and cursor files under it");
    command->add_flag("-q,--quiet", o->quiet, "print only errors (with --json, the failures' objects)");
    command->add_option("FILE", o->files, "the files to read")->required()->type_name("");
}

// CLI11's messages in the words of the program's other lines, "WHAT: words".
std::string reworded(const std::string& message) {
    auto ends_with = [&](const std::string& tail) {
        return message.size() >= tail.size() && message.compare(message.size() - tail.size(), tail.size(), tail) == 0;
    };
    const size_t colon = message.find(": ");
    const std::string what = message.substr(0, colon);
    const std::string rest = colon == std::string::npos ? "" : message.substr(colon + 2);
    for (const char* start : {"The following argument was not expected: ", "The following arguments were not expected: "})
        if (message.rfind(start, 0) == 0) return message.substr(std::string(start).size()) + ": not expected here";
    if (colon != std::string::npos && rest.rfind("At Most 1 required but received ", 0) == 0)
        return what + ": given " + rest.substr(32) + " times, once at most";
    if (colon != std::string::npos && ends_with(" missing")) {
        const size_t required = rest.find(" required ");
        if (required != std::string::npos && rest.find_first_not_of("0123456789") == required)
            return what + ": needs a value (" + rest.substr(required + 10, rest.size() - required - 10 - 8) + ")";
    }
    if (colon == std::string::npos && ends_with(" is required"))
        return message.substr(0, message.size() - 12) + ": is needed";
    return message;
}

std::string command_path(const CLI::App& app) {
    for (const CLI::App* sub : app.get_subcommands()) return "tamb " + sub->get_name();
    return "tamb";
}

}  // namespace

int parse_command_line(int argc, char** argv, Options* o) {
    *o = Options();
    CLI::App app(kDescription, "tamb");
    app.set_version_flag("--version", "tamb " TAMB_VERSION);
    app.footer(kFooter);
    app.require_subcommand(0, 1);
    app.fallthrough();
    app.add_option("--plugin", o->plugin, "the plug-in module (default: libtamb.so beside tamb, or in its install prefix)")
        ->type_name("PATH");

    CLI::App* list = app.add_subcommand("list", "every image of each file, the frames and steps of an animated cursor");
    list->add_flag("-v,--verbose", o->verbose, "also each entry's directory fields, marked where the image's header disagrees");
    add_common(list, o, true);
    list->footer(kFilesFooter + std::string("\n") + kListFooter);

    CLI::App* info = app.add_subcommand("info", "describe each file by its first image, as a host viewer does");
    info->add_option("--format", o->infoFormat, "print STRING for each file, with %f %w %h %d %n %t, \\n and \\t")
        ->type_name("STRING")
        ->check(format_fault);
    add_common(info, o, true);
    info->footer(kFilesFooter + std::string("\n") + kInfoFooter);

    CLI::App* check = app.add_subcommand("check", "tell which format each file is");
    add_common(check, o, true);
    check->footer(kFilesFooter + std::string("\n") + kCheckFooter);

    CLI::App* extract = app.add_subcommand("extract", "write the images as PNG, an animated cursor also as WebP");
    extract->add_option("-o,--out,--output", o->outputDir, "the folder to write into (made when missing; default: the current folder)")
        ->type_name("DIR")
        ->check([](const std::string& dir) { return dir.empty() ? std::string("needs a folder name") : ""; });
    extract->add_option("--size", o->size, "only the best image for N pixels of each icon, cursor or frame")
        ->type_name("N")
        ->check(whole_number(1, "of pixels from 1"));
    extract->add_option("-i,--index", o->indexes, "only the image of this index (in its frame); may be repeated, or N,M,...")
        ->type_name("N")
        ->allow_extra_args(false)
        ->delimiter(',')
        ->check(whole_number(0, "from 0"));
    extract->add_option("-w,--width", o->width, "only images W pixels wide")->type_name("W")->check(whole_number(1, "of pixels from 1"));
    extract->add_option("-H,--height", o->height, "only images H pixels high")->type_name("H")->check(whole_number(1, "of pixels from 1"));
    extract->add_option("-b,--bit-depth", o->bitDepth, "only images of B bits per pixel as stored (1, 4, 8, 16, 24, 32)")
        ->type_name("B")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                for (const char* depth : {"1", "4", "8", "16", "24", "32"})
                    if (text == depth) return "";
                return "needs a depth of 1, 4, 8, 16, 24 or 32 bits, not '" + text + "'";
            },
            "", ""));
    extract->add_flag_callback("--icon", [o] { o->kinds |= kIconImages; }, "only icon images (with --cursor: both)");
    extract->add_flag("--raw", o->raw, "write each image as stored: a PNG stream as .png, a bitmap as a .bmp file");
    extract->add_flag_callback("--cursor", [o] { o->kinds |= kCursorImages; }, "only cursor images (of .cur files and cursor frames)");
    add_common(extract, o, true);
    extract->footer(kFilesFooter + std::string("\n") + kExtractFooter);

    CLI::App* thumbnail = app.add_subcommand("thumbnail", "write one image as a PNG thumbnail, for file managers");
    thumbnail->add_option("-s,--size", o->size, "the largest edge in pixels")
        ->required()
        ->type_name("SIZE")
        ->check(whole_number(1, "of pixels from 1"));
    add_common(thumbnail, o, false);
    thumbnail->add_option("INPUT", o->input, "the icon or cursor file (- for standard input)")->required();
    thumbnail->add_option("OUTPUT", o->output, "the PNG file to write")->required();
    thumbnail->footer(kThumbnailFooter);

    CLI::App* create = add_create_command(&app, &o->create);
    CLI::App* xcursor = add_xcursor_command(&app, &o->xcursor);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::printf("%s", app.help("", CLI::AppFormatMode::All).c_str());
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return 0;
    } catch (const CLI::ParseError& e) {
        std::string message = reworded(e.what());
        // An unknown first word is CLI11's "argument not expected" at the top.
        if (app.get_subcommands().empty() && dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr &&
            !app.remaining().empty())
            message = "unknown command '" + app.remaining().front() + "'";
        std::fflush(stdout);
        std::fprintf(stderr, "tamb: %s (try '%s --help')\n", message.c_str(), command_path(app).c_str());
        return kUsageStatus;
    }

    const CLI::App* chosen = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    if (chosen == nullptr) {
        std::fprintf(stderr, "tamb: a command is needed: list, info, check, extract, thumbnail, create or xcursor (try 'tamb --help')\n");
        return kUsageStatus;
    }
    if (chosen == list) o->command = Command::List;
    if (chosen == info) o->command = Command::Info;
    if (chosen == check) o->command = Command::Check;
    if (chosen == extract) o->command = Command::Extract;
    if (chosen == thumbnail) o->command = Command::Thumbnail;
    if (chosen == create) o->command = Command::Create;
    if (chosen == xcursor) o->command = Command::Xcursor;
    for (std::string& file : o->files) file = path_of(file);
    o->input = path_of(o->input);
    o->output = path_of(o->output);
    return -1;
}

}  // namespace tamb
