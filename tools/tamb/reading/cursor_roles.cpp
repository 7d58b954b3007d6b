/*
 * Decides which file of a cursor pack plays which Windows role. The pack's install.inf is heard
 * first; roles it leaves without a file are then filled by guessing from file names. A guess
 * splits the name into words, looks the joined words up as a whole name, and falls back to single
 * telling words. Roles are passed around as indexes into cursor_roles() and files as indexes into
 * the caller's list, so neither may be reordered while a result is in use.
 */
#include "tools/tamb/reading/cursor_roles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

namespace tamb {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Names in the tables below must be spelt as in cursor_roles(): an unknown one gives -1, and
// assign_roles uses the number as an index.
int role(const char* name) { return role_named(name, std::strlen(name)); }

// The whole names (letters and digits run together, in lower case) that
// real packs give each role's file: Windows' own, install.inf templates'
// string names (with their misspellings), the pointer dialog's words, and
// what packs of public repositories and theme sites use.
const std::map<std::string, std::vector<const char*>>& whole_names() {
    static const std::map<std::string, std::vector<const char*>> all = [] {
        const std::vector<std::pair<std::vector<const char*>, std::vector<const char*>>> table = {
            {{"Arrow"}, {"arrow", "normal", "normalselect", "default", "leftptr", "standard", "select", "cursor",
                         "arrownormal", "mainpointer", "normalpointer"}},
            {{"Arrow", "Hand"}, {"pointer"}},
            {{"Help"}, {"help", "helpselect", "helpsel", "question", "whatsthis", "arrowquestion", "questionarrow"}},
            {{"AppStarting"}, {"working", "workinginbackground", "appstarting", "appstart", "background", "progress",
                               "halfbusy", "work", "workingbackground", "busybackground", "leftptrwatch", "starting"}},
            {{"Wait"}, {"busy", "wait", "hourglass", "hourglas", "watch", "loading", "stopwatch", "stopwtch", "clock",
                        "spinner"}},
            {{"Crosshair"}, {"cross", "crosshair", "precision", "precisionselect", "presel", "precise"}},
            {{"IBeam"}, {"text", "textselect", "beam", "ibeam", "type", "xterm", "textcursor", "texto"}},
            {{"NWPen"}, {"pen", "handwriting", "handwritting", "handwrt", "nwpen", "pencil", "writing", "draw"}},
            {{"No"}, {"no", "unavailable", "unavailiable", "unavaliable", "unavail", "unav", "notallowed",
                      "forbidden", "blocked", "nodrop", "stop"}},
            {{"SizeNS"}, {"vert", "vertical", "verticalresize", "resizev", "resizevertical", "resver", "sizens", "ns",
                          "nsresize", "size4", "vresize", "sizever"}},
            {{"SizeWE"}, {"horz", "horizontal", "horizontalresize", "resizeh", "resizehorizontal", "reshor", "sizewe",
                          "ew", "we", "ewresize", "size3", "hresize", "sizehor", "hor"}},
            {{"SizeNWSE"}, {"dgn1", "diagonal1", "diagonalresize1", "resized1", "resizediagonal1", "resdiagl", "sizenwse",
                            "nwse", "size2", "diag1", "nwseresize", "sizefdiag"}},
            {{"SizeNESW"}, {"dgn2", "diagonal2", "diagonalresize2", "resized2", "resizediagonal2", "resdiagr", "sizenesw",
                            "nesw", "size1", "diag2", "neswresize", "sizebdiag"}},
            {{"SizeAll"}, {"move", "sizeall", "fleur", "allscroll", "moveresize", "resizeall"}},
            {{"UpArrow"}, {"alternate", "alternateselect", "up", "uparrow", "arrowup", "alter", "alt", "alternative",
                           "altselect"}},
            {{"Hand"}, {"link", "linkselect", "hand", "pointing", "pointinghand", "hyperlink", "handpointer"}},
        };
        // Turned round from role-to-names into name-to-roles for lookup. A name written in two
        // rows would keep just the later row's roles, which is why "pointer", meaning either of
        // two, has a row of its own. The pointers kept are to string literals, so they outlive the
        // local table.
        std::map<std::string, std::vector<const char*>> m;
        for (const auto& row : table)
            for (const char* name : row.second) m[name] = row.first;
        return m;
    }();
    return all;
}

// Words that name a role anywhere in a longer name ("yellow_helpsel",
// "Diamond Sword_help"), tried in this order so that "up_arrow" is the
// up arrow and not the arrow.
const std::vector<std::pair<const char*, std::vector<const char*>>>& clue_words() {
    // These match whole words or two neighbours joined, never part of a word: "snow_arrow" does
    // not contain "no" and ends up as the arrow. Order also matters between AppStarting and Wait,
    // since "half_busy_blue" yields both "halfbusy" and "busy". Entries with a digit, such as
    // "size4", can match only as a joined pair, because letters and digits are split apart.
    static const std::vector<std::pair<const char*, std::vector<const char*>>> all = {
        {"Help", {"help", "helpsel", "question"}},
        {"AppStarting", {"working", "appstarting", "appstart", "background", "progress", "halfbusy"}},
        {"Wait", {"busy", "wait", "watch", "hourglass", "hourglas", "stopwatch", "loading"}},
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
        {"Arrow", {"arrow", "normal", "normalselect", "default"}},
    };
    return all;
}

// A name's words: its runs of letters and of digits, a lower-case letter
// followed by a capital starting a new one ("WorkingInBackground"), all in
// lower case.
std::vector<std::string> words_of(const std::string& file) {
    std::string stem = file;
    // A dot in first place is not taken as the start of an extension, so ".cur" keeps its letters.
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    std::vector<std::string> words(1);
    char last = 0;
    for (char c : stem) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool letter = std::isalpha(u) != 0, digit = std::isdigit(u) != 0;
        // An empty current word is never split, so several separators in a row open one new word.
        // Capitals in a run stay together: "NWPen" is the one word "nwpen", while "SizeNS_2" gives
        // "size", "ns", "2".
        const bool split = !words.back().empty() &&
                           (!(letter || digit) || (std::islower(static_cast<unsigned char>(last)) && std::isupper(u)) ||
                            (std::isdigit(static_cast<unsigned char>(last)) != 0) != digit);
        if (split) words.emplace_back();
        if (letter || digit) words.back() += char(std::tolower(u));
        last = c;
    }
    // A trailing separator, or a name with no letters or digits, leaves an empty last word;
    // dropping it lets callers read the first character of any word.
    if (words.back().empty()) words.pop_back();
    return words;
}

// Suffixes that tell a size or variant of the same cursor, compared in the lower case that
// words_of produces.
bool size_tag(const std::string& w) {
    for (const char* t : {"l", "m", "r", "s", "xl", "xs", "large", "small", "big", "hd", "hi", "lo"})
        if (w == t) return true;
    return false;
}

std::vector<int> roles_of(const std::vector<const char*>& names) {
    std::vector<int> out;
    for (const char* n : names) out.push_back(role(n));
    return out;
}

}  // namespace

// Returns the possible roles in order of preference, or none. The steps run from strict to loose,
// and their order matters: "wait_r" must be caught before size tags are dropped, or it would
// shrink to "wait" and become Wait instead of AppStarting. "aero_arrow_xl.cur" loses "aero" and
// "xl" and is found as "arrow". At least one word survives the dropping of tags, so a file named
// just "l" keeps its name.
std::vector<int> roles_of_file_name(const std::string& file) {
    std::vector<std::string> words = words_of(file);
    if (!words.empty() && words.front() == "aero") words.erase(words.begin());
    // Windows' own sized families: wait_r, wait_m, wait_l are the arrow
    // with the hourglass, busy_r... the hourglass alone.
    if (words.size() == 2 && words[0] == "wait" && size_tag(words[1])) return {role("AppStarting")};
    while (words.size() > 1 && size_tag(words.back())) words.pop_back();
    std::string whole;
    for (const std::string& w : words) whole += w;
    auto it = whole_names().find(whole);
    if (it != whole_names().end()) return roles_of(it->second);
    // A variant's number ("Precision3", "busy 2") says nothing of its role.
    if (words.size() > 1 && std::isdigit(static_cast<unsigned char>(words.back()[0]))) {
        // For "Precision3" the words are "precision" and "3"; cutting one character from
        // "precision3" leaves a name the table knows as Crosshair.
        it = whole_names().find(whole.substr(0, whole.size() - words.back().size()));
        if (it != whole_names().end()) return roles_of(it->second);
    }
    std::set<std::string> found(words.begin(), words.end());
    // Neighbours are joined because a telling word may have been written in two parts:
    // "blue_size_4_new" yields "size4", hence SizeNS.
    for (size_t i = 0; i + 1 < words.size(); ++i) found.insert(words[i] + words[i + 1]);
    for (const auto& clue : clue_words())
        for (const char* w : clue.second)
            if (found.count(w) != 0) return {role(clue.first)};
    return {};
}

// The result has one entry per role, in the order of cursor_roles(). A role without a file keeps a
// negative file index, which is the test for a free role throughout. False comes only from an
// install.inf that read_install_inf refuses; roles left empty and files left over are not errors.
bool assign_roles(const std::string& installInf, const std::vector<std::string>& files, PackRoles* out,
                  std::string* error) {
    *out = PackRoles();
    const size_t n = cursor_roles().size();
    out->roles.resize(n);
    std::vector<bool> used(files.size(), false);
    // An empty text means there is nothing to read, whether the pack has no .inf or an empty one,
    // and names alone decide.
    if (!installInf.empty()) {
        InfRoles inf;
        if (!read_install_inf(installInf, &inf, error)) return false;
        out->unread = inf.unread;
        for (size_t r = 0; r < n; ++r) {
            if (inf.file[r].empty()) continue;
            // Compared without regard to case, as Windows treats file names. The used mark is not
            // consulted here, so install.inf may give one file to several roles.
            for (size_t f = 0; f < files.size(); ++f)
                if (lower(files[f]) == lower(inf.file[r])) {
                    out->roles[r].file = int(f);
                    out->roles[r].from = RoleFile::INSTALL_INF;
                    used[f] = true;
                    break;
                }
            // The file named is not in the pack. The name is recorded, but the role stays free and
            // the guessing below may still fill it.
            if (out->roles[r].file < 0) out->roles[r].infNamed = inf.file[r];
        }
    }
    // Names of one meaning first, so that "pointer" is the hand when
    // another file is the arrow, whatever their order.
    std::vector<std::vector<int>> candidates(files.size());
    // Files placed by install.inf keep an empty list, so they are not guessed at again.
    for (size_t f = 0; f < files.size(); ++f)
        if (!used[f]) candidates[f] = roles_of_file_name(files[f]);
    // With "normal.cur" and "pointer.cur", the first pass gives Arrow to "normal"; the second
    // offers "pointer" Arrow, which is taken, then Hand. With "link.cur" in place of "normal.cur",
    // Hand is taken first and "pointer" becomes the arrow.
    for (bool single : {true, false})
        for (size_t f = 0; f < files.size(); ++f) {
            if (used[f] || candidates[f].empty() || (candidates[f].size() == 1) != single) continue;
            for (int r : candidates[f]) {
                RoleFile& rf = out->roles[size_t(r)];
                // A role already filled is never replaced, so install.inf outranks names and,
                // within a pass, the earlier file outranks the later.
                if (rf.file >= 0) continue;
                rf.file = int(f);
                rf.from = RoleFile::FILE_NAME;
                used[f] = true;
                break;
            }
        }
    // What remains had no recognisable name, or found all its roles taken.
    for (size_t f = 0; f < files.size(); ++f)
        if (!used[f]) out->unused.push_back(int(f));
    return true;
}

}  // namespace tamb
