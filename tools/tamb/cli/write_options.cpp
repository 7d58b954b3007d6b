/*
 * Declares the create and xcursor subcommands to CLI11, which parses into the caller's
 * CreateOptions and XcursorOptions. Each option is bound to a field by reference, so those structs
 * must stay alive and in place until parsing is over. Numbers are checked one at a time for form
 * and range; rules that depend on what the input files hold are not checked at this stage.
 */
#include "tools/tamb/cli/write_options.h"

#include <CLI/CLI.hpp>

namespace tamb {
namespace {

// CLI11 prints this below the option list. It repeats option names, limits and defaults in words,
// so a change to an option has to be made here too. The edge limit of 256 is one the --sizes check
// does not impose.
const char kCreateFooter[] =
    "\nWrites OUTPUT from the INPUTs: PNG files (one image each) and icons, cursors\n"
    "and animated cursors (their images, as decoded), in the order given. The\n"
    "output's name says what it is: .ico an icon, .cur a cursor (or --cursor),\n"
    ".ani an animated cursor whose frames are the inputs (each input's frames).\n"
    "\n"
    "Images of 256 pixels are stored as PNG, smaller ones as 32-bit bitmaps whose\n"
    "AND mask is set exactly where alpha is 0; --png or --bmp stores every image\n"
    "one way. --depth 8, 4 or 1 stores palette bitmaps, and refuses an image with\n"
    "more colours or with partly transparent pixels (transparent ones are stored\n"
    "black): nothing lossy happens without being asked. An image edge is 1 to 256\n"
    "pixels; --sizes makes the sizes listed from each frame's largest image, with\n"
    "the alpha-weighted scaler of 'tamb thumbnail' (images are only made smaller).\n"
    "\n"
    "A cursor's hot spot is --hotspot X,Y in the pixels of the input's largest\n"
    "image (the input's, whatever --sizes makes), scaled to each size; without it, a cursor input's own hot spots, else 0,0. An animated\n"
    "cursor shows each frame for --delay MS (default 100) or --delays MS,MS,...\n"
    "per frame, stored in jiffies of 1/60 s (the nearest, at least one); the steps\n"
    "are --sequence N,N,... (frames from 0) or the frames in order; one animated\n"
    "cursor given alone keeps its own steps and delays unless these are given. --title and\n"
    "--author are stored in Windows-1252; a character it lacks is refused.\n"
    "Every frame must have the same sizes unless --sizes makes them.\n"
    "\n"
    "Nothing is written when anything is refused; the output is written whole or\n"
    "not at all, and may not name an input. Exit status: 0 written, 1 refused\n"
    "input, 2 wrong command line.\n"
    "\n"
    "examples:\n"
    "  tamb create -o app.ico --sizes 16,24,32,48,64,128,256 app-512.png\n"
    "  tamb create -o app.ico a16.png a32.png a256.png\n"
    "  tamb create -o arrow.cur --hotspot 3,2 arrow32.png\n"
    "  tamb create -o busy.ani --delay 50 --hotspot 16,16 f0.png f1.png f2.png\n"
    "  tamb create -o pulse.ani --delays 50,50,100 --sequence 0,1,2,1 --title Pulse f0.png f1.png f2.png";

const char kXcursorFooter[] =
    "\nWrites one Xcursor file per cursor or animated cursor into DIR, named as the\n"
    "input without its extension: every image size of the file, its hot spots,\n"
    "and for an animated cursor every step with its delay, each size from the\n"
    "frame's own image of that size (or its best image scaled).\n"
    "\n"
    "--theme NAME takes one folder, a Windows cursor pack, and writes the X cursor\n"
    "theme DIR/NAME (cursors/ and index.theme). The roles come from the pack's\n"
    "install.inf when it has one, else from the usual file names; each role gets\n"
    "the names desktops look up (default, left_ptr, pointer, hand2, text, xterm,\n"
    "wait, watch, progress, ...), the first as a file, the rest as links to it.\n"
    "Roles the pack lacks are left out and named in the summary.\n"
    "\n"
    "examples:\n"
    "  tamb xcursor -o ~/.icons/mine/cursors arrow.cur busy.ani\n"
    "  tamb xcursor --theme Layan -o ~/.icons 'Layan cursors/'";

// Whole numbers, as the other commands take them.
CLI::Validator number(uint32_t low, uint32_t high) {
    // The bounds are captured by value because CLI11 keeps the validator and runs it after this
    // function has returned. The two empty strings leave the help free of a validator description.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            // Order matters: std::stoull throws on text without digits and on overflow, so digits
            // and length are tested first. Ten digits reach at most 9999999999, which fits 64
            // bits; 4294967296 therefore converts and is refused by the comparison with high.
            // Signs and spaces fail the digit test.
            if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoull(text) < low || std::stoull(text) > high)
                return "needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                       text + "'";
            // CLI11 takes an empty string as accepted and other text as the error.
            return "";
        },
        "", "");
}

}  // namespace

CLI::App* add_create_command(CLI::App* app, CreateOptions* o) {
    CLI::App* c = app->add_subcommand("create", "write an icon, cursor or animated cursor from PNG files");
    c->add_option("-o,--out,--output", o->output, "the file to write (.ico, .cur or .ani)")->required()->type_name("OUTPUT");
    // The comma splits one argument into several values, each checked by itself: 16,24,32 gives
    // three. Refusing extra arguments stops the list there, so in --sizes 16,32 app.png the file
    // name is left for INPUT.
    c->add_option("--sizes", o->sizes, "make these sizes from each frame's largest image")
        ->type_name("N,N,...")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->check(number(0, 0x7FFFFFFF));
    c->add_flag("--png", o->png, "store every image as PNG");
    c->add_flag("--bmp", o->bmp, "store every image as a bitmap");
    c->add_option("--depth", o->depth, "palette bitmaps of 8, 4 or 1 bits")->type_name("BITS")->check(number(1, 8));
    c->add_flag("--cursor", o->cursor, "a cursor, whatever the output's name");
    // One or two values are let through, so a lone X parses; code that reads hotspot has to look
    // at its size.
    c->add_option("--hotspot", o->hotspot, "a cursor's hot spot in the pixels of the input's largest image")
        ->type_name("X,Y")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->expected(1, 2)
        ->check(number(0, 65535));
    c->add_option("--delay", o->delay, "every frame's display time in milliseconds")->type_name("MS")->check(number(1, 0x7FFFFFFF));
    c->add_option("--delays", o->delays, "each frame's display time in milliseconds")
        ->type_name("MS,MS,...")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->check(number(1, 0x7FFFFFFF));
    // Frames count from 0, hence the lower bound. 0,1,2,1 makes four steps out of three frames;
    // whether a frame exists is unknown while parsing, as no input has been read.
    c->add_option("--sequence", o->sequence, "the frames the steps show, from 0")
        ->type_name("N,N,...")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->check(number(0, 65534));
    c->add_option("--title", o->title, "the animation's title")->type_name("TEXT");
    c->add_option("--author", o->author, "the animation's author")->type_name("TEXT");
    c->add_option("INPUT", o->inputs, "PNG, .ico, .cur or .ani files (- for standard input)")->required()->type_name("");
    c->footer(kCreateFooter);
    return c;
}

CLI::App* add_xcursor_command(CLI::App* app, XcursorOptions* o) {
    CLI::App* x = app->add_subcommand("xcursor", "write Xcursor files, or a cursor pack as an X cursor theme");
    x->add_option("-o,--out,--output", o->outputDir, "the folder to write into (made when missing)")
        ->required()
        ->type_name("DIR");
    // Kept in a variable because --inherits refers to it through needs, which makes --inherits
    // without --theme a parse error.
    CLI::Option* theme =
        x->add_option("--theme", o->theme, "the input is a pack folder; write the theme NAME")->type_name("NAME");
    // capture_default_str copies the field's value into the help at this moment, so o->inherits
    // must already hold its default.
    x->add_option("--inherits", o->inherits, "with --theme, the themes that lend what the pack lacks ('' none)")
        ->type_name("THEME,...")
        ->capture_default_str()
        ->needs(theme);
    // At least one input is required; the limit of one folder with --theme is not counted here.
    x->add_option("INPUT", o->inputs, ".cur or .ani files, or with --theme one folder")->required()->type_name("");
    x->footer(kXcursorFooter);
    return x;
}

}  // namespace tamb
