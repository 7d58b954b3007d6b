#include "tools/tests/json_reader.h"

#include <cctype>
#include <cstdlib>

namespace clitest {
namespace {

struct Reader {
    const std::string& s;
    size_t i = 0;

    bool eat(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }

    static void put_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    bool string(std::string* out) {
        if (!eat('"')) return false;
        while (i < s.size() && s[i] != '"') {
            unsigned char c = static_cast<unsigned char>(s[i++]);
            if (c < 0x20) return false;
            if (c != '\\') {
                *out += char(c);
                continue;
            }
            if (i >= s.size()) return false;
            char e = s[i++];
            switch (e) {
                case '"': case '\\': case '/': *out += e; break;
                case 'n': *out += '\n'; break;
                case 't': *out += '\t'; break;
                case 'r': *out += '\r'; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'u': {
                    if (i + 4 > s.size()) return false;
                    put_utf8(*out, uint32_t(std::strtoul(s.substr(i, 4).c_str(), nullptr, 16)));
                    i += 4;
                    break;
                }
                default: return false;
            }
        }
        return eat('"');
    }

    bool value(JsonValue* v) {
        if (i < s.size() && s[i] == '"') {
            v->type = JsonValue::String;
            return string(&v->text);
        }
        if (s.compare(i, 4, "null") == 0) {
            i += 4;
            v->type = JsonValue::Null;
            return true;
        }
        size_t start = i;
        eat('-');
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        if (i == start || (i == start + 1 && s[start] == '-')) return false;
        v->type = JsonValue::Integer;
        v->number = std::strtoll(s.substr(start, i - start).c_str(), nullptr, 10);
        return true;
    }
};

}  // namespace

std::optional<JsonObject> parse_json_line(const std::string& line) {
    Reader r{line};
    JsonObject o;
    if (!r.eat('{')) return std::nullopt;
    if (!r.eat('}')) {
        do {
            std::string key;
            JsonValue v;
            if (!r.string(&key) || !r.eat(':') || !r.value(&v) || o.values.count(key)) return std::nullopt;
            o.keys.push_back(key);
            o.values[key] = v;
        } while (r.eat(','));
        if (!r.eat('}')) return std::nullopt;
    }
    if (r.i != line.size()) return std::nullopt;
    return o;
}

}  // namespace clitest
