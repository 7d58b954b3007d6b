/*
 * Turns the decoders' reasons into the result codes the exports return, in two ways. The general
 * mapping reads a table by the reason's numeric value, and compile-time checks hold that table to
 * the enum's length and order. The format check has its own, narrower switch, which answers
 * differently for some of the same reasons.
 */
#include "plugin/reason_codes.h"

#include "plugin/codes.h"

using formats::Reason;

namespace {

// The reason is kept beside its code only so that in_reason_order can compare it with the row's
// position; code_of reads the code alone.
struct Code {
    Reason reason;
    u32 code;
};

// Indexed by the reason.
constexpr Code kCodes[] = {
    {Reason::OK, RCOK},
    {Reason::TRUNCATED_HEADER, BADI},
    {Reason::TRUNCATED_RIFF_HEADER, BADI},
    {Reason::NOT_ICON_OR_CURSOR, NSUP},
    {Reason::NOT_ANIMATED_CURSOR, NSUP},
    {Reason::NO_IMAGES, NSUP},
    {Reason::WRONG_KIND, NSUP},
    {Reason::TRUNCATED_DIRECTORY, BADI},
    {Reason::OFFSET_PAST_END, BADI},
    {Reason::TRUNCATED_IMAGE_HEADER, BADI},
    {Reason::BAD_HEADER_SIZE, BADI},
    {Reason::BAD_SIZE, BADI},
    {Reason::UNSUPPORTED_BIT_DEPTH, BADI},
    {Reason::TOO_LARGE, BADI},
    {Reason::OVER_BUDGET, BADI},
    {Reason::TOO_MANY_PAGES, BADI},
    {Reason::TRUNCATED_PALETTE, BADI},
    {Reason::TRUNCATED_BITMAP, BADI},
    {Reason::TRUNCATED_DATA, BADI},
    {Reason::NO_MEMORY, OMEM},
    {Reason::NO_PIXEL_MEMORY, OMEM},
    {Reason::NO_SUCH_IMAGE, BADI},
    {Reason::NO_SUCH_FRAME, BADI},
    {Reason::NOT_REACHED, BADI},
    {Reason::PNG_BAD_HEADER, BADI},
    {Reason::PNG_TRUNCATED, BADI},
    {Reason::PNG_BAD_CRC, BADI},
    {Reason::PNG_BAD_CHUNK, BADI},
    {Reason::PNG_UNKNOWN_CRITICAL_CHUNK, BADI},
    {Reason::PNG_MISPLACED_CHUNK, BADI},
    {Reason::PNG_NO_IMAGE_DATA, BADI},
    {Reason::PNG_BAD_PALETTE, BADI},
    {Reason::PNG_BAD_TRANSPARENCY, BADI},
    {Reason::PNG_BAD_FILTER, BADI},
    {Reason::PNG_TOO_LITTLE_DATA, BADI},
    {Reason::PNG_TOO_MUCH_DATA, BADI},
    {Reason::ZLIB_BAD_HEADER, BADI},
    {Reason::ZLIB_BAD_DATA, BADI},
    {Reason::ZLIB_BAD_DISTANCE, BADI},
    {Reason::ZLIB_BAD_ADLER, BADI},
    {Reason::FRAMES_NOT_ICONS, NSUP},
    {Reason::FRAME_PAST_END, BADI},
    {Reason::TOO_MANY_FRAMES, BADI},
    {Reason::CANCELLED, USRA},
    {Reason::UNKNOWN_COMPRESSION, NSUP},  // never met by the exports, which read every compression as none
    {Reason::BAD_INDEX, BADI},
};
static_assert(sizeof kCodes / sizeof kCodes[0] == formats::REASON_COUNT, "one code per reason");

// The count check alone would accept two swapped rows, each then giving the other's code, so row i
// must hold the reason whose value is i.
constexpr bool in_reason_order() {
    for (u32 i = 0; i < formats::REASON_COUNT; ++i)
        if (static_cast<u32>(kCodes[i].reason) != i) return false;
    return true;
}
static_assert(in_reason_order(), "the table is indexed by the reason");

}  // namespace

// A value outside the enum answers BADI instead of reading past the table.
u32 code_of(Reason reason) {
    u32 i = static_cast<u32>(reason);
    return i < formats::REASON_COUNT ? kCodes[i].code : BADI;
}

// Unlike code_of, this gives NSUP for NO_MEMORY and TRUNCATED_RIFF_HEADER. A reason newly added to
// the enum also falls to NSUP, with no build error to point it out.
u32 check_code_of(Reason reason) {
    switch (reason) {
        case Reason::OK: return RCOK;
        case Reason::TRUNCATED_HEADER:
        case Reason::TRUNCATED_DIRECTORY:
        case Reason::OFFSET_PAST_END:
        case Reason::TRUNCATED_IMAGE_HEADER: return BADI;
        default: return NSUP;
    }
}
