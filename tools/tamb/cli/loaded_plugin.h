// The plug-in module as the program uses it: opened at run time, its
// formats registered through GetFilterInfo into a host filter list, and
// files matched against those formats as a host matches them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/tamb/reading/input.h"

namespace tamb {

struct Format {
    uint32_t id = 0;
    std::string label;         // "ICO", "CUR", "ANI"
    std::string extension;     // "ico", without the dot
    std::string signature;     // '?' matches any byte
    int32_t signatureLength = 0;
    CheckFormatFn check = nullptr;  // the descriptor's check function, if it has one
};

class Plugin {
public:
    // Opens the module and registers its formats; false with a message.
    bool open(const std::string& path, std::string* error);

    const host::Exports& exports() const { return exports_; }
    const std::vector<Format>& formats() const { return formats_; }
    std::vector<std::string> extensions() const;

    // The first registered format that claims the bytes: by its check
    // function over a host stream, or by its signature at the start. Null
    // when none does; *answer then holds BADI if a check ran out of data,
    // NSUP otherwise.
    const Format* identify(const Bytes& bytes, uint32_t* answer) const;
    // Whether these first bytes carry the signature of an animated cursor
    // format.
    bool is_animated(const Bytes& head) const;

private:
    host::Exports exports_;
    std::unique_ptr<host::FilterRegistry> registry_;
    std::vector<Format> formats_;
};

// Where the module is looked for, in order: beside the running program (the
// build tree, or a copy of both), then where the install puts it relative
// to the program, then in the prefix the build was configured for.
std::vector<std::string> plugin_search_paths();
// The first of those that exists; "" when none does (*looked lists them).
std::string find_plugin(std::string* looked);
// "ICO", "CUR", "ANI", or the code's characters for another format.
std::string format_label(uint32_t formatId);

}  // namespace tamb
