/*
 * Turns a file URI into the local path it names and hands back text it cannot decode unchanged.
 */
#include "tools/tamb/cli/file_uri.h"

namespace tamb {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string path_of(const std::string& name) {
    std::string rest;
    // Eight characters are compared but seven dropped, so the path keeps its leading slash.
    if (name.compare(0, 8, "file:///") == 0)
        rest = name.substr(7);
    else if (name.compare(0, 17, "file://localhost/") == 0)
        rest = name.substr(16);
    else
        return name;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') break;  // a query or fragment is no part of the path
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must lie inside the text: %41 gives 4 * 16 + 1 = 65, 'A', while a cut-off %4
        // returns the name untouched.
        const int high = i + 2 < rest.size() ? hex_digit(rest[i + 1]) : -1;
        const int low = high >= 0 ? hex_digit(rest[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) return name;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

}  // namespace tamb
