#include "tools/tamb/reading/cursor_roles.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace tamb {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string unquote(std::string s) {
    s = trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// An inf line's fields: commas outside quotes separate them.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// %name% replaced by its [Strings] value, where there is one; false past
// `room` bytes of text (what is made is taken from it).
bool expand(const std::string& s, const std::map<std::string, std::string>& strings, size_t* room, std::string* out) {
    out->clear();
    for (size_t i = 0; i < s.size();) {
        const size_t end = s[i] == '%' ? s.find('%', i + 1) : std::string::npos;
        if (end != std::string::npos) {
            auto it = strings.find(lower(s.substr(i + 1, end - i - 1)));
            if (it != strings.end()) {
                if (it->second.size() > *room) return false;
                *room -= it->second.size();
                *out += it->second;
                i = end + 1;
                continue;
            }
        }
        if (*room == 0) return false;
        --*room;
        *out += s[i++];
    }
    return true;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return trim(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The file of each role install.inf names, by file name (lower case).
bool roles_from_inf(const std::string& text, std::vector<std::string>* out, std::string* error) {
    const size_t n = cursor_roles().size();
    std::vector<std::string> named(n);
    std::map<std::string, std::string> strings;
    std::vector<std::string> lines;
    std::string section, line;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') {
            line += text[i];
            continue;
        }
        line = trim(line);
        if (!line.empty() && line[0] == '[') {
            section = lower(line.substr(1, line.find(']') - 1));
        } else if (!line.empty() && line[0] != ';') {
            if (section == "strings" && line.find('=') != std::string::npos)
                strings[lower(trim(line.substr(0, line.find('='))))] = unquote(line.substr(line.find('=') + 1));
            else
                lines.push_back(line);
        }
        line.clear();
    }
    // A value may name a string many times: what the values expand to is
    // bounded by the file's own size, a real pack's a few times over.
    size_t room = MAX_INF_EXPANSION_FACTOR * text.size() + MAX_INF_LINE_BYTES;
    auto expanded = [&](const std::string& value, std::string* into) {
        size_t line = std::min(room, MAX_INF_LINE_BYTES);
        const size_t before = line;
        const bool fits = expand(value, strings, &line, into);
        room -= before - line;
        if (!fits)
            *error = "install.inf: a value's [Strings] expand past " + std::to_string(before) +
                     " bytes, more than any cursor pack's";
        return fits;
    };
    std::string value;
    for (const std::string& l : lines) {
        const std::vector<std::string> f = fields(l);
        if (f.size() < 5 || lower(trim(f[0])) != "hkcu") continue;
        const std::string key = lower(unquote(f[1]));
        if (key == "control panel\\cursors\\schemes") {
            // One value: every role's path, in the scheme's order.
            if (!expanded(unquote(f[4]), &value)) return false;
            const std::vector<std::string> paths = fields(value);
            for (size_t r = 0; r < n && r < paths.size(); ++r)
                if (!base_name(paths[r]).empty()) named[r] = lower(base_name(paths[r]));
        } else if (key == "control panel\\cursors") {
            const std::string role = lower(unquote(f[2]));
            for (size_t r = 0; r < n; ++r)
                if (lower(cursor_roles()[r].name) == role) {
                    if (!expanded(unquote(f[4]), &value)) return false;
                    named[r] = lower(base_name(value));
                }
        }
    }
    *out = std::move(named);
    return true;
}

// The words of a file name: its runs of letters and digits, each two
// neighbours joined ("size_ns" gives sizens) and the first with the last
// ("Diagonal Resize 1" gives diagonal1).
std::set<std::string> words_of(const std::string& file) {
    std::string stem = lower(file);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.resize(dot);
    std::vector<std::string> runs(1);
    for (char c : stem) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            runs.back() += c;
        else if (!runs.back().empty())
            runs.emplace_back();
    }
    if (runs.back().empty()) runs.pop_back();
    std::set<std::string> words(runs.begin(), runs.end());
    for (size_t i = 0; i + 1 < runs.size(); ++i) words.insert(runs[i] + runs[i + 1]);
    if (runs.size() >= 2) words.insert(runs.front() + runs.back());
    return words;
}

// The words that name each role in the usual file names, tried in this
// order so that "up_arrow" is the up arrow and not the arrow.
struct Clue {
    const char* role;
    std::vector<const char*> words;
};
const std::vector<Clue>& clues() {
    static const std::vector<Clue> all = {
        {"Help", {"help", "helpsel", "question"}},
        {"AppStarting", {"working", "appstarting", "appstart", "background", "progress", "halfbusy"}},
        {"Wait", {"busy", "wait", "watch", "hourglass", "hourgla", "stopwtch", "stopwatch", "loading"}},
        {"Crosshair", {"cross", "crosshair", "precision", "precisionselect"}},
        {"IBeam", {"beam", "ibeam", "text", "textselect"}},
        {"NWPen", {"pen", "nwpen", "handwriting", "pencil"}},
        {"No", {"no", "unavail", "unavailable", "forbidden", "notallowed"}},
        {"SizeNS", {"ns", "sizens", "vertical", "vert", "size4", "verticalresize"}},
        {"SizeWE", {"ew", "we", "sizewe", "horizontal", "horz", "size3", "horizontalresize"}},
        {"SizeNWSE", {"nwse", "sizenwse", "dgn1", "diagonal1", "diag1", "size2"}},
        {"SizeNESW", {"nesw", "sizenesw", "dgn2", "diagonal2", "diag2", "size1"}},
        {"SizeAll", {"move", "sizeall", "fleur"}},
        {"UpArrow", {"up", "uparrow", "alternate", "alternateselect"}},
        {"Hand", {"link", "hand", "linkselect"}},
        {"Arrow", {"arrow", "normal", "normalselect", "default", "pointer"}},
    };
    return all;
}

int role_index(const std::string& name) {
    for (size_t r = 0; r < cursor_roles().size(); ++r)
        if (name == cursor_roles()[r].name) return int(r);
    return -1;
}

}  // namespace

const std::vector<CursorRole>& cursor_roles() {
    static const std::vector<CursorRole> all = {
        {"Arrow", {"default", "left_ptr", "arrow", "top_left_arrow", "left-arrow"}},
        {"Help", {"help", "question_arrow", "whats_this", "left_ptr_help", "dnd-ask", "5c6cd98b3f3ebcb1f9c7f1c204630408",
                  "d9ce0ab605698f320427677b458ad60b"}},
        {"AppStarting", {"progress", "left_ptr_watch", "half-busy", "00000000000000020006000e7e9ffc3f",
                         "08e8e1c95fe2fc01f976f1e063a24ccd", "3ecb610c1bf2410f44200f48c40d3599"}},
        {"Wait", {"wait", "watch", "clock"}},
        {"Crosshair", {"crosshair", "cross", "tcross", "cross_reverse", "diamond_cross"}},
        {"IBeam", {"text", "xterm", "ibeam"}},
        {"NWPen", {"pencil", "draft"}},
        {"No", {"not-allowed", "circle", "no-drop", "forbidden", "crossed_circle", "03b6e0fcb3499374a867c041f52298f0"}},
        {"SizeNS", {"ns-resize", "size_ver", "sb_v_double_arrow", "v_double_arrow", "n-resize", "s-resize", "row-resize",
                    "top_side", "bottom_side", "double_arrow", "00008160000006810000408080010102"}},
        {"SizeWE", {"ew-resize", "size_hor", "sb_h_double_arrow", "h_double_arrow", "e-resize", "w-resize",
                    "col-resize", "left_side", "right_side", "028006030e0e7ebffc7f7070c0600140"}},
        {"SizeNWSE", {"nwse-resize", "size_fdiag", "bd_double_arrow", "nw-resize", "se-resize", "top_left_corner",
                      "bottom_right_corner", "c7088f0f3e6c8088236ef8e1e3e70000"}},
        {"SizeNESW", {"nesw-resize", "size_bdiag", "fd_double_arrow", "ne-resize", "sw-resize", "top_right_corner",
                      "bottom_left_corner", "fcf1c3c7cd4491d801f1e1c78f100000"}},
        {"SizeAll", {"move", "fleur", "all-scroll", "size_all", "grabbing", "dnd-move"}},
        {"UpArrow", {"up-arrow", "center_ptr", "sb_up_arrow"}},
        {"Hand", {"pointer", "hand2", "hand1", "hand", "pointing_hand", "e29285e634086352946a0e7090d73106",
                  "9d800788f1b08800ae810202380a0822"}},
    };
    return all;
}

bool assign_roles(const std::string& installInf, const std::vector<std::string>& files, std::vector<int>* roles,
                  std::string* error) {
    std::vector<int> file(cursor_roles().size(), -1);
    std::vector<bool> used(files.size(), false);
    if (!installInf.empty()) {
        std::vector<std::string> named;
        if (!roles_from_inf(installInf, &named, error)) return false;
        for (size_t r = 0; r < named.size(); ++r)
            for (size_t f = 0; f < files.size() && !named[r].empty(); ++f)
                if (lower(files[f]) == named[r]) {
                    file[r] = int(f);
                    used[f] = true;
                    break;
                }
    }
    for (size_t f = 0; f < files.size(); ++f) {
        if (used[f]) continue;
        const std::set<std::string> words = words_of(files[f]);
        for (const Clue& clue : clues()) {
            const int r = role_index(clue.role);
            const bool match =
                std::any_of(clue.words.begin(), clue.words.end(), [&](const char* w) { return words.count(w) != 0; });
            if (!match) continue;
            if (file[r] < 0) {
                file[r] = int(f);
                used[f] = true;
            }
            break;
        }
    }
    *roles = std::move(file);
    return true;
}

}  // namespace tamb
