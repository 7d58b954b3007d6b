#include "tools/tamb/cli/interrupt.h"

#include <csignal>

namespace tamb {
namespace {

volatile std::sig_atomic_t flag = 0;

void on_interrupt(int) { flag = 1; }

}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of standard input returns at once. SA_RESETHAND:
    // the next Ctrl-C is the default one, for a program that seems stuck.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return flag != 0; }

}  // namespace tamb
