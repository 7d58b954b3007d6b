// How a cursor pack's roles are found: install.inf lines as real packs
// write them, and the names real packs give their files.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/tamb/reading/cursor_roles.h"

namespace {

using namespace tamb;

// A negative index prints as "-", the mark the file name table below uses for a name without a
// role. Nothing here checks the upper end, so r must be an index into cursor_roles().
std::string role_name(int r) { return r < 0 ? "-" : cursor_roles()[size_t(r)].name; }

// The roles an install.inf names, as "Role=file" in the scheme's order.
std::string named(const InfRoles& inf) {
    std::string out;
    // The position in inf.file is the role's index, so the output follows the role order and not
    // the order of lines in the text. The rfind from position 0 is a "starts with" test: it drops
    // the d_ defaults and leaves only what a case sets itself, so a case must not name its own
    // files d_something.
    for (size_t r = 0; r < inf.file.size(); ++r)
        if (!inf.file[r].empty() && inf.file[r].rfind("d_", 0) != 0) out += (out.empty() ? "" : " ") + role_name(int(r)) + "=" + inf.file[r];
    return out;
}

// The scheme line of the template most packs copy, and (after a case's
// own [Strings], which stand) the strings it names, whose files are d_*.
const std::string kScheme =
    "[Scheme.Reg]\r\n"
    "HKCU,\"Control Panel\\Cursors\\Schemes\",\"%SCHEME_NAME%\",,\"%10%\\%CUR_DIR%\\%pointer%,%10%\\%CUR_DIR%\\%help%,"
    "%10%\\%CUR_DIR%\\%work%,%10%\\%CUR_DIR%\\%busy%,%10%\\%CUR_DIR%\\%Cross%,%10%\\%CUR_DIR%\\%Text%,"
    "%10%\\%CUR_DIR%\\%Hand%,%10%\\%CUR_DIR%\\%Unavailiable%,%10%\\%CUR_DIR%\\%Vert%,%10%\\%CUR_DIR%\\%Horz%,"
    "%10%\\%CUR_DIR%\\%Dgn1%,%10%\\%CUR_DIR%\\%Dgn2%,%10%\\%CUR_DIR%\\%move%,%10%\\%CUR_DIR%\\%alternate%,"
    "%10%\\%CUR_DIR%\\%link%\"\r\n[Strings]\r\nCUR_DIR = \"Cursors\\Pack\"\r\n";
// This opens [Strings] again because a case may have ended in another section. The keys are lower
// case where the scheme says %Cross% or %Hand%, so the cases also need lookups that ignore case. A
// string a case has already set wins: after hand = "pen.cur", the later hand = d_7 changes
// nothing.
const std::string kDefaults =
    "[Strings]\r\nSCHEME_NAME = Pack\r\npointer = d_1\r\nhelp = d_2\r\nwork = d_3\r\nbusy = d_4\r\ncross = d_5\r\n"
    "text = d_6\r\nhand = d_7\r\nunavailiable = d_8\r\nvert = d_9\r\nhorz = d_10\r\ndgn1 = d_11\r\ndgn2 = d_12\r\n"
    "move = d_13\r\nalternate = d_14\r\nlink = d_15\r\n";

TEST(InstallInf, LinesAsRealPacksWriteThem) {
    // The scheme gives files by position, so the template's string names are not role names: its
    // seventh entry, %Hand%, fills NWPen, and its last, %link%, fills Hand.
    const struct {
        const char* what;
        std::string text;
        std::string roles;
        std::vector<std::string> unread;
    } cases[] = {
        {"a quote left open shifts nothing",
         kScheme + "dgn1 = \"diagonal1.cur\"\r\ndgn2 = \"diagonal2.cur\r\nhand = \"pen.cur\"\r\nlink = \"hand.cur\"\r\n" +
             kDefaults,
         "NWPen=pen.cur SizeNWSE=diagonal1.cur SizeNESW=diagonal2.cur Hand=hand.cur",
         {"line 6: a quote left open; read to the end of the line"}},
        {"comments, tabs, trailing blanks and names in other case",
         "\t; To use right-click install.inf and select \"install\".\n" + kScheme +
             "pointer\t\t  = \"Diamond Sword.cur\"   ; the arrow\nvert\t\t  = \"Arrow4.cur\"   \nUNAVAILIABLE = \"No.cur\"\n" +
             kDefaults,
         "Arrow=Diamond Sword.cur No=No.cur SizeNS=Arrow4.cur", {}},
        {"per-role lines win over the scheme; Pin and Person are no X roles",
         kScheme + "pointer = \"a.cur\"\n[Wreg]\nHKCU,\"Control Panel\\Cursors\",,0x00020000,\"%SCHEME_NAME%\"\n"
                   "HKCU,\"Control Panel\\Cursors\",Arrow,0x00020000,\"%10%\\%CUR_DIR%\\b.cur\"\n"
                   "HKCU,\"Control Panel\\Cursors\",Pin,0x00020000,\"%10%\\%CUR_DIR%\\%pin%\"\n"
                   "HKCU,\"Control Panel\\Cursors\",Person,0x00020000,\"%10%\\%CUR_DIR%\\place.cur\"\n"
                   "hkey_current_user,\"control panel/cursors\",ibeam,0x00020000,\"%10%\\%CUR_DIR%\\t.cur\"\n" + kDefaults,
         "Arrow=b.cur IBeam=t.cur", {}},
        {"what cannot be read is told, the rest read",
         "[Wreg]\nHKCU,\"Control Panel\\Cursors\",Arow,0x00020000,\"x.cur\"\nHKCU,\"Control Panel\\Cursors\",Wait\n"
         "HKCU,\"Control Panel\\Cursors\",Help,0x00020000,\"%10%\\%nope%\"\n[Strings\nbusy.ani\n",
         "",
         {"line 2: the role 'Arow', which Windows lacks", "line 3: a registry line of 3 fields, not 5",
          "line 4: %nope%, which [Strings] lacks", "line 5: a section name without its ']'",
          "line 6: a [Strings] line without '='"}},
        {"a line going on after a backslash",
         "[R]\nHKCU,\"Control Panel\\Cursors\",Arrow,\\\n  0x00020000,\"a.cur\"\n", "Arrow=a.cur", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new result for each case, so no role or complaint carries over from the one before.
        InfRoles inf;
        std::string error;
        // Lines that cannot be read do not make the call fail; they are listed in inf.unread, so
        // even the case full of bad lines must return true.
        ASSERT_TRUE(read_install_inf(c.text, &inf, &error)) << error;
        EXPECT_EQ(named(inf), c.roles);
        EXPECT_EQ(inf.unread, c.unread);
    }
}

TEST(InstallInf, EncodingsRealPacksAreSavedIn) {
    // The literal is split after \xA8 because a hex escape takes every hex digit that follows, and
    // the c of "che" is one.
    const std::string text = "[R]\r\nHKCU,\"Control Panel\\Cursors\",Arrow,0x00020000,\"fl\xC3\xA8" "che.cur\"\r\n";
    auto utf16 = [&](bool big, bool mark) {
        std::string out = mark ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (size_t i = 0; i < text.size(); ++i) {
            uint32_t c = uint8_t(text[i]);
            // Joins the UTF-8 pair into one code: 0xA8 & 0x3F is 0x28, and 0xC0 | 0x28 gives 0xE8.
            // The ++i steps over the second byte, which would otherwise come out as a character of
            // its own.
            if (c == 0xC3) c = 0xC0 | (uint8_t(text[++i]) & 0x3F);  // the one two-byte character
            // Built from a list of chars because one of the two bytes is zero for every character
            // here, and a C string would end at it.
            out += big ? std::string{char(c >> 8), char(c)} : std::string{char(c), char(c >> 8)};
        }
        return out;
    };
    std::string latin1 = text;
    // A lone 0xE8 followed by "c" is not valid UTF-8, so these bytes cannot be read as the first
    // case is.
    latin1.replace(latin1.find("\xC3\xA8"), 2, "\xE8");
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-8", text}, {"UTF-8 with its mark", "\xEF\xBB\xBF" + text}, {"Windows-1252", latin1},
        {"UTF-16LE with its mark", utf16(false, true)}, {"UTF-16BE with its mark", utf16(true, true)},
        {"UTF-16LE without", utf16(false, false)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        InfRoles inf;
        std::string error;
        ASSERT_TRUE(read_install_inf(bytes, &inf, &error));
        EXPECT_EQ(named(inf), "Arrow=fl\xC3\xA8" "che.cur");
    }
}

TEST(CursorNames, FileNamesOfRealPacks) {
    // "-" stands for no role. Role names are a poor guide to file names: busy files are Wait,
    // while wait_m.cur and wait_r.cur are AppStarting. A digit decides between dgn1 and dgn2 but
    // not in Precision3.
    const std::pair<const char*, const char*> cases[] = {
        // The pointer dialog's words, as packs spell them.
        {"Normal Select.cur", "Arrow"}, {"NormalSelect.cur", "Arrow"}, {"Help Select.cur", "Help"},
        {"Working in Background.cur", "AppStarting"}, {"WorkingInBackground.ani", "AppStarting"}, {"Busy.ani", "Wait"},
        {"Precision Select.cur", "Crosshair"}, {"Text Select.cur", "IBeam"}, {"Handwriting.cur", "NWPen"},
        {"Unavailable.cur", "No"}, {"Vertical Resize.cur", "SizeNS"}, {"Horizontal Resize.cur", "SizeWE"},
        {"Diagonal Resize 1.cur", "SizeNWSE"}, {"DiagonalResize2.cur", "SizeNESW"}, {"Move.cur", "SizeAll"},
        {"Alternate Select.cur", "UpArrow"}, {"Link Select.cur", "Hand"},
        // Windows' own files, of every size.
        {"aero_arrow_xl.cur", "Arrow"}, {"aero_helpsel.cur", "Help"}, {"aero_working.ani", "AppStarting"},
        {"busy_l.cur", "Wait"}, {"wait_m.cur", "AppStarting"}, {"wait_r.cur", "AppStarting"}, {"beam_r.cur", "IBeam"},
        {"pen_m.cur", "NWPen"}, {"aero_unavail.cur", "No"}, {"size4_r.cur", "SizeNS"}, {"aero_ew.cur", "SizeWE"},
        {"size2_l.cur", "SizeNWSE"}, {"aero_nesw.cur", "SizeNESW"}, {"aero_up.cur", "UpArrow"}, {"aero_link.cur", "Hand"},
        // The template's string names, and packs' own.
        {"work.ani", "AppStarting"}, {"cross.cur", "Crosshair"}, {"unavailiable.cur", "No"}, {"vert.cur", "SizeNS"},
        {"horz.cur", "SizeWE"}, {"dgn1.cur", "SizeNWSE"}, {"dgn2.cur", "SizeNESW"}, {"alternate.cur", "UpArrow"},
        {"ResizeV.cur", "SizeNS"}, {"ResizeH.cur", "SizeWE"}, {"ResizeD1.cur", "SizeNWSE"}, {"ResizeD2.cur", "SizeNESW"},
        {"handwrt.cur", "NWPen"}, {"resver.cur", "SizeNS"}, {"reshor.cur", "SizeWE"}, {"resdiagl.cur", "SizeNWSE"},
        {"resdiagr.cur", "SizeNESW"}, {"presel.cur", "Crosshair"}, {"unav.cur", "No"}, {"type.cur", "IBeam"},
        {"alter.cur", "UpArrow"}, {"Precision3.cur", "Crosshair"}, {"Diamond Sword_help.cur", "Help"},
        {"yellow_helpsel.cur", "Help"}, {"Location.cur", "-"}, {"zoom.cur", "-"}, {"Person.cur", "-"},
    };
    for (const auto& [file, role] : cases) {
        const std::vector<int> roles = roles_of_file_name(file);
        // Only the first role offered for a name is compared; any after it are not looked at.
        EXPECT_EQ(roles.empty() ? "-" : role_name(roles[0]), role) << file;
    }
}

TEST(CursorNames, PointerIsTheArrowUnlessAnotherFileIs) {
    PackRoles pack;
    std::string error;
    ASSERT_TRUE(assign_roles("", {"pointer.cur", "zoom.cur"}, &pack, &error));
    // The file field is an index into the list of names passed in, here pointer.cur.
    EXPECT_EQ(pack.roles[0].file, 0);
    // Whatever the order, arrow.cur is the arrow and pointer.cur the hand.
    ASSERT_TRUE(assign_roles("", {"Arrow.cur", "pointer.cur", "zoom.cur"}, &pack, &error));
    EXPECT_EQ(pack.roles[0].file, 0);
    // Index 14 is Hand, the fifteenth and last entry of the scheme line above.
    EXPECT_EQ(pack.roles[14].file, 1);
    // The same pack was filled by the first call, so this exact comparison also fails if unused
    // entries are kept from it.
    EXPECT_EQ(pack.unused, std::vector<int>{2});
}

// A name given to two roles would be linked twice, and the second refused.
TEST(CursorNames, EachXNameBelongsToOneRole) {
    // One set serves all roles and both of their lists, so a name repeated between xnames and
    // mirrored is caught too. It holds strings so that names compare by text and not by pointer.
    std::set<std::string> seen;
    for (const CursorRole& role : cursor_roles()) {
        for (const auto* list : {&role.xnames, &role.mirrored})
            for (const char* n : *list) EXPECT_TRUE(seen.insert(n).second) << n;
    }
    // Ties x_name_count() to the table: a name added to a role must be counted there as well.
    EXPECT_EQ(seen.size(), x_name_count());
}

}  // namespace
