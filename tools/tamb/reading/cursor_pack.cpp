/*
 * Lists the top level of a pack's folder, sorts out the cursor files and the links that lead
 * elsewhere, then loads the text of one .inf file if there is one to choose. The folder's own path
 * is resolved first, because links are judged by comparing resolved paths. The number of entries
 * and the size of the .inf are both bounded. On failure *out may already hold part of the listing,
 * so callers must go by the return value.
 */
#include "tools/tamb/reading/cursor_pack.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "tools/tamb/reading/input.h"
#include "tools/tamb/reading/install_inf.h"

namespace tamb {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Whether a path, links resolved, lies under the folder (itself resolved).
bool inside(const fs::path& resolved, const fs::path& folder) {
    // The first component is tested instead of a text prefix: from /pack, the path /pack2/a.cur is
    // ../pack2/a.cur and is refused, though both begin alike.
    const fs::path rel = resolved.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace

bool read_pack_folder(const std::string& folder, PackFolder* out, std::string* error) {
    *out = PackFolder();
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(root, ec)) {
        *error = "not a folder";
        return false;
    }
    std::vector<std::string> infs;
    size_t entries = 0;
    fs::directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Counted before the extension is looked at, so files of other kinds use up the limit too:
        // entry 4096 passes, the next one fails.
        if (++entries > MAX_PACK_ENTRIES) {
            *error = "more than " + std::to_string(MAX_PACK_ENTRIES) + " entries, more than any cursor pack's";
            return false;
        }
        const fs::directory_entry& e = *it;
        const std::string name = e.path().filename().string();
        const std::string ext = lower(e.path().extension().string());
        if (ext != ".cur" && ext != ".ani" && ext != ".inf") continue;
        // Kept apart from ec, so that trouble with one entry neither ends the loop nor counts as a
        // failed listing.
        std::error_code lec;
        if (e.is_symlink(lec)) {
            // A link is read only when it leads to a file of the pack: a pack
            // unpacked from an archive must not make tamb read /etc/passwd.
            const fs::path target = fs::canonical(e.path(), lec);
            if (lec || !inside(target, root)) {
                out->outside.push_back(name);
                continue;
            }
        }
        // Follows links, so a link to a regular file of the pack passes and a folder named x.cur
        // does not.
        if (!e.is_regular_file(lec)) continue;
        if (ext == ".inf")
            infs.push_back(name);
        else
            out->files.push_back(name);
    }
    if (ec) {
        *error = "cannot list the folder: " + ec.message();
        return false;
    }
    // Directory order is unspecified; assign_roles lets the earlier file win a role, so sorting
    // keeps its result repeatable.
    std::sort(out->files.begin(), out->files.end());
    std::sort(out->outside.begin(), out->outside.end());
    // install.inf, or the pack's only .inf under another name.
    std::sort(infs.begin(), infs.end());
    // The last match wins: of INSTALL.INF and install.inf, the capitals sort first and the second
    // is taken.
    for (const std::string& n : infs)
        if (lower(n) == "install.inf") out->infName = n;
    if (out->infName.empty() && infs.size() == 1) out->infName = infs[0];
    if (out->infName.empty()) return true;
    const std::string path = (root / out->infName).string();
    const std::string why = open_failure(path);
    if (!why.empty()) {
        *error = out->infName + ": " + why;
        return false;
    }
    // One byte past the limit is asked for, so that a file of exactly MAX_INF_BYTES can be told
    // from a longer one.
    const Bytes bytes = read_head(path, MAX_INF_BYTES + 1);
    if (bytes.size() > MAX_INF_BYTES) {
        *error = out->infName + ": larger than " + std::to_string(MAX_INF_BYTES) + " bytes, more than any cursor pack's";
        return false;
    }
    out->inf.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace tamb
