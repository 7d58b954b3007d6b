// The commands. Each returns the exit status: 0 when every file
// succeeded, 1 when any failed, 130 after Ctrl-C.
#pragma once

#include "tools/tamb/cli/command_line.h"
#include "tools/tamb/cli/loaded_plugin.h"
#include "tools/tamb/telling/failure_words.h"

namespace tamb {

int run_list(const Plugin& plugin, const Options& options);
int run_info(const Plugin& plugin, const Options& options);
int run_check(const Plugin& plugin, const Options& options);
int run_extract(const Plugin& plugin, const Options& options);
int run_thumbnail(const Plugin& plugin, const Options& options);
// The commands that write files decode their inputs in-process, with the
// format readers linked into the program: they need no module.
int run_create(const CreateOptions& options);
int run_xcursor(const XcursorOptions& options);

}  // namespace tamb
