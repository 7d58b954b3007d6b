// tamb xcursor: cursors and animated cursors as Xcursor files, and a whole
// Windows cursor pack as an X cursor theme.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <unistd.h>

#include "tools/tamb/writing/atomic_file.h"
#include "tools/tamb/commands/commands.h"
#include "tools/tamb/cli/interrupt.h"
#include "tools/tamb/reading/cursor_pack.h"
#include "tools/tamb/reading/cursor_roles.h"
#include "tools/tamb/reading/input.h"
#include "tools/tamb/reading/picture_input.h"
#include "tools/tamb/writing/theme_folder.h"
#include "tools/tamb/writing/xcursor_writer.h"

namespace tamb {
namespace {

namespace fs = std::filesystem;

// Cuts the last extension only, so "big.arrow.cur" gives "big.arrow"; a name whose only dot is its
// first character, such as ".cur", is kept whole rather than becoming empty.
std::string stem_of(const std::string& name) {
    std::string n = output_name(name);
    const size_t dot = n.rfind('.');
    return dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
}

// A folder that already exists counts as success. The is_directory check also catches a path where
// creation reported no error yet no folder stands, which is why the message has words for an empty
// ec.
bool make_dir(const std::string& dir, std::string* error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        *error = dir + ": " + cannot("make the folder", ec ? ec.message() : "it is not a folder");
        return false;
    }
    return true;
}

// False with the words of the fault; *outputsFault when it is the output's
// (the failure line then names the output, not the input).
bool convert(const std::string& input, const std::string& output, std::string* error, bool* outputsFault) {
    *outputsFault = false;
    SourceFile file;
    if (!file.open(input, error)) return false;
    XCursor x;
    if (!xcursor_images(file, &x, error)) return false;
    // Checked before the write, so an input without images leaves no output file behind.
    if (x.entries.empty()) {
        *error = "no images";
        return false;
    }
    std::string why;
    if (!write_xcursor(output, x, &why)) {
        *error = cannot("write", why);
        *outputsFault = true;
        return false;
    }
    return true;
}

// Converts each input on its own: a failure is told and turns the status to 1, but the remaining
// inputs are still converted.
int run_files(const XcursorOptions& o) {
    std::string error;
    if (!make_dir(o.outputDir, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int status = 0;
    // Inputs of one name (arrow.cur and arrow.ani) never replace each
    // other: the later ones are NAME~2, NAME~3...
    std::map<std::string, int> seen;
    for (const std::string& in : o.inputs) {
        const std::string stem = stem_of(in);
        // A stem not seen yet starts at 0, so its first input gets n = 1 and no suffix, and the
        // second gets n = 2 and "~2". The number is taken before converting, so an input that
        // fails still uses up its own.
        const int n = ++seen[stem];
        const std::string out = o.outputDir + "/" + stem + (n > 1 ? "~" + std::to_string(n) : "");
        bool outputsFault = false;
        if (!convert(in, out, &error, &outputsFault)) {
            // The words from convert name no file, so the name is put in front here: the output's
            // when writing failed, else the input's.
            std::fprintf(stderr, "%s: %s\n", (outputsFault ? out : in).c_str(), error.c_str());
            status = 1;
            continue;
        }
        std::printf("%s\n", out.c_str());
    }
    return status;
}

// A theme name is one folder name of printable characters: it never leads
// out of DIR, and index.theme's lines stay one line each.
bool plain_name(const std::string& name) {
    // The limit counts bytes, not characters, so a name in UTF-8 reaches it with fewer letters.
    if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
    // Read as unsigned char, the bytes of a UTF-8 letter are 0x80 and above and pass; as a signed
    // char they would be negative and be refused as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/') return false;
    return true;
}

// The name as a terminal shows it safely: control characters as \xNN.
std::string shown(const std::string& name) {
    std::string out;
    // Unsigned here too, or bytes from 0x80 up could compare as below 0x20. The escape byte 0x1B
    // comes out as the four characters \x1B.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
    return out;
}

// Writes the role's cursor under its first name and links the others to
// it; the mirrored names likewise from a mirrored copy. The number of
// names written, or -1 with the reason.
int write_role(const CursorRole& role, const std::string& input, const std::string& cursors, bool* inverting,
               std::string* error) {
    // Stays open for the whole function, because the mirrored copy is charged to this same file's
    // budget further down.
    SourceFile file;
    if (!file.open(input, error)) return -1;
    XCursor x;
    if (!xcursor_images(file, &x, error)) return -1;
    if (x.entries.empty()) {
        *error = "no images";
        return -1;
    }
    *inverting = x.inverting;
    std::string why;
    // Gives the count of names made, 0 for an empty list and -1 on failure. Its errors carry the
    // output path themselves, since run_theme puts the pack's input file in front of them.
    auto write = [&](const std::vector<const char*>& names, const XCursor& c) {
        if (names.empty()) return 0;
        const std::string first = cursors + "/" + names[0];
        if (!write_xcursor(first, c, &why)) {
            *error = first + ": cannot write: " + why;
            return -1;
        }
        for (size_t k = 1; k < names.size(); ++k) {
            std::error_code ec;
            // The target is the bare first name, which resolves in the link's own folder, so the
            // links still hold when the whole theme folder is moved or renamed. A link name that
            // already exists is an error, so the role tables must not give one name twice.
            fs::create_symlink(names[0], cursors + "/" + names[k], ec);
            if (ec) {
                *error = cursors + "/" + names[k] + ": cannot link: " + ec.message();
                return -1;
            }
        }
        return int(names.size());
    };
    // The plain names must be written before mirror() runs, as it works on x itself and no
    // unmirrored copy is kept.
    const int plain = write(role.xnames, x);
    if (plain < 0 || role.mirrored.empty()) return plain;
    // The mirror is one more copy of the file's pictures.
    if (!file.charge(xcursor_bytes(x))) {
        *error = "the mirrored copy passes the input's budget";
        return -1;
    }
    mirror(&x);
    const int mirrored = write(role.mirrored, x);
    // Both sets count together: 5 plain and 3 mirrored names give 8.
    return mirrored < 0 ? -1 : plain + mirrored;
}

// Arguments, pack and roles are all checked before the first folder is made, so a bad option or a
// pack with nothing usable leaves the output directory untouched. The theme is then built under
// theme.path() and takes effect through commit().
int run_theme(const XcursorOptions& o) {
    if (!plain_name(o.theme)) {
        return usage_error("xcursor", "--theme needs a plain folder name of printable characters, not '" + shown(o.theme) + "'");
    }
    // Starts with one empty name so that back() is valid from the first character. "a,b" gives two
    // names; "a,,b" or a trailing comma leaves an empty one, which plain_name refuses below.
    std::vector<std::string> inherits(1);
    for (char c : o.inherits) {
        if (c == ',')
            inherits.emplace_back();
        else
            inherits.back() += c;
    }
    // An empty option would otherwise leave that one empty name and be refused; cleared, it means
    // that index.theme gets no Inherits line.
    if (o.inherits.empty()) inherits.clear();
    // The option's text goes into index.theme as it was given, so a line break in any name would
    // add a line of its own there.
    for (const std::string& t : inherits)
        if (!plain_name(t)) {
            return usage_error("xcursor", "--inherits needs theme names of printable characters, separated by "
                                          "commas, not '" + shown(o.inherits) + "'");
        }
    if (o.inputs.size() != 1) {
        return usage_error("xcursor", "--theme takes one pack folder");
    }
    const std::string pack = o.inputs[0];
    std::string error;
    PackFolder folder;
    if (!read_pack_folder(pack, &folder, &error)) {
        std::fprintf(stderr, "%s: %s\n", pack.c_str(), error.c_str());
        return 1;
    }
    PackRoles roles;
    if (!assign_roles(folder.inf, folder.files, &roles, &error)) {
        std::fprintf(stderr, "%s: %s\n", pack.c_str(), error.c_str());
        return 1;
    }
    // Only warnings: lines of install.inf that could not be read do not stop the run or change its
    // status.
    for (const std::string& line : roles.unread)
        std::fprintf(stderr, "%s/%s: %s\n", pack.c_str(), folder.infName.c_str(), line.c_str());
    if (folder.files.empty()) {
        std::fprintf(stderr, "%s: no .cur or .ani files%s; nothing written\n", pack.c_str(),
                     folder.outside.empty() ? "" : " (links that lead out of the pack are not followed)");
        return 1;
    }
    if (std::none_of(roles.roles.begin(), roles.roles.end(), [](const RoleFile& r) { return r.file >= 0; })) {
        std::fprintf(stderr, "%s: none of its %zu cursors plays a role (%s); nothing written\n", pack.c_str(),
                     folder.files.size(), joined(folder.files).c_str());
        return 1;
    }

    if (!make_dir(o.outputDir, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Used in messages alone, as the place the user asked for; the files themselves are written
    // under theme.path().
    const std::string root = o.outputDir + "/" + o.theme;
    ThemeFolder theme;
    if (!theme.begin(o.outputDir, o.theme, &error)) {
        std::fprintf(stderr, "%s: cannot make the folder: %s\n", root.c_str(), error.c_str());
        return 1;
    }
    const std::string cursors = theme.path() + "/cursors";
    if (!make_dir(cursors, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int status = 0;
    std::vector<std::string> missing, lines, invertingRoles;
    size_t found = 0, fromInf = 0, names = 0;
    // roles.roles runs parallel to cursor_roles(), so r must index both: the order of the one
    // cannot change without the other.
    for (size_t r = 0; r < roles.roles.size() && !interrupted(); ++r) {
        const CursorRole& role = cursor_roles()[r];
        const RoleFile& rf = roles.roles[r];
        if (rf.file < 0) {
            missing.push_back(role.name +
                              (rf.infNamed.empty() ? "" : " (install.inf names " + rf.infNamed + ", which the pack lacks)"));
            continue;
        }
        const std::string& file = folder.files[size_t(rf.file)];
        bool inverting = false;
        const int written = write_role(role, pack + "/" + file, cursors, &inverting, &error);
        // One cursor that fails does not stop the theme: its role is listed as missing and the
        // status becomes 1, but the others are still written and committed.
        if (written < 0) {
            std::fprintf(stderr, "%s/%s: %s\n", pack.c_str(), file.c_str(), error.c_str());
            missing.push_back(role.name);
            status = 1;
            continue;
        }
        ++found;
        fromInf += rf.from == RoleFile::INSTALL_INF;
        names += size_t(written);
        if (inverting) invertingRoles.push_back(role.name);
        std::string from = rf.from == RoleFile::INSTALL_INF ? "install.inf" : "its name";
        if (!rf.infNamed.empty()) from += "; install.inf names " + rf.infNamed + ", which the pack lacks";
        // The first X name is spelled out and so taken off the count: 4 names written print as
        // that name "and 3 more names". This needs each role to have at least one X name.
        lines.push_back(std::string(role.name) + ": " + file + " (" + from + "): " + role.xnames[0] + " and " +
                        std::to_string(written - 1) + " more names");
    }
    // The loop also ends early on an interrupt, so this must come before commit(), or a theme with
    // only some of its roles would be put in place.
    if (interrupted()) {
        std::fprintf(stderr, "%s: interrupted; nothing written\n", root.c_str());
        return 1;
    }
    if (found == 0) {
        std::fprintf(stderr, "%s: no cursor of the pack could be converted; nothing written\n", pack.c_str());
        return 1;
    }
    std::string index = "[Icon Theme]\nName=" + o.theme + "\nComment=" + o.theme +
                        " cursors, converted from a Windows cursor pack by tamb\n";
    if (!inherits.empty()) index += "Inherits=" + o.inherits + "\n";
    auto put = [&](std::FILE* f, std::string* e) {
        if (std::fwrite(index.data(), 1, index.size(), f) == index.size()) return true;
        *e = "short write";
        return false;
    };
    // Written into the theme before commit(), so that the folder is complete with its index when
    // it is put in place.
    if (!write_atomically(theme.path() + "/index.theme", put, &error)) {
        std::fprintf(stderr, "%s/index.theme: cannot write: %s\n", root.c_str(), error.c_str());
        return 1;
    }
    // Comes before the printing on standard output, so that no role is listed as converted for a
    // theme that could not be put in place.
    if (!theme.commit(&error)) {
        std::fprintf(stderr, "%s: cannot write: %s\n", root.c_str(), error.c_str());
        return 1;
    }
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    std::vector<std::string> unused;
    for (int f : roles.unused) unused.push_back(folder.files[size_t(f)]);
    if (!unused.empty()) std::printf("no role: %s\n", joined(unused).c_str());
    if (!folder.outside.empty())
        std::printf("not followed (links that lead out of the pack): %s\n", joined(folder.outside).c_str());
    if (!invertingRoles.empty())
        std::printf("inverting pixels, shown black edged with white: %s\n", joined(invertingRoles).c_str());
    // With 12 roles found and 9 of them from the inf, this reads "9 from install.inf, 3 by file
    // name"; without an install.inf the split says nothing and is replaced.
    std::string from = std::to_string(fromInf) + " from install.inf, " + std::to_string(found - fromInf) + " by file name";
    if (folder.inf.empty()) from = "by file name";
    std::printf("%s: %zu roles (%s), %zu names, missing: %s\n", root.c_str(), found, from.c_str(), names,
                missing.empty() ? "none" : joined(missing).c_str());
    return status;
}

}  // namespace

int run_xcursor(const XcursorOptions& options) {
    int status = options.theme.empty() ? run_files(options) : run_theme(options);
    std::string error;
    // Runs after a partly failed run too, since the outputs that did succeed still need to reach
    // the disk. It is skipped after a usage error, and when the output folder could not be made.
    if (status != kUsageStatus && fs::is_directory(options.outputDir) && !sync_outputs(options.outputDir, &error)) {
        error_line(options.outputDir, cannot("sync", error));
        status = kFailedStatus;
    }
    // A usage status is passed on unchanged; any other is reduced to failed or not before
    // exit_status turns it into the program's answer.
    return status == kUsageStatus ? status : exit_status(status != kDoneStatus);
}

}  // namespace tamb
