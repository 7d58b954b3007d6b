/*
 * Reads one input whole and puts any failure in the report, so a caller just moves on at false.
 */
#include "tools/tamb/cli/each_input.h"

#include "plugin/codes.h"
#include "tools/tamb/telling/failure_words.h"

namespace tamb {

bool read_or_report(const std::string& name, Bytes* bytes, Report* report) {
    std::string error;
    if (!read_input(name, bytes, &error)) {
        report->fail({MISS, code_words(MISS, Kind::Unknown) + ": " + error});
        return false;
    }
    // An empty named file passes, with zero bytes.
    if (bytes->empty() && is_stdin(name)) {
        report->fail({{}, "standard input is empty"});
        return false;
    }
    return true;
}

}  // namespace tamb
