// What the command line asks for, and the help texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamb {

enum class Command { None, Info, Check, Extract };

struct Options {
    Command command = Command::None;
    bool help = false;
    bool json = false;
    std::string plugin;      // empty: the module beside the program
    std::string outputDir;   // extract
    bool haveSize = false;   // extract --size
    uint32_t size = 0;
    std::vector<std::string> files;
};

// False with a message when the command line is wrong.
bool parse_command_line(int argc, char** argv, Options* options, std::string* error);

// Command::None gives the program's overview.
const char* help_text(Command command);

}  // namespace tamb
