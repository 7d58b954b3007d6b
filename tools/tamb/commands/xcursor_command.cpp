// tamb xcursor: cursors and animated cursors as Xcursor files, and a whole
// Windows cursor pack as an X cursor theme.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <unistd.h>

#include "tools/tamb/cli/interrupt.h"
#include "tools/tamb/writing/atomic_file.h"
#include "tools/tamb/commands/commands.h"
#include "tools/tamb/reading/cursor_roles.h"
#include "tools/tamb/reading/input.h"
#include "tools/tamb/reading/picture_input.h"
#include "tools/tamb/writing/xcursor_writer.h"

namespace tamb {
namespace {

namespace fs = std::filesystem;

std::string stem_of(const std::string& name) {
    std::string n = output_name(name);
    const size_t dot = n.rfind('.');
    return dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
}

bool make_dir(const std::string& dir, std::string* error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        *error = dir + ": " + cannot("make the folder", ec ? ec.message() : "it is not a folder");
        return false;
    }
    return true;
}

bool convert(const std::string& input, const std::string& output, std::string* error) {
    SourceFile file;
    if (!file.open(input, error)) return false;
    XCursor x;
    if (!xcursor_images(file, &x, error)) return false;
    if (x.entries.empty()) {
        *error = "no images";
        return false;
    }
    std::string why;
    if (!write_xcursor(output, x, &why)) {
        *error = output + ": " + cannot("write", why);
        return false;
    }
    return true;
}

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
        const int n = ++seen[stem];
        const std::string out = o.outputDir + "/" + stem + (n > 1 ? "~" + std::to_string(n) : "");
        if (!convert(in, out, &error)) {
            std::fprintf(stderr, "%s: %s\n", in.c_str(), error.c_str());
            status = 1;
            continue;
        }
        std::printf("%s\n", out.c_str());
    }
    return status;
}

// A theme name is one plain folder name: it never leads out of DIR.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

int run_theme(const XcursorOptions& o) {
    if (!plain_name(o.theme)) {
        return usage_error("xcursor", "--theme needs a plain folder name, not '" + o.theme + "'");
    }
    if (o.inputs.size() != 1) {
        return usage_error("xcursor", "--theme takes one pack folder");
    }
    const std::string pack = o.inputs[0];
    std::error_code ec;
    if (!fs::is_directory(pack, ec)) {
        std::fprintf(stderr, "%s: not a folder\n", pack.c_str());
        return 1;
    }
    // The pack's cursors and install.inf, in name order (not its subfolders).
    std::vector<std::string> files;
    std::string inf, infPath;
    for (const auto& e : fs::directory_iterator(pack, ec)) {
        if (!e.is_regular_file(ec)) continue;
        const std::string name = e.path().filename().string();
        const std::string ext = lower(e.path().extension().string());
        if (ext == ".cur" || ext == ".ani") files.push_back(name);
        if (lower(name) == "install.inf") infPath = e.path().string();
    }
    std::string error;
    if (!infPath.empty()) {
        Bytes text;
        if (!read_input(infPath, &text, &error)) {
            std::fprintf(stderr, "%s: %s\n", infPath.c_str(), error.c_str());
            return 1;
        }
        inf.assign(text.begin(), text.end());
    }
    std::sort(files.begin(), files.end());
    std::vector<int> roles;
    if (!assign_roles(inf, files, &roles, &error)) {
        std::fprintf(stderr, "%s: %s\n", pack.c_str(), error.c_str());
        return 1;
    }

    const std::string root = o.outputDir + "/" + o.theme, cursors = root + "/cursors";
    if (!make_dir(cursors, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int status = 0;
    std::vector<std::string> missing;
    size_t found = 0;
    for (size_t r = 0; r < roles.size(); ++r) {
        const CursorRole& role = cursor_roles()[r];
        if (roles[r] < 0) {
            missing.push_back(role.name);
            continue;
        }
        const std::string& file = files[size_t(roles[r])];
        if (!convert(pack + "/" + file, cursors + "/" + role.xnames[0], &error)) {
            std::fprintf(stderr, "%s/%s: %s\n", pack.c_str(), file.c_str(), error.c_str());
            missing.push_back(role.name);
            status = 1;
            continue;
        }
        ++found;
        std::string names = role.xnames[0];
        for (size_t k = 1; k < role.xnames.size(); ++k) {
            const std::string link = cursors + "/" + role.xnames[k];
            fs::remove(link, ec);
            fs::create_symlink(role.xnames[0], link, ec);
            if (ec) {
                std::fprintf(stderr, "%s: cannot link: %s\n", link.c_str(), ec.message().c_str());
                status = 1;
            }
            names += std::string(", ") + role.xnames[k];
        }
        std::printf("%s: %s: %s\n", role.name, file.c_str(), names.c_str());
    }
    const std::string index = "[Icon Theme]\nName=" + o.theme + "\nComment=" + o.theme +
                              " cursors, converted from a Windows cursor pack by tamb\n";
    auto put = [&](std::FILE* f, std::string* e) {
        if (std::fwrite(index.data(), 1, index.size(), f) == index.size()) return true;
        *e = "short write";
        return false;
    };
    if (!write_atomically(root + "/index.theme", put, &error)) {
        std::fprintf(stderr, "%s/index.theme: cannot write: %s\n", root.c_str(), error.c_str());
        status = 1;
    }
    std::string lacking;
    for (const std::string& m : missing) lacking += (lacking.empty() ? "" : ", ") + m;
    std::printf("%s: %zu roles%s, missing: %s\n", root.c_str(), found, inf.empty() ? " by file name" : " from install.inf",
                lacking.empty() ? "none" : lacking.c_str());
    return status;
}

}  // namespace

int run_xcursor(const XcursorOptions& options) {
    int status = options.theme.empty() ? run_files(options) : run_theme(options);
    std::string error;
    if (status != kUsageStatus && fs::is_directory(options.outputDir) && !sync_outputs(options.outputDir, &error)) {
        error_line(options.outputDir, cannot("sync", error));
        status = kFailedStatus;
    }
    return status == kUsageStatus ? status : exit_status(status != kDoneStatus);
}

}  // namespace tamb
