/*
 * Draws one load's progress as a single line on standard error, rewritten at each show. drawn_
 * records whether a line is up, so finish, which the destructor also calls, erases it once and is
 * otherwise idle.
 */
#include "tools/tamb/cli/progress_bar.h"

#include <cstdio>
#include <unistd.h>

#include "plugin/progress.h"

namespace tamb {
namespace {

// The bar for slot `current` (1-based, about to be read) of `total` (0:
// not known yet).
std::string progress_text(const std::string& name, int32_t current, uint32_t total, size_t barWidth) {
    // Keeps the tail: 3 dots and 37 bytes make 40.
    std::string shown = name.size() > 40 ? "..." + name.substr(name.size() - 37) : name;
    uint64_t done = current > 0 ? static_cast<uint64_t>(current - 1) : 0;  // slots before the one being read
    std::string text = shown + " ";
    if (total == 0) return text + "frame " + std::to_string(done + 1);
    // Slot 6 of 10 with width 30 has 5 done, so 15 marks and 5/10. Without the cap, barWidth -
    // filled could wrap below zero.
    if (done > total) done = total;
    size_t filled = static_cast<size_t>(done * barWidth / total);
    text += "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "] ";
    return text + std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace

ProgressBar::ProgressBar(const std::string& name) : name_(name), enabled_(::isatty(2) == 1) {}

void ProgressBar::show(const ProgressDesc& progress) {
    if (!enabled_) return;
    if (progress.current == -2) {
        finish();
        return;
    }
    std::fprintf(stderr, "\r\033[K%s", progress_text(name_, progress.current, progress.total, 30).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace tamb
