// The progress of one load on standard error, when that is a terminal.
#pragma once

#include <string>

struct ProgressDesc;

namespace tamb {

class ProgressBar {
public:
    explicit ProgressBar(const std::string& name);
    ~ProgressBar() { finish(); }

    void show(const ProgressDesc& progress);
    // Clears the bar's line, if one was drawn.
    void finish();

private:
    std::string name_;
    bool enabled_;
    bool drawn_ = false;
};

}  // namespace tamb
