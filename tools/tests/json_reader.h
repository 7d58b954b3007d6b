// Reads the program's one-line JSON objects with nlohmann-json, keeping
// the order of the keys as written.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace clitest {

using Json = nlohmann::ordered_json;

struct JsonObject {
    Json value;
    std::vector<std::string> keys;  // in the order written
    bool has(const std::string& key) const { return value.contains(key); }
    const Json& at(const std::string& key) const { return value.at(key); }
    // Wrong types throw, which fails the test that asked.
    std::string str(const std::string& key) const { return at(key).get<std::string>(); }
    int64_t num(const std::string& key) const { return at(key).get<int64_t>(); }
    bool is_null(const std::string& key) const { return at(key).is_null(); }
};

// Null unless the line is one JSON object.
std::optional<JsonObject> parse_json_line(const std::string& line);

}  // namespace clitest
