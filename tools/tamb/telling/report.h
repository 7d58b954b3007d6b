// What one run tells about its files: failures as one line each on
// standard error (and as JSON objects on standard output with --json), the
// exit status, and the closing summary on a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/tamb/cli/command_line.h"
#include "tools/tamb/telling/json.h"

namespace tamb {

// Why a file (or one of its images) failed: the library's code when it
// gave one, the frame and image at fault when one is, and the words.
struct Failure {
    Failure() = default;
    Failure(std::optional<uint32_t> code_, std::string words_) : code(code_), words(std::move(words_)) {}

    std::optional<uint32_t> code;
    std::string words;
    std::optional<uint32_t> frame;  // of an animated cursor
    std::optional<uint32_t> image;  // of an icon, cursor or frame
};

// "FILE: BADI: image 6: words", or "FILE: words" when no code applies.
std::string failure_line(const std::string& file, const Failure& failure);
// {"file", "result", "frame", "image", "error"}, the keys that apply.
Json failure_json(const std::string& file, const Failure& failure);

class Report {
public:
    explicit Report(const Options& options) : options_(options) {}

    // Each file of the run is begun once; what follows is about it.
    void begin(const std::string& file);
    // The error line, and with --json the failure's object unless the
    // command prints its own object for the file.
    void fail(const Failure& failure, bool jsonLine = true);
    // An output of the file that cannot be written: the line's subject is
    // the output ("OUT: cannot write: why"); with --json {"file", "output",
    // "error"}.
    void fail_output(const std::string& path, const std::string& words);
    // A failure that is no file's (an output folder that cannot be made).
    void fail_outside(const std::string& name, const std::string& words);
    // A failure that ends the run: the outputs' folder cannot take files.
    void stop(const std::string& name, const std::string& words) {
        fail_outside(name, words);
        stopped_ = true;
    }
    bool stopped() const { return stopped_; }
    void wrote_file() { ++written_; }

    bool quiet() const { return options_.quiet; }
    bool json() const { return options_.json; }
    const std::string& file() const { return file_; }

    // The exit status, by the rule in failure_words.h.
    int status() const;
    // "tamb: 82 files, 281 written, 2 failed" on standard error, when that
    // is a terminal and the run had more than one file (not with -q).
    void summary() const;

private:
    const Options& options_;
    std::string file_;
    bool fileFailed_ = false;
    bool anyFailed_ = false;
    bool stopped_ = false;
    uint64_t files_ = 0, failedFiles_ = 0, written_ = 0;
};

}  // namespace tamb
