// JSON output: nlohmann's ordered objects (keys stay in the order they are
// added), printed one object per line.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tamb {

using Json = nlohmann::ordered_json;

// One line of text. Bytes that are not UTF-8 (file names may hold any)
// become U+FFFD, so that the line stays valid JSON.
std::string json_text(const Json& value);
void print_json(const Json& value);

}  // namespace tamb
