/*
 * Turns argv into an Options through CLI11 and answers help, version and usage errors itself.
 * parse_command_line builds a subcommand for each command, binds its options straight to the
 * fields of o and then parses; the texts at the top become the help footers, while whole_number
 * and add_common supply the checks and options that subcommands share. The result is -1 when a
 * command is left for the caller to run, with o->command set, and otherwise the exit status to end
 * with. No input file is opened here.
 */
#include "tools/tamb/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace tamb {
namespace {

const char kDescription[] =
    "Lists, checks and extracts the images of Windows icons (.ico), cursors (.cur)\n"
    "and animated cursors (.ani) through the tamb plug-in module.";

// The status for a wrong command line is returned below as kUsageStatus, so this text and that
// constant must agree.
const char kFooter[] =
    "A FILE of - is standard input. Exit status: 0 when every file succeeded,\n"
    "1 when any failed, 2 for a wrong command line, 130 after Ctrl-C.\n"
    "Errors are one line each on standard error: FILE: CODE: words.\n"
    "'tamb COMMAND --help' tells a command's options, with examples.";

// Goes in front of the footers of the commands that take FILE arguments; thumbnail, with its
// single INPUT, leaves it out.
const char kFilesFooter[] =
    "\nA FILE of - is standard input. A folder is an error unless -r is given; with -r\n"
    "it stands for the .ico, .cur and .ani files under it, in name order.";

// The sample size adds up: a 32x32 bitmap of 32 bits has a 40 byte header, 32 * 32 * 4 = 4096
// bytes of pixels and a mask of 32 rows of 4 bytes, 4264 in all.
const char kListFooter[] =
    "\nOne line per image: index, WxH, bits per pixel, png or bmp, bytes, and the hot\n"
    "spot of a cursor. An animated cursor lists its frames (the first image of each),\n"
    "then its steps with their frame and delay, then its title and author:\n"
    "  arrow.cur: image 0: 32x32, 32 bits, bmp, 4264 bytes, hotspot 3,4\n"
    "  busy.ani: step 3: frame 1, 100 ms\n"
    "Only headers are read, nothing is decoded: an entry whose header cannot be read\n"
    "is an error line (FILE: BADI: image 3: why), one that lists may still fail\n"
    "to decode.\n"
    "\n"
    "--json gives one object per file:\n"
    "  {\"file\", \"format\", \"images\": [{\"index\", \"width\", \"height\", \"bitsPerPixel\",\n"
    "   \"encoding\", \"bytes\", \"hotspot\": {\"x\", \"y\"}}], \"frames\": [...],\n"
    "   \"steps\": [{\"frame\", \"delayMs\"}], \"title\", \"author\"}\n"
    "(keys absent where they do not apply); a failure gives {\"file\", \"result\", \"error\"}.\n"
    "\n"
    "examples:\n"
    "  tamb list arrow.cur busy.ani\n"
    "  tamb list -r --json icons/";

const char kInfoFooter[] =
    "\nDescribes each file as a host viewer sees it, without decoding: format, size and\n"
    "depth of the first image, number of images (steps of an animated cursor), file\n"
    "size, modification time and format name.\n"
    "\n"
    "--json gives one object per file, with the keys file, result, format, width,\n"
    "height, bitsPerPixel, imageCount, fileSize, modified, formatName, and error on\n"
    "a failure.\n"
    "\n"
    "examples:\n"
    "  tamb info app.ico\n"
    "  tamb info --json -r icons/";

const char kCheckFooter[] =
    "\nTells which of the plug-in's formats each file is, matched as a host matches\n"
    "them: by the check function of the icon and cursor formats, by the signature of\n"
    "the animated cursor format.\n"
    "\n"
    "--json gives one object per file, with the keys file, result, format, and error\n"
    "on a failure.\n"
    "\n"
    "examples:\n"
    "  tamb check download.ico\n"
    "  tamb check -q -r icons/ || echo 'some are not icons'";

const char kExtractFooter[] =
    "\nDecodes each file and writes its images into DIR as NAME-INDEX.png, where NAME\n"
    "is the file's name with its extension and INDEX the image's index as 'tamb list'\n"
    "shows it (from 0; for an animated cursor, the step): arrow.cur-0.png,\n"
    "app.ico-3.png. An animated cursor also gives NAME.webp, a lossless animated WebP\n"
    "that plays its steps with their delays. When two inputs of one run have the same\n"
    "name, the later ones are written as NAME~2, NAME~3, ... so that no output of the\n"
    "run replaces another. Files already in DIR are replaced. Pictures are RGBA with\n"
    "straight alpha. Standard input is named stdin.\n"
    "\n"
    "The filters keep the images that match all of those given; for an animated\n"
    "cursor --index picks steps and the others look at each step's frame image.\n"
    "A file that yields no image is an error (FILE: no images). A file that fails\n"
    "keeps the pictures decoded before the failure (of an animated cursor, its\n"
    "frames in file order) and says why: FILE: BADI: image 6: why.\n"
    "\n"
    "--json gives one object per file written: {\"file\", \"index\", \"width\", \"height\",\n"
    "\"png\"} and \"delayMs\" for a step; {\"file\", \"webp\", \"width\", \"height\", \"frames\":\n"
    "[{\"delayMs\"}]} for an animation; and one per failure: {\"file\", \"result\",\n"
    "\"error\"}.\n"
    "\n"
    "examples:\n"
    "  tamb extract -o out app.ico\n"
    "  tamb extract --index 0 --index 2 -oout app.ico\n"
    "  tamb extract --width 32 --height 32 --out=out -r icons/\n"
    "  cat busy.ani | tamb extract --json -o out -";

const char kThumbnailFooter[] =
    "\nWrites the image of INPUT nearest SIZE pixels (an animated cursor's first step)\n"
    "as a PNG of at most SIZE x SIZE pixels, scaled down when it is larger, as a\n"
    "desktop thumbnailer does (share/thumbnailers/tamb.thumbnailer calls it with\n"
    "'tamb thumbnail -s %s %i %o').\n"
    "\n"
    "example:\n"
    "  tamb thumbnail -s 128 app.ico app.png";

// Whole numbers in a range, with a message that says so.
CLI::Validator whole_number(uint32_t low, const char* what) {
    // The validator outlives this call, so the lambda below captures the text and the limit by
    // value.
    const std::string description = std::string("a whole number ") + what;
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            // The order matters: stoull throws on text without digits and on numbers past its
            // range, so it runs only on 1 to 10 digits. 4294967295 gets that far and is refused as
            // above 0x7FFFFFFF (2147483647); 000000000032 is refused for its length alone.
            if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoull(text) < low || std::stoull(text) > 0x7FFFFFFFull)
                return "needs " + description + ", not '" + text + "'";
            // To CLI11 an empty string means the value is accepted; other text is the error
            // message.
            return "";
        },
        "", "");
}

void add_common(CLI::App* command, Options* o, bool takesFiles) {
    command->add_option("--plugin", o->plugin, "the plug-in module (default: libtamb.so beside tamb, or in its install prefix)")
        ->type_name("PATH");
    // thumbnail stops here: it names one input and one output, and has no use for lists, folders
    // or JSON.
    if (!takesFiles) return;
    command->add_flag("--json", o->json, "one JSON object per line instead of text");
    command->add_flag("-r,--recursive", o->recursive, "a folder stands for the icon and cursor files under it");
    command->add_flag("-q,--quiet", o->quiet, "print only errors (with --json, the failures' objects)");
    command->add_option("FILE", o->files, "the files to read")->required()->type_name("");
}

std::string command_path(const CLI::App& app) {
    // Without arguments get_subcommands gives the subcommands met while parsing, so this yields
    // "tamb extract" once that word was read, even if a later argument failed, and plain "tamb"
    // before.
    for (const CLI::App* sub : app.get_subcommands()) return "tamb " + sub->get_name();
    return "tamb";
}

}  // namespace

// Returns -1 to go on with o->command, or an exit status when the run is over. The options write
// into *o during the parse, so after an error it may be partly filled.
int parse_command_line(int argc, char** argv, Options* o) {
    *o = Options();
    CLI::App app(kDescription, "tamb");
    app.set_version_flag("--version", "tamb " TAMB_VERSION);
    app.footer(kFooter);
    // Zero is allowed so that a missing command gets the message further down, which lists the
    // commands, instead of CLI11's own.
    app.require_subcommand(0, 1);
    // Subcommands copy this setting when they are added, so it has to come before them. It lets an
    // option that a subcommand does not know be tried on the program itself.
    app.fallthrough();
    app.add_option("--plugin", o->plugin, "the plug-in module (default: libtamb.so beside tamb, or in its install prefix)")
        ->type_name("PATH");

    CLI::App* list = app.add_subcommand("list", "every image of each file, the frames and steps of an animated cursor");
    add_common(list, o, true);
    // The std::string in the middle is needed because two character arrays cannot be added. With
    // the newline that opens the next text it leaves a blank line between the two.
    list->footer(kFilesFooter + std::string("\n") + kListFooter);

    CLI::App* info = app.add_subcommand("info", "describe each file by its first image, as a host viewer does");
    add_common(info, o, true);
    info->footer(kFilesFooter + std::string("\n") + kInfoFooter);

    CLI::App* check = app.add_subcommand("check", "tell which format each file is");
    add_common(check, o, true);
    check->footer(kFilesFooter + std::string("\n") + kCheckFooter);

    CLI::App* extract = app.add_subcommand("extract", "write the images as PNG, an animated cursor also as WebP");
    extract->add_option("-o,--out,--output", o->outputDir, "the folder to write into (made when missing)")
        ->required()
        ->type_name("DIR")
        ->check([](const std::string& dir) { return dir.empty() ? std::string("needs a folder name") : ""; });
    // Shares o->size with thumbnail's -s; at most one subcommand is taken per run, so the two
    // cannot clash.
    extract->add_option("--size", o->size, "of an icon or cursor, ask the plug-in for the one image nearest N pixels")
        ->type_name("N")
        ->check(whole_number(1, "of pixels from 1"));
    // A vector option would otherwise go on taking the words after it, and '--index 0 app.ico'
    // could read app.ico as an index. The delimiter splits 0,2 into two values, and each is
    // checked by itself.
    extract->add_option("-i,--index", o->indexes, "only the image (step) of this index; may be repeated, or N,M,...")
        ->type_name("N")
        ->allow_extra_args(false)
        ->delimiter(',')
        ->check(whole_number(0, "from 0"));
    extract->add_option("-w,--width", o->width, "only images W pixels wide")->type_name("W")->check(whole_number(1, "of pixels from 1"));
    // Capital H, since CLI11 keeps -h for help.
    extract->add_option("-H,--height", o->height, "only images H pixels high")->type_name("H")->check(whole_number(1, "of pixels from 1"));
    extract->add_option("-b,--bit-depth", o->bitDepth, "only images of B bits per pixel as stored (1, 4, 8, 16, 24, 32)")
        ->type_name("B")
        ->check(whole_number(1, "of bits from 1"));
    add_common(extract, o, true);
    extract->footer(kFilesFooter + std::string("\n") + kExtractFooter);

    CLI::App* thumbnail = app.add_subcommand("thumbnail", "write one image as a PNG thumbnail, for file managers");
    thumbnail->add_option("-s,--size", o->size, "the largest edge in pixels")
        ->required()
        ->type_name("SIZE")
        ->check(whole_number(1, "of pixels from 1"));
    add_common(thumbnail, o, false);
    // Positionals are filled in the order they are added: the first word is INPUT, the second
    // OUTPUT.
    thumbnail->add_option("INPUT", o->input, "the icon or cursor file (- for standard input)")->required();
    thumbnail->add_option("OUTPUT", o->output, "the PNG file to write")->required();
    thumbnail->footer(kThumbnailFooter);

    // The help and version exceptions derive from ParseError, so their handlers must stand before
    // it, or --help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Once a subcommand was read, help() gives that subcommand's text. It is printed through
        // "%s" because thumbnail's footer holds %s, %i and %o, which as a format string would ask
        // for arguments.
        std::printf("%s", app.help().c_str());
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::printf("%s", app.help("", CLI::AppFormatMode::All).c_str());
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return 0;
    } catch (const CLI::ParseError& e) {
        // With no subcommand read, 'tamb lsit a.ico' leaves both words over, and the first of them
        // is named: unknown command 'lsit'. After a subcommand CLI11's own message stands.
        std::string message = e.what();
        // An unknown first word is CLI11's "argument not expected" at the top.
        if (app.get_subcommands().empty() && dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr &&
            !app.remaining().empty())
            message = "unknown command '" + app.remaining().front() + "'";
        // Keeps earlier output ahead of the error when both streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "tamb: %s (try '%s --help')\n", message.c_str(), command_path(app).c_str());
        return kUsageStatus;
    }

    const CLI::App* chosen = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    if (chosen == nullptr) {
        std::fprintf(stderr, "tamb: a command is needed: list, info, check, extract or thumbnail (try 'tamb --help')\n");
        return kUsageStatus;
    }
    // Compared by the pointers add_subcommand returned, so the command words can change without
    // touching this. A new subcommand needs its line here, or o->command keeps its default.
    if (chosen == list) o->command = Command::List;
    if (chosen == info) o->command = Command::Info;
    if (chosen == check) o->command = Command::Check;
    if (chosen == extract) o->command = Command::Extract;
    if (chosen == thumbnail) o->command = Command::Thumbnail;
    return -1;
}

}  // namespace tamb
