// Signals. Ctrl-C: the first one only raises a flag, which the progress
// callback turns into a cancelled load and the commands check between
// files, pages and writes; a second one ends the program at once. Any other
// signal that ends a program (a kill, a hang-up, a closed pipe, a file size
// limit) ends it as it would have, but first removes the temporary file an
// output is being written to, as a second Ctrl-C does.
#pragma once

#include <signal.h>

namespace tamb {

// Installed before any command begins an output.
void install_interrupt_handler();
bool interrupted();

// The temporary file that a signal removes: at most one at a time (outputs
// are written one after another). The signals are held while it is made or
// renamed, so none falls between the file and its registration.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};
// False when the path is too long to be kept where a handler can read it.
bool remove_on_signal(const char* path);
void keep_after_signal();

}  // namespace tamb
