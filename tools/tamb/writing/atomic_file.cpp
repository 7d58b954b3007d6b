/*
 * Writes a file by way of a temporary one in the same folder: mkstemp makes it, the caller's
 * function fills it, and a rename puts it at its final name. The temporary name is registered with
 * the interrupt code while signals are held, and taken off again once the file is renamed or
 * removed. After the file is made, one ok flag carries the outcome through each step, so the first
 * failure keeps its words and leads to the unlink. Durability is separate: sync_outputs has to be
 * called after the writes.
 */
#include "tools/tamb/writing/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/tamb/cli/interrupt.h"

namespace tamb {
namespace {

mode_t new_file_mode() {
    // mkstemp makes the file private; new outputs get the usual umask'd mode.
    static const mode_t mode = [] {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // new files 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }();
    return mode;
}

std::string system_words(int e) { return std::strerror(e); }

}  // namespace

bool write_atomically(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& write,
                      std::string* error, WriteFault* fault) {
    if (fault != nullptr) *fault = WriteFault();
    struct stat old {};
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) {
        *error = "it is a folder";
        return false;
    }
    if (replacing && !S_ISREG(old.st_mode)) {
        *error = "it is not a regular file (a FIFO, a device or a socket is never replaced)";
        return false;
    }
    // The folder part keeps its slash: "out/a.png" gives the temporary name "out/.a.png.XXXXXX".
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden, and short enough for the file system whatever the final name.
    std::string temp = dir + "." + name.substr(0, 200) + ".XXXXXX";

    int fd = -1;
    {
        SignalsHeld held;  // no signal between the file and its registration
        fd = ::mkstemp(&temp[0]);
        if (fd >= 0 && !remove_on_signal(temp.c_str())) {
            ::close(fd);
            ::unlink(temp.c_str());
            fd = -1;
            // Set after close and unlink, which may change errno; the test below turns it into the
            // error's words.
            errno = ENAMETOOLONG;
        }
    }
    if (fd < 0) {
        *error = system_words(errno);
        if (fault != nullptr) fault->folder = true;
        return false;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        *error = system_words(errno);
        ::close(fd);
        SignalsHeld held;
        ::unlink(temp.c_str());
        keep_after_signal();
        return false;
    }

    bool ok = write(file, error);
    if (ok && interrupted()) {
        *error = "interrupted";
        ok = false;
    }
    // Before fchmod, because a change of owner can clear the set-user-ID and set-group-ID bits.
    if (ok && replacing) (void)!::fchown(fd, old.st_uid, old.st_gid);  // only root may give a file away
    if (ok && (std::fflush(file) != 0 || ::fchmod(fd, replacing ? old.st_mode & 07777 : new_file_mode()) != 0)) {
        *error = system_words(errno);
        ok = false;
    }
    // Closes the file on the failure paths too; its own error counts only when nothing failed
    // earlier.
    if (std::fclose(file) != 0 && ok) {
        *error = system_words(errno);
        ok = false;
    }
    SignalsHeld held;  // renamed or removed, then no longer a signal's to remove
    // Asked again because Ctrl-C may have come during the flush or the close; this is the last
    // chance before the rename.
    if (ok && interrupted()) {
        *error = "interrupted";
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        *error = system_words(errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    keep_after_signal();
    return ok;
}

// "a/b.cur" gives "a", "/b.cur" gives "/" and "b.cur" gives ".".
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool sync_outputs(const std::string& dir, std::string* error) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        *error = system_words(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace tamb
