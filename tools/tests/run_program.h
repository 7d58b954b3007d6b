// Runs the built program as a user would, with given standard input and
// environment, and keeps what it printed and how it ended.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace clitest {

struct Outcome {
    int status = -1;        // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string out, err;
    long peakKiB = 0;       // the most memory it held at once (its resident set); 0 under the sanitizers
    std::vector<std::string> outLines() const;
    std::vector<std::string> errLines() const;
};

struct Launch {
    std::string program = TAMB_CLI;
    std::string input;
    bool emptyEnvironment = false;  // start from no variables at all
    std::vector<std::pair<std::string, std::string>> env;
    std::string cwd;        // empty: the test's own
    bool stderrTerminal = false;  // standard error on a pseudo-terminal, as in an interactive shell
    // Address space the program may take (0: no limit): a test of bounded
    // memory sets it, so that a fault fails for want of memory instead of
    // taking gigabytes. Not set under the sanitizers, which need more.
    unsigned long long addressSpace = 0;
};

Outcome run_program(const std::vector<std::string>& args, const Launch& launch);
Outcome run_tamb(const std::vector<std::string>& args, const std::string& input = "",
                 const std::vector<std::pair<std::string, std::string>>& env = {});

std::vector<std::string> lines_of(const std::string& text);

}  // namespace clitest
