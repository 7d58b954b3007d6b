/*
 * Builds a folder under a hidden temporary name and swaps it into its final place. begin makes the
 * staging folder, the caller fills it through path(), and commit renames it or exchanges it with
 * the folder already there. staging_ doubles as the mark of unfinished work: it is cleared once
 * the new folder is in place, and while it is set the destructor deletes that tree.
 */
#include "tools/tamb/writing/theme_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace tamb {
namespace {

namespace fs = std::filesystem;

void remove_tree(const std::string& path) {
    // With an error code remove_all reports failures there instead of throwing, which matters as
    // the destructor calls this.
    std::error_code ec;
    fs::remove_all(path, ec);  // never follows the links inside
}

}  // namespace

ThemeFolder::~ThemeFolder() {
    if (!staging_.empty()) remove_tree(staging_);
}

bool ThemeFolder::begin(const std::string& dir, const std::string& name, std::string* error) {
    final_ = dir + "/" + name;
    // Made in the same parent as the final name, so that the renames in commit stay within one
    // folder.
    std::string temp = dir + "/." + name.substr(0, 200) + ".XXXXXX";
    if (::mkdtemp(&temp[0]) == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    // Set only once the folder exists, so a failed begin leaves the destructor nothing to remove.
    staging_ = temp;
    // mkdtemp makes it private; a theme is read by everyone.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(staging_.c_str(), 0777 & ~mask);
    return true;
}

bool ThemeFolder::commit(std::string* error) {
    struct stat st;
    // lstat looks at a link itself, not at what it leads to, so that a link can be refused below.
    if (::lstat(final_.c_str(), &st) != 0) {
        if (errno != ENOENT || ::rename(staging_.c_str(), final_.c_str()) != 0) {
            *error = std::strerror(errno);
            return false;
        }
        staging_.clear();
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = S_ISLNK(st.st_mode) ? "a link, not a folder: not replaced" : "not a folder: not replaced";
        return false;
    }
    // After the exchange the staging name holds the old folder, and that is what gets removed.
    if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, final_.c_str(), RENAME_EXCHANGE) == 0) {
        remove_tree(staging_);  // now the old theme
        staging_.clear();
        return true;
    }
    // These three errors mean that the exchange is not supported here, and lead to the two renames
    // below; any other is a real failure.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        *error = std::strerror(errno);
        return false;
    }
    const std::string aside = staging_ + "~";
    if (::rename(final_.c_str(), aside.c_str()) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Between the two renames nothing stands at the final name. If this one fails the old folder
    // is moved back, and staging_ stays set for the destructor to clean up.
    if (::rename(staging_.c_str(), final_.c_str()) != 0) {
        *error = std::strerror(errno);
        ::rename(aside.c_str(), final_.c_str());
        return false;
    }
    remove_tree(aside);
    staging_.clear();
    return true;
}

}  // namespace tamb
