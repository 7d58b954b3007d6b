/*
 * Formats failures as text lines and JSON objects, and keeps the tallies of a run. begin sets the
 * current file; fail and fail_outside, with fail_output, then write the error and raise the flags
 * that status and summary read. begin must come before fail or fail_output, as both take the
 * file's name and its failed flag from it.
 */
#include "tools/tamb/telling/report.h"

#include <cstdio>
#include <unistd.h>

#include "tools/tamb/telling/failure_words.h"
#include "host/host.h"
#include "tools/tamb/cli/interrupt.h"

namespace tamb {

std::string failure_line(const std::string& file, const Failure& f) {
    std::string line = file + ": ";
    if (f.code) line += printable_code(*f.code) + ": ";
    if (f.frame) line += "frame " + std::to_string(*f.frame) + ": ";
    if (f.image) line += "image " + std::to_string(*f.image) + ": ";
    return line + f.words;
}

Json failure_json(const std::string& file, const Failure& f) {
    Json j;
    j["file"] = file;
    if (f.code) j["result"] = printable_code(*f.code);
    if (f.frame) j["frame"] = *f.frame;
    if (f.image) j["image"] = *f.image;
    j["error"] = f.words;
    return j;
}

void Report::begin(const std::string& file) {
    file_ = file;
    fileFailed_ = false;
    ++files_;
}

// May be called several times for one file, say for three bad images: three lines are written, but
// failedFiles_ grows by one.
void Report::fail(const Failure& failure, bool jsonLine) {
    error_line_text(failure_line(file_, failure));
    if (options_.json && jsonLine) print_json(failure_json(file_, failure));
    anyFailed_ = true;
    if (!fileFailed_) ++failedFiles_;
    fileFailed_ = true;
}

// Raises the exit status without counting a failed file, since no file is at fault.
void Report::fail_outside(const std::string& name, const std::string& words) {
    error_line(name, words);
    anyFailed_ = true;
}

int Report::status() const { return exit_status(anyFailed_); }

// The JSON object names both the input and the output, while the error line has the output alone
// as its subject.
void Report::fail_output(const std::string& path, const std::string& words) {
    error_line(path, words);
    if (options_.json) {
        Json j;
        j["file"] = file_;
        j["output"] = path;
        j["error"] = words;
        print_json(j);
    }
    anyFailed_ = true;
    if (!fileFailed_) ++failedFiles_;
    fileFailed_ = true;
}

void Report::summary() const {
    // Descriptor 2 is standard error: when it is redirected to a file or pipe, the summary stays
    // out of it.
    if (options_.quiet || files_ < 2 || ::isatty(2) != 1) return;
    std::string line = "tamb: " + std::to_string(files_) + " files";
    if (options_.command == Command::Extract) line += ", " + std::to_string(written_) + " written";
    line += ", " + std::to_string(failedFiles_) + " failed";
    if (interrupted()) line += ", interrupted";
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace tamb
