#include "tools/tamb/writing/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tamb {
namespace {

mode_t file_mode() {
    // mkstemp makes the file private; outputs get the usual umask'd mode.
    static const mode_t mode = [] {
        mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }();
    return mode;
}

}  // namespace

bool write_atomically(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& write,
                      std::string* error) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden, and short enough for the file system whatever the final name.
    std::string temp = dir + "." + name.substr(0, 200) + ".XXXXXX";

    int fd = ::mkstemp(&temp[0]);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }

    bool ok = write(file, error);
    if (ok && (std::fflush(file) != 0 || ::fchmod(fd, file_mode()) != 0)) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace tamb
