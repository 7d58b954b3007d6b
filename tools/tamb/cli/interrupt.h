// Ctrl-C: the first one only raises a flag, which the progress callback
// turns into a cancelled load and the commands check between files and
// pages; a second one ends the program at once.
#pragma once

namespace tamb {

void install_interrupt_handler();
bool interrupted();

}  // namespace tamb
