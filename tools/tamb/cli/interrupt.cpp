#include "tools/tamb/cli/interrupt.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace tamb {
namespace {

volatile std::sig_atomic_t flag = 0;

// What the handlers may touch: a plain buffer and a flag.
char temporary[8192];
volatile std::sig_atomic_t temporaryLive = 0;

const int ENDING[] = {SIGHUP, SIGQUIT, SIGTERM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};

void remove_temporary() {
    if (temporaryLive) ::unlink(temporary);
    temporaryLive = 0;
}

// Ends the program by the signal, as it would have ended without us.
void end_by(int signal) {
    remove_temporary();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void on_interrupt(int signal) {
    if (flag) end_by(signal);  // the second Ctrl-C, for a program that seems stuck
    flag = 1;
}

sigset_t handled() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    for (int s : ENDING) sigaddset(&set, s);
    return set;
}

}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of standard input returns at once.
    action.sa_handler = on_interrupt;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = end_by;
    action.sa_flags = SA_RESETHAND;
    for (int s : ENDING) {
        // A signal the caller chose to ignore stays ignored (nohup, a shell's
        // background job).
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

bool interrupted() { return flag != 0; }

SignalsHeld::SignalsHeld() {
    const sigset_t set = handled();
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

bool remove_on_signal(const char* path) {
    const size_t n = std::strlen(path);
    if (n >= sizeof temporary) return false;
    temporaryLive = 0;
    std::memcpy(temporary, path, n + 1);
    temporaryLive = 1;
    return true;
}

void keep_after_signal() { temporaryLive = 0; }

}  // namespace tamb
