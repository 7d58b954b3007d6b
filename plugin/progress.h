// The record handed to the host's progress callback; the host reads it in
// place, so its 52-byte layout is fixed.
#pragma once

#include "gen/string.h"

struct ProgressDesc {
    explicit ProgressDesc(u32 context_)
        : total(0), current(-1), context(context_), kind(1), padding{0, 0, 0}, reserved{0, 0, 0}, text() {
        text.assign("loading...", 10);
    }

    u32 total;    // frames, from the "anih" header; 0 until it is read
    i32 current;  // -1 before the first frame, the 1-based slot about to be read, -2 when done
    u32 context;  // the host's progress context
    u8 kind;      // always 1
    u8 padding[3];
    u32 reserved[3];
    gen::basic_string<char> text;
};

TAMB_ASSERT_OFFSET(ProgressDesc, current, 4);
TAMB_ASSERT_OFFSET(ProgressDesc, context, 8);
TAMB_ASSERT_OFFSET(ProgressDesc, kind, 12);
TAMB_ASSERT_OFFSET(ProgressDesc, text, 28);
TAMB_ASSERT_SIZE(ProgressDesc, 52);
