/*
 * Decodes an install.inf to UTF-8, joins its continued lines and works out which cursor file each
 * role is given. read_install_inf feeds a Reader line by line; the Reader collects strings and
 * registry lines, and only finish() substitutes and interprets them, because [Strings] may stand
 * after the lines that use it. Lines it cannot read whole are noted with their number and reading
 * goes on. The one failure is an expansion past the bounds, tracked in room_ over the whole file.
 */
#include "tools/tamb/reading/install_inf.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "tools/tamb/reading/cursor_names.h"
#include "tools/tamb/reading/text_1252.h"

namespace tamb {
namespace {

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char may hold in UTF-8 text.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Writes one code point as one to four bytes. The shifts bind tighter than the |, so U+20AC gives
// E0|2, 80|02 and 80|2C, that is E2 82 AC.
void put_utf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        *out += char(c);
    } else if (c < 0x800) {
        *out += char(0xC0 | c >> 6);
        *out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += char(0xE0 | c >> 12);
        *out += char(0x80 | (c >> 6 & 0x3F));
        *out += char(0x80 | (c & 0x3F));
    } else {
        *out += char(0xF0 | c >> 18);
        *out += char(0x80 | (c >> 12 & 0x3F));
        *out += char(0x80 | (c >> 6 & 0x3F));
        *out += char(0x80 | (c & 0x3F));
    }
}

// Decodes from byte `start`, which lets the caller step over a byte-order mark. An odd byte at the
// end is dropped.
std::string from_utf16(const std::string& b, size_t start, bool bigEndian) {
    std::string out;
    auto unit = [&](size_t i) {
        const uint32_t x = uint8_t(b[i]), y = uint8_t(b[i + 1]);
        return bigEndian ? x << 8 | y : y << 8 | x;
    };
    for (size_t i = start; i + 1 < b.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < b.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            // A surrogate pair carries ten bits in each half: D83D DE00 gives 10000 + (3D << 10) +
            // 200 = 1F600, all in hex. The extra step of i skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            // Half a pair on its own is no character; U+FFFD takes its place so the output stays
            // valid UTF-8.
            c = 0xFFFD;
        }
        put_utf8(c, &out);
    }
    return out;
}

bool is_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        // The lead byte gives the sequence's length; 0 marks a byte that cannot begin one. C0 and
        // C1 are refused below because they could only spell ASCII in two bytes.
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2)) return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// One line's text up to its comment, split into fields at the commas
// outside quotes (or, for a [Strings] value, not split), each without its
// quotes ("" inside quotes is one quote) and outer blanks.
struct Line {
    std::vector<std::string> fields;
    bool unbalanced = false;  // a quote left open: the last field runs to the end of the line
};

// There is at least one field, even for empty text, so callers may use fields[0] unchecked.
// HKCU,"Control Panel\Cursors",Arrow,,"%10%\a.cur" splits into five fields, the fourth empty.
Line parse(const std::string& text, bool splitCommas) {
    Line line;
    line.fields.emplace_back();
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                line.fields.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ';' && !quoted) {
            break;
        } else if (c == ',' && !quoted && splitCommas) {
            line.fields.emplace_back();
        } else {
            line.fields.back() += c;
        }
    }
    for (std::string& f : line.fields) f = trim(f);
    line.unbalanced = quoted;
    return line;
}

// Where a line's comment begins (text.size() when it has none).
size_t comment_at(const std::string& text) {
    // A doubled quote needs no case of its own here: it flips the state twice, which leaves it as
    // it was.
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ';' && !quoted) return i;
    }
    return text.size();
}

// A registry line held back until finish(), with its number for what may be said about it then.
struct RegLine {
    size_t number;
    std::vector<std::string> fields;
};

// Takes the lines in order through line(), then one call of finish(), which fills the InfRoles
// given to the constructor. That object must outlive the Reader.
class Reader {
public:
    // A file of 2000 bytes may expand to 4 * 2000 + 65536 = 73536 bytes over all its values.
    Reader(size_t bytes, InfRoles* out) : room_(MAX_INF_EXPANSION_FACTOR * bytes + MAX_INF_LINE_BYTES), out_(out) {}

    void line(size_t number, const std::string& text) {
        const std::string t = trim(text.substr(0, comment_at(text)));
        if (t.empty()) return;
        if (t[0] == '[') {
            const size_t close = t.find(']');
            if (close == std::string::npos) unread(number, "a section name without its ']'");
            // Without the ']' the rest of the line serves as the name, so "[Strings" still opens
            // the strings section.
            section_ = lower(trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            return;
        }
        // The per-language sections, such as [Strings.0409], feed the same table as [Strings].
        if (section_ == "strings" || section_.rfind("strings.", 0) == 0) {
            string_line(number, text);
            return;
        }
        Line l = parse(text, true);
        // Registry lines are known by their root key, whatever section they stand in; lines with
        // another first field are passed over without a note.
        const std::string root = lower(l.fields[0]);
        if (root != "hkcu" && root != "hkey_current_user" && root != "hklm" && root != "hkey_local_machine" &&
            root != "hkr")
            return;
        if (l.unbalanced) unread(number, "a quote left open; read to the end of the line");
        regs_.push_back({number, std::move(l.fields)});
    }

    bool finish(std::string* error) {
        const size_t n = cursor_roles().size();
        std::vector<std::string> scheme(n), own(n);
        for (const RegLine& r : regs_) {
            std::string key;
            // A line of a single field has no key, so its root stands in; that matches neither
            // ending below and the line is skipped.
            if (!expand(r.number, r.fields[1 < r.fields.size() ? 1 : 0], &key, error)) return false;
            key = lower(key);
            std::replace(key.begin(), key.end(), '/', '\\');
            while (!key.empty() && key.back() == '\\') key.pop_back();
            // Only the end of the key is compared, since the same two keys appear under different
            // parents, as in HKCU and below HKLM's Software branch.
            const bool schemes = ends_with(key, "control panel\\cursors\\schemes");
            if (!schemes && !ends_with(key, "control panel\\cursors")) continue;
            // The five are root, key, value name, flags and value; the code below reads fields 2
            // and 4.
            if (r.fields.size() < 5) {
                unread(r.number, "a registry line of " + std::to_string(r.fields.size()) + " fields, not 5");
                continue;
            }
            // The key's own value (the scheme's name), its source and the
            // like are no role's file.
            std::string role;
            if (!schemes) {
                if (!expand(r.number, r.fields[2], &role, error)) return false;
                if (role.empty() || known_other(lower(role))) continue;
            }
            std::string value;
            if (!expand(r.number, r.fields[4], &value, error)) return false;
            if (schemes) {
                // Every role's path in the scheme's order, empty where the
                // scheme keeps Windows' own.
                std::vector<std::string> paths(1);
                // The split comes after the expansion, so commas that a string brings in separate
                // paths too. There is at least one path, and ",a.cur" gives an empty first one.
                for (char c : value) {
                    if (c == ',')
                        paths.emplace_back();
                    else
                        paths.back() += c;
                }
                // Paths past the last role are ignored, and roles past the last path keep what
                // they had.
                for (size_t k = 0; k < n && k < paths.size(); ++k) scheme[k] = base_name(paths[k]);
                continue;
            }
            const int k = role_named(role.data(), role.size());
            if (k >= 0) {
                own[size_t(k)] = base_name(value);
            } else {
                unread(r.number, "the role '" + role + "', which Windows lacks");
            }
        }
        // The per-role lines set what Windows shows; the scheme fills in.
        out_->file.resize(n);
        for (size_t k = 0; k < n; ++k) out_->file[k] = !own[k].empty() ? own[k] : scheme[k];
        // Notes from line() were made while reading and those from expand() only now, so they are
        // put back into file order; the stable sort keeps the order of notes on one line.
        std::stable_sort(unread_.begin(), unread_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& u : unread_) out_->unread.push_back("line " + std::to_string(u.first) + ": " + u.second);
        return true;
    }

private:
    static bool ends_with(const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    }

    // Values of that key that are no role of a scheme: the scheme's name
    // and source, the touch settings, and Windows 10's Pin and Person.
    static bool known_other(const std::string& role) {
        for (const char* k : {"schemesource", "scheme source", "pin", "person", "cursorbasesize", "contactvisualization",
                              "gesturevisualization"})
            if (role == k) return true;
        return false;
    }

    // "%10%\Cursors\a.cur" gives "a.cur": the folder goes first, so a %...% in it does not matter,
    // only one left in the name itself.
    static std::string base_name(const std::string& path) {
        const size_t slash = path.find_last_of("\\/");
        std::string name = trim(slash == std::string::npos ? path : path.substr(slash + 1));
        // A name still holding %...% named a string [Strings] lacks (told
        // already); quotes are in no Windows file name.
        if (name.find('%') != std::string::npos) return "";
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        // Trimmed again, as removing the quotes can bare blanks that stood inside them.
        return trim(name);
    }

    // Splits at the first '=' outside quotes, so a quoted name may hold one. Both sides then go
    // through parse() without comma splitting, because a scheme's whole list of paths may be one
    // string.
    void string_line(size_t number, const std::string& text) {
        const std::string body = text.substr(0, comment_at(text));
        bool quoted = false;
        size_t eq = std::string::npos;
        for (size_t i = 0; i < body.size() && eq == std::string::npos; ++i) {
            if (body[i] == '"') quoted = !quoted;
            if (body[i] == '=' && !quoted) eq = i;
        }
        if (eq == std::string::npos) {
            unread(number, "a [Strings] line without '='");
            return;
        }
        const Line key = parse(body.substr(0, eq), false), value = parse(body.substr(eq + 1), false);
        if (value.unbalanced) unread(number, "a quote left open; read to the end of the line");
        strings_.emplace(lower(key.fields[0]), value.fields[0]);  // the first of a name stands
    }

    // %name% replaced by its [Strings] value; a number (a folder of
    // Windows') and a name [Strings] lacks are kept as they are, the
    // latter told. False past the bounds.
    bool expand(size_t number, const std::string& s, std::string* out, std::string* error) {
        out->clear();
        // A value gets the smaller of the line bound and what the file has left. `before`
        // remembers that allowance, so the difference at the end is what this value used.
        size_t line = std::min(room_, MAX_INF_LINE_BYTES);
        const size_t before = line;
        bool fits = true;
        // Checks before appending, so *out never grows past the allowance.
        auto put = [&](const std::string& text) {
            if (text.size() > line) return false;
            line -= text.size();
            *out += text;
            return true;
        };
        for (size_t i = 0; i < s.size() && fits;) {
            const size_t end = s[i] == '%' ? s.find('%', i + 1) : std::string::npos;
            // A '%' with no partner is copied like any other character.
            if (end == std::string::npos) {
                fits = put(std::string(1, s[i++]));
                continue;
            }
            const std::string name = s.substr(i + 1, end - i - 1);
            auto it = strings_.find(lower(name));
            if (it != strings_.end()) {
                // The value goes straight to the output and is not scanned again, so a string that
                // names itself cannot loop.
                fits = put(it->second);
            } else {
                if (name.find_first_not_of("0123456789") != std::string::npos)
                    unread(number, "%" + name + "%, which [Strings] lacks");
                // Kept with both its percent signs, which is how base_name() can tell an
                // unresolved name.
                fits = put(s.substr(i, end - i + 1));
            }
            i = end + 1;
        }
        room_ -= before - line;
        if (!fits)
            *error = "install.inf: a value's [Strings] expand past " + std::to_string(before) +
                     " bytes, more than any cursor pack's";
        return fits;
    }

    // The same note on the same line is kept once, as when a value uses one missing string several
    // times.
    void unread(size_t number, const std::string& why) {
        const std::pair<size_t, std::string> said(number, why);
        if (std::find(unread_.begin(), unread_.end(), said) == unread_.end()) unread_.push_back(said);
    }

    size_t room_;
    InfRoles* out_;
    std::string section_;
    std::map<std::string, std::string> strings_;
    std::vector<RegLine> regs_;
    std::vector<std::pair<size_t, std::string>> unread_;
};

}  // namespace

std::string inf_text(const std::string& b) {
    const auto at = [&](size_t i) { return uint8_t(b[i]); };
    if (b.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) return from_utf16(b, 2, false);
    if (b.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) return from_utf16(b, 2, true);
    if (b.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return b.substr(3);
    // Without a mark, text in UTF-16 has a zero byte beside each ASCII one.
    if (b.size() >= 2 && at(0) != 0 && at(1) == 0) return from_utf16(b, 0, false);
    if (b.size() >= 2 && at(0) == 0 && at(1) != 0) return from_utf16(b, 0, true);
    // Plain ASCII passes as UTF-8. An accented 1252 letter such as E9 looks like the lead of three
    // bytes, and an ASCII letter after it fails the test.
    return is_utf8(b) ? b : utf8_from_1252(b);
}

bool read_install_inf(const std::string& bytes, InfRoles* out, std::string* error) {
    *out = InfRoles();
    const std::string text = inf_text(bytes);
    Reader reader(bytes.size(), out);
    // A line ending in a backslash outside quotes goes on in the next one.
    std::string pending;
    size_t first = 0, number = 0;
    // Runs one past the end, so a last line without a line break is still handed on.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
        // The '\r' has already ended this line; its '\n' is only stepped over, so CR LF counts as
        // one line.
        if (i < text.size() && text[i] == '\n' && i > 0 && text[i - 1] == '\r') {
            first = i + 1;
            continue;
        }
        ++number;
        std::string piece = text.substr(first, i - first);
        first = i + 1;
        const std::string body = trim(piece.substr(0, comment_at(piece)));
        // A backslash inside an open quote is part of a path and does not continue the line, nor
        // does one at the very end of the text, where nothing follows.
        if (!body.empty() && body.back() == '\\' && parse(body, false).unbalanced == false && i < text.size()) {
            pending += body.substr(0, body.size() - 1);
            continue;
        }
        // A joined line carries the number of its last piece, since `number` counts the lines of
        // the file.
        reader.line(number, pending + piece);
        pending.clear();
    }
    return reader.finish(error);
}

}  // namespace tamb
