// The one answer every command gives about a file: whether an image can
// come from it and, when not, the code and the reason. list, info, check,
// extract and thumbnail all go by it, so that no two of them disagree.
#pragma once

#include <optional>

#include "formats/describe.h"
#include "tools/tamb/reading/input.h"
#include "tools/tamb/cli/loaded_plugin.h"
#include "tools/tamb/telling/report.h"

namespace tamb {

// Empty when the file is one of the plug-in's formats and holds an image
// that can be shown; otherwise why not: the description's reason, the
// reason the plug-in's format check refuses it for (NSUP), or that it
// holds no image (a directory of images none of which has a size, an
// animated cursor without frames).
std::optional<Failure> verdict(const Plugin& plugin, const Bytes& bytes, const formats::Description& d,
                               const formats::Result& described);

// Whether an entry can be shown: its header read, with pixels.
bool showable(const formats::ImageDescription& e);

}  // namespace tamb
