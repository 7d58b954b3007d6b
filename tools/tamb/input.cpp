/*
 * Reads inputs into memory, whole or just the start, from a path or from standard input.
 * read_input and read_head share read_fd for the reading loop and stdin_bytes for the one cached
 * copy of standard input, so either may come first and both see the same bytes. The cache is
 * file-wide state without a lock, so calls must not overlap.
 */
#include "tools/tamb/input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include "tools/tamb/interrupt.h"

namespace tamb {
namespace {

bool haveStdin = false;
Bytes stdinBytes;
std::string stdinError;

bool read_fd(int fd, Bytes* bytes, size_t limit, std::string* error) {
    uint8_t block[65536];
    while (bytes->size() < limit) {
        // Capping the request keeps the result within limit: with a limit of 100000, after a full
        // block of 65536 the next read asks for 34464.
        size_t want = std::min(sizeof block, limit - bytes->size());
        ssize_t n = ::read(fd, block, want);
        if (n == 0) return true;
        if (n < 0) {
            // A signal can cut a read short with EINTR; it is retried unless interrupted() says to
            // stop.
            if (errno == EINTR && !interrupted()) continue;
            *error = errno == EINTR ? "interrupted" : std::strerror(errno);
            return false;
        }
        bytes->insert(bytes->end(), block, block + n);
    }
    return true;
}

const Bytes* stdin_bytes(std::string* error) {
    if (!haveStdin) {
        // Set before reading, so a failed read is not tried again: its reason is kept and given to
        // later callers too.
        haveStdin = true;
        if (!read_fd(0, &stdinBytes, SIZE_MAX, &stdinError)) stdinBytes.clear();
    }
    if (!stdinError.empty()) {
        *error = stdinError;
        return nullptr;
    }
    return &stdinBytes;
}

}  // namespace

bool read_input(const std::string& name, Bytes* bytes, std::string* error) {
    bytes->clear();
    if (is_stdin(name)) {
        const Bytes* all = stdin_bytes(error);
        if (all == nullptr) return false;
        *bytes = *all;
        return true;
    }
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    bool ok = read_fd(fd, bytes, SIZE_MAX, error);
    ::close(fd);
    return ok;
}

Bytes read_head(const std::string& name, size_t size) {
    Bytes head;
    std::string ignored;
    if (is_stdin(name)) {
        const Bytes* all = stdin_bytes(&ignored);
        if (all != nullptr) head.assign(all->begin(), all->begin() + std::min(size, all->size()));
        return head;
    }
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return head;
    // On failure the bytes read before it stay in head and are still returned.
    read_fd(fd, &head, size, &ignored);
    ::close(fd);
    return head;
}

std::string open_failure(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return "";
}

// "pics/a.b.ico" gives "a.b"; a path ending in a slash has an empty stem and gives "file".
std::string output_stem(const std::string& name) {
    if (is_stdin(name)) return "stdin";
    std::string stem = std::filesystem::path(name).stem().string();
    return stem.empty() ? "file" : stem;
}

}  // namespace tamb
