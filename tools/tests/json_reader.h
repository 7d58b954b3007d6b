// Reads the program's one-line JSON objects: flat, with string, integer
// and null values. Anything else fails the read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace clitest {

struct JsonValue {
    enum Type { String, Integer, Null } type = Null;
    std::string text;
    int64_t number = 0;
};

struct JsonObject {
    std::vector<std::string> keys;  // in the order written
    std::map<std::string, JsonValue> values;
    const JsonValue& at(const std::string& key) const { return values.at(key); }
    std::string str(const std::string& key) const { return at(key).text; }
    int64_t num(const std::string& key) const { return at(key).number; }
    bool is_null(const std::string& key) const { return at(key).type == JsonValue::Null; }
};

std::optional<JsonObject> parse_json_line(const std::string& line);

}  // namespace clitest
