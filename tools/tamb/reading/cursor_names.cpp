/*
 * Holds one fixed table that ties each Windows cursor role to the X names it serves, and answers
 * two questions about it. A role is known elsewhere by its position in this table, which
 * role_named finds from a name, so the order of the rows is part of the contract. The table is
 * built on the first call of cursor_roles and is never changed afterwards, so the references and
 * the name pointers taken from it stay good until the program's static objects are destroyed.
 */
#include "tools/tamb/reading/cursor_names.h"

#include <cstring>
#include <strings.h>

namespace tamb {

// The names are what the freedesktop cursor names, CSS, X11's core cursor
// font, GTK and Qt ask for, with the hashes Qt, Chromium and Mozilla use
// for some of them. Where Windows has no such cursor, the role drawn
// nearest: drag-and-drop and menu arrows are the arrow, the hands of grab
// the link hand, zoom and cell the precision cross, and the core font's
// pictures (gumby, a boat, a heart...) the arrow.
const std::vector<CursorRole>& cursor_roles() {
    // A row's name is also the key that the tables of cursor_roles.cpp look up through role_named,
    // so a renamed role must be renamed there too. Moving a row renumbers the roles after it, and
    // results indexed by role number, such as those of assign_roles, move with it. Arrow is the
    // one row with mirrored names: they need the picture flipped, so they cannot be links to the
    // first list's file.
    static const std::vector<CursorRole> all = {
        {"Arrow",
         {"default", "left_ptr", "arrow", "top_left_arrow", "left-arrow", "left_arrow", "X_cursor", "x-cursor",
          "context-menu", "copy", "dnd-copy", "alias", "link", "dnd-link", "boat", "bogosity", "box_spiral", "coffee_mug",
          "draped_box", "exchange", "gobbler", "gumby", "heart", "icon", "leftbutton", "man", "middlebutton", "mouse",
          "rightbutton", "rtl_logo", "sailboat", "shuttle", "spider", "star", "trek", "umbrella",
          "08ffe1e65f80fcfdf9fff11263e74c48", "1081e37283d90000800003c07f3ef6bf", "6407b0e94181790501fd1e167b474872",
          "b66166c04f8c3109214a4fbd64a50fc8", "08ffe1cb5fe6fc01f906f1c063814ccf", "3085a0e285430894940527032f8b26df",
          "640fb0e74195791501fd1ed57b41487f", "a2a266d0498c3104214a47bd64ab0fc8", "0876e1c15ff2fc01f906f1c363074c0f"},
         {"right_ptr", "draft_large", "draft_small"}},
        {"Help",
         {"help", "question_arrow", "whats_this", "left_ptr_help", "dnd-ask", "5c6cd98b3f3ebcb1f9c7f1c204630408",
          "d9ce0ab605698f320427677b458ad60b"},
         {}},
        {"AppStarting",
         {"progress", "left_ptr_watch", "half-busy", "00000000000000020006000e7e9ffc3f",
          "08e8e1c95fe2fc01f976f1e063a24ccd", "3ecb610c1bf2410f44200f48c40d3599", "9116a3ea924ed2162ecab71ba103b17f"},
         {}},
        {"Wait", {"wait", "watch", "clock", "0426c94ea35c87780ff01dc239897213"}, {}},
        {"Crosshair",
         {"crosshair", "cross", "tcross", "cross_reverse", "diamond_cross", "cell", "plus", "target", "dot", "dotbox",
          "iron_cross", "zoom-in", "zoom-out", "zoom_in", "zoom_out", "f41c0e382c94c0958e07017e42b00462",
          "f41c0e382c97c0938e07017e42800402"},
         {}},
        {"IBeam", {"text", "xterm", "ibeam", "vertical-text", "vertical_text", "048008013003cff3c00c801001200000"}, {}},
        {"NWPen", {"pencil", "draft", "spraycan"}, {}},
        {"No",
         {"not-allowed", "circle", "no-drop", "forbidden", "crossed_circle", "dnd-none", "dnd-no-drop", "pirate",
          "03b6e0fcb3499374a867c041f52298f0", "03b6e0fcb3499374a867d041f52298f0"},
         {}},
        {"SizeNS",
         {"ns-resize", "size_ver", "sb_v_double_arrow", "v_double_arrow", "n-resize", "s-resize", "row-resize",
          "top_side", "bottom_side", "double_arrow", "split_v", "based_arrow_down", "sb_down_arrow", "top_tee",
          "bottom_tee", "00008160000006810000408080010102", "2870a09082c103050810ffdffffe0204",
          "c07385c7190e701020ff7ffffd08103c"},
         {}},
        {"SizeWE",
         {"ew-resize", "size_hor", "sb_h_double_arrow", "h_double_arrow", "e-resize", "w-resize", "col-resize",
          "left_side", "right_side", "split_h", "sb_left_arrow", "sb_right_arrow", "left_tee", "right_tee",
          "028006030e0e7ebffc7f7070c0600140", "043a9f68147c53184671403ffa811cc5", "14fef782d02440884392942c11205230"},
         {}},
        {"SizeNWSE",
         {"nwse-resize", "size_fdiag", "bd_double_arrow", "nw-resize", "se-resize", "top_left_corner",
          "bottom_right_corner", "ul_angle", "lr_angle", "sizing", "c7088f0f3e6c8088236ef8e1e3e70000",
          "38c5dff7c7b8962045400281044508d2"},
         {}},
        {"SizeNESW",
         {"nesw-resize", "size_bdiag", "fd_double_arrow", "ne-resize", "sw-resize", "top_right_corner",
          "bottom_left_corner", "ur_angle", "ll_angle", "fcf1c3c7cd4491d801f1e1c78f100000",
          "50585d75b494802d0151028115016902"},
         {}},
        {"SizeAll",
         {"move", "fleur", "all-scroll", "size_all", "dnd-move", "4498f0e0c1937ffe01fd06f973665830",
          "9081237383d90e509aa00f00170e968f", "fcf21c00b30f7e3f83fe0dfd12e71cff"},
         {}},
        {"UpArrow", {"up-arrow", "up_arrow", "center_ptr", "sb_up_arrow", "based_arrow_up"}, {}},
        {"Hand",
         {"pointer", "hand2", "hand1", "hand", "pointing_hand", "grab", "openhand", "grabbing", "closedhand",
          "e29285e634086352946a0e7090d73106", "9d800788f1b08800ae810202380a0822", "5aca4d189052212118709018842178c0",
          "208530c400c041818281048008011002", "9141b49c8149039304290b508d208c40"},
         {}},
    };
    return all;
}

// Takes a length so that the name may be a slice of a longer text with no NUL after it. The result
// is the row's index: "ibeam" with length 5 is compared with "Arrow", which is as long but
// differs, and then matches "IBeam", giving 5.
int role_named(const char* name, size_t length) {
    for (size_t r = 0; r < cursor_roles().size(); ++r) {
        const char* role = cursor_roles()[r].name;
        // The lengths must agree before the letters are compared, or a mere beginning would match:
        // "Size" would be taken for "SizeNS".
        if (::strlen(role) == length && ::strncasecmp(role, name, length) == 0) return int(r);
    }
    return -1;
}

size_t x_name_count() {
    size_t n = 0;
    // Both lists count, since mirrored names become entries of a theme as well. UpArrow adds 5 +
    // 0. A name written under two roles would be counted twice, so the total is right while names
    // stay unique in the table.
    for (const CursorRole& r : cursor_roles()) n += r.xnames.size() + r.mirrored.size();
    return n;
}

}  // namespace tamb
