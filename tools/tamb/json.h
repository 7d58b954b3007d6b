// One JSON object on one line, keys in the order they are added.
#pragma once

#include <cstdint>
#include <string>

namespace tamb {

class JsonLine {
public:
    JsonLine& add(const char* key, const std::string& value);
    JsonLine& add(const char* key, int64_t value);
    JsonLine& add_null(const char* key);
    std::string text() const { return body_ + "}"; }

private:
    void key(const char* name);
    std::string body_ = "{";
};

// A JSON string literal. Bytes that are not UTF-8 (file names may hold
// any) become U+FFFD, so that the line stays valid JSON.
std::string json_string(const std::string& value);

}  // namespace tamb
