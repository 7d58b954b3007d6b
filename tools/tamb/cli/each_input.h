// The loop every command runs over the files of its command line.
#pragma once

#include <string>

#include "tools/tamb/reading/input.h"
#include "tools/tamb/cli/interrupt.h"
#include "tools/tamb/cli/loaded_plugin.h"
#include "tools/tamb/telling/report.h"

namespace tamb {

// Calls `each(name)` for every input the command line names (folders
// expanded with -r), in order, each begun in the report; a name that cannot
// be read at all (a folder without -r) is reported instead. Stops at Ctrl-C
// and when the report is stopped.
template <class Each>
void for_each_input(const Plugin& plugin, const Options& options, Report* report, Each each) {
    for (const Input& input : expand_inputs(options.files, options.recursive, plugin.extensions())) {
        if (interrupted() || report->stopped()) break;
        report->begin(input.name);
        if (!input.error.empty())
            report->fail({{}, input.error});
        else
            each(input.name);
    }
}

// The whole input in `bytes`; false after reporting why not (it cannot be
// read, or standard input is empty).
bool read_or_report(const std::string& name, Bytes* bytes, Report* report);

}  // namespace tamb
