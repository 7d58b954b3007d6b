/*
 * Parses with exceptions turned off, so malformed text and valid JSON of another kind both come
 * back as nullopt.
 */
#include "tools/tests/json_reader.h"

namespace clitest {

std::optional<JsonObject> parse_json_line(const std::string& line) {
    JsonObject o;
    o.value = Json::parse(line, nullptr, false);
    if (o.value.is_discarded() || !o.value.is_object()) return std::nullopt;
    for (const auto& item : o.value.items()) o.keys.push_back(item.key());
    return o;
}

}  // namespace clitest
