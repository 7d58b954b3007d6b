/*
 * Turns JSON values into compact single lines and prints them on standard output.
 */
#include "tools/tamb/telling/json.h"

#include <cstdio>

namespace tamb {

// An indent of -1 keeps the dump on one line; the default error handler would throw on invalid
// UTF-8.
std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void print_json(const Json& value) { std::printf("%s\n", json_text(value).c_str()); }

}  // namespace tamb
