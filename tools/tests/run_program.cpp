/*
 * Runs a program in a child process with its standard streams on temporary files and reports its
 * output, exit status or signal, and peak memory. Input is written before the fork and output read
 * after the wait, so neither side can block on a full pipe. Standard error on a pseudo-terminal is
 * the exception: the parent must drain it before waiting. run_tamb fills in a Launch for the
 * common case and goes through run_program.
 */
#include "tools/tests/run_program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {
namespace {

// An empty name means failure. Nothing reports it here: the child cannot open an empty path, so
// the run ends with status 127.
std::string temp_file(const std::string& content) {
    char name[] = "/tmp/tamb-cli-io-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return "";
    if (!content.empty() && write(fd, content.data(), content.size()) != ssize_t(content.size())) {
        close(fd);
        return "";
    }
    close(fd);
    return name;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Outcome::outLines() const { return lines_of(out); }
std::vector<std::string> Outcome::errLines() const { return lines_of(err); }

Outcome run_program(const std::vector<std::string>& args, const Launch& launch) {
    Outcome run;
    const std::string in = temp_file(launch.input), out = temp_file(""), err = temp_file("");
    int master = -1, slave = -1;
    if (launch.stderrTerminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    pid_t pid = fork();
    if (pid == 0) {
        int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY);
        int e = launch.stderrTerminal ? slave : open(err.c_str(), O_WRONLY);
        // The forked child leaves with _exit, so it neither flushes the test's copied output
        // buffers nor runs its exit handlers.
        if (i < 0 || o < 0 || e < 0) _exit(127);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        if (master >= 0) close(master);
        // Clearing comes before the given variables are set; the other way round they would be
        // lost.
        if (launch.emptyEnvironment) clearenv();
        for (const auto& kv : launch.env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(127);
        // The sanitizers reserve terabytes of shadow memory: an address
        // space limit would end the program before it starts.
        if (launch.addressSpace != 0 && !TAMB_SANITIZED) {
            const rlim_t bytes = static_cast<rlim_t>(launch.addressSpace);
            const rlimit limit = {bytes, bytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        std::vector<char*> argv;
        std::string program = launch.program;
        argv.push_back(&program[0]);
        // execv wants pointers to writable strings ended by a null. The copies own that memory and
        // must live until the call.
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (launch.stderrTerminal) {
        // Read until the program's end closes the terminal's other side.
        close(slave);
        char block[4096];
        for (;;) {
            // On Linux, reading the master fails with EIO once the last slave end is closed. That
            // is the normal end here, so an error other than EINTR stops the loop quietly.
            ssize_t n = read(master, block, sizeof block);
            if (n > 0) {
                run.err.append(block, size_t(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        close(master);
    }
    int status = 0;
    rusage usage = {};
    // wait4 gives the usage of this one child. A child ended by a signal keeps status at -1.
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        // Under the sanitizers the resident set is mostly theirs (shadow
        // memory, quarantine): no measure of the program's own.
        run.peakKiB = TAMB_SANITIZED ? 0 : usage.ru_maxrss;
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    }
    run.out = slurp(out);
    if (!launch.stderrTerminal) run.err = slurp(err);
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(err.c_str());
    return run;
}

Outcome run_tamb(const std::vector<std::string>& args, const std::string& input,
                 const std::vector<std::pair<std::string, std::string>>& env) {
    Launch launch;
    launch.input = input;
    launch.env = env;
    return run_program(args, launch);
}

}  // namespace clitest
