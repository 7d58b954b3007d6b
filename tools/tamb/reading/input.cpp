/*
 * Lists the inputs a command line names and reads their bytes through bounded POSIX reads.
 * expand_inputs only lists names, and a refused one travels on as an entry with its reason.
 * read_input and read_head fetch the bytes, both through read_fd, so limits and interrupted reads
 * are handled in one place. Standard input can be consumed only once, so its bytes and its error
 * stay in file-level variables that both readers share.
 */
#include "tools/tamb/reading/input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/tamb/cli/interrupt.h"

namespace tamb {
namespace {

// Set by the first stdin_bytes() call whatever its outcome; after that an empty stdinError means
// stdinBytes holds the whole input.
bool haveStdin = false;
Bytes stdinBytes;
std::string stdinError;

std::string too_large() {
    return "larger than " + std::to_string(MAX_INPUT_BYTES) + " bytes, which no icon, cursor or animation is";
}

// Up to `limit` bytes; with `refuse`, an input that goes on past them is an
// error rather than cut short.
bool read_fd(int fd, Bytes* bytes, size_t limit, bool refuse, std::string* error) {
    uint8_t block[65536];
    for (;;) {
        // `want` below is capped at what is left, so the size lands on `limit` exactly and an
        // equality test is enough: with a limit of 100000, a full first block of 65536 leaves
        // 34464 to ask for.
        if (bytes->size() == limit) {
            if (!refuse) return true;
            // One byte more tells a file of exactly `limit` bytes from a longer one.
            uint8_t more;
            ssize_t n = ::read(fd, &more, 1);
            if (n < 0 && errno == EINTR && !interrupted()) continue;
            if (n == 0) return true;
            *error = n < 0 ? std::strerror(errno) : too_large();
            return false;
        }
        size_t want = std::min(sizeof block, limit - bytes->size());
        ssize_t n = ::read(fd, block, want);
        if (n == 0) return true;
        if (n < 0) {
            // A signal that is not the user's interrupt only restarts the read; a real one ends it
            // with an error.
            if (errno == EINTR && !interrupted()) continue;
            *error = errno == EINTR ? "interrupted" : std::strerror(errno);
            return false;
        }
        bytes->insert(bytes->end(), block, block + n);
    }
}

const Bytes* stdin_bytes(std::string* error) {
    if (!haveStdin) {
        // Set before reading, so a failure is remembered too and a second "-" gets the same error
        // instead of the rest of a half-read pipe.
        haveStdin = true;
        if (!read_fd(0, &stdinBytes, MAX_INPUT_BYTES, true, &stdinError)) stdinBytes.clear();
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
    // A regular file says its size: one too large is refused unread (a
    // sparse file of gigabytes costs nothing); a pipe or device is counted
    // as it is read.
    struct stat st;
    // When fstat fails the file is still read, as read_fd counts the bytes anyway; that count also
    // catches a file that grows after this check.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > MAX_INPUT_BYTES) {
        ::close(fd);
        *error = too_large();
        return false;
    }
    bool ok = read_fd(fd, bytes, MAX_INPUT_BYTES, true, error);
    ::close(fd);
    if (!ok) bytes->clear();
    return ok;
}

// Errors leave the result short or empty and are not told. Standard input is read whole even for a
// few bytes, since what is taken from a pipe cannot be put back for a later read_input.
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
    read_fd(fd, &head, size, false, &ignored);
    ::close(fd);
    return head;
}

std::string open_failure(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return "";
}

std::string output_name(const std::string& name) {
    if (is_stdin(name)) return "stdin";
    std::string base = std::filesystem::path(name).filename().string();
    // "packs/arrow.cur" gives "arrow.cur"; "packs/" has an empty file name and so becomes "file".
    return base.empty() || base == "." || base == ".." ? "file" : base;
}

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool has_extension(const std::filesystem::path& path, const std::vector<std::string>& extensions) {
    std::string ext = path.extension().string();
    // The extension comes with its dot, so fewer than two characters means there is none ("arrow")
    // or an empty one ("arrow.").
    if (ext.size() < 2) return false;
    ext = lower(ext.substr(1));
    for (const std::string& e : extensions)
        if (lower(e) == ext) return true;
    return false;
}

// Three extensions cur, ani and ico read ".cur, .ani or .ico".
std::string extension_list(const std::vector<std::string>& extensions) {
    std::string text;
    for (size_t i = 0; i < extensions.size(); ++i)
        text += (i == 0 ? "." : i + 1 == extensions.size() ? " or ." : ", .") + extensions[i];
    return text;
}

void walk(const std::string& folder, const std::vector<std::string>& extensions, std::vector<Input>* out) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    // increment(ec) reports a failure where ++ would throw. The files found before the failure are
    // still listed, followed by an entry for the folder with the reason.
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, so one entry whose type cannot be read is skipped without ending
        // the walk.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && has_extension(it->path(), extensions)) found.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(found.begin(), found.end());
    for (std::string& f : found) out->push_back({std::move(f), ""});
    if (ec)
        out->push_back({folder, "cannot read the folder: " + ec.message()});
    else if (found.empty())
        out->push_back({folder, "no " + extension_list(extensions) + " files in the folder"});
}

}  // namespace

std::vector<Input> expand_inputs(const std::vector<std::string>& names, bool recursive,
                                 const std::vector<std::string>& extensions) {
    std::vector<Input> inputs;
    for (const std::string& name : names) {
        std::error_code ec;
        // A path that does not exist is no directory either, so it passes as a plain input and its
        // error comes when it is opened.
        if (is_stdin(name) || !std::filesystem::is_directory(name, ec)) {
            inputs.push_back({name, ""});
        } else if (!recursive) {
            inputs.push_back({name, "is a folder (-r reads the files in it)"});
        } else {
            walk(name, extensions, &inputs);
        }
    }
    return inputs;
}

}  // namespace tamb
