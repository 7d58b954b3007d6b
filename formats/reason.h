// Why a read of a file stopped: a closed list of reasons, the same for every
// caller of the decoders (the exports turn them into the host's four-letter
// codes, the command-line host prints them, tests assert them).
//
// How a caller uses it:
//
//     formats::Result r = ...;                  // from describe or decode
//     if (!r.ok()) {
//         char text[formats::RESULT_TEXT_SIZE];
//         formats::result_text(r, text, sizeof text);
//         // "image 6: PNG chunk IDAT fails its CRC"
//     }
//
// formats::reason_words(reason) gives the words of a reason alone; tests use
// it instead of copies of the texts. Every reason has words (a test checks).
#pragma once

#include "platform/types.h"

namespace formats {

enum class Reason : u8 {
    OK = 0,

    // The file as a whole.
    TRUNCATED_HEADER,      // the data end inside the file header
    TRUNCATED_RIFF_HEADER, // not an icon or cursor, and the data end inside the 12 bytes of a RIFF header
    NOT_ICON_OR_CURSOR,    // a reserved word or type that no icon or cursor has
    NOT_ANIMATED_CURSOR,   // neither an icon or cursor nor a RIFF "ACON" file
    NO_IMAGES,             // a directory of 0 entries (the format check)
    WRONG_KIND,            // an icon where a cursor is asked for, or the other way
    TRUNCATED_DIRECTORY,   // the data end inside the directory

    // One image of an icon or cursor.
    OFFSET_PAST_END,         // its offset is beyond the data
    TRUNCATED_IMAGE_HEADER,  // the data end inside its first 40 bytes
    BAD_HEADER_SIZE,         // a bitmap header that says it is shorter than 40 bytes
    BAD_SIZE,                // a width or height of zero or below
    UNSUPPORTED_BIT_DEPTH,   // a bit depth that has no pixel encoding
    TOO_LARGE,               // an edge, a pixel count or a byte count past the limits
    OVER_BUDGET,             // more memory and reading than one load may take
    TOO_MANY_PAGES,          // more pages or frame slots than one load may make
    TRUNCATED_PALETTE,       // the data end inside the colour table
    TRUNCATED_BITMAP,        // the data end inside the colour bitmap
    TRUNCATED_DATA,          // the data end inside the image's bytes (a PNG stream)
    NO_MEMORY,               // the library's own memory ran out
    NO_PIXEL_MEMORY,         // the caller gave no memory for the pixels
    NO_SUCH_IMAGE,           // an image asked for by a number the directory does not have
    NO_SUCH_FRAME,           // a frame asked for by a number the animation does not have
    NOT_REACHED,             // an image asked for, not decoded: an earlier one ended the call

    // An image held as a PNG stream. Those that name a chunk carry it in
    // Result::chunk.
    PNG_BAD_HEADER,      // signature or IHDR missing or invalid
    PNG_TRUNCATED,       // the data end before the compressed image data do
    PNG_BAD_CRC,         // a chunk fails its CRC
    PNG_BAD_CHUNK,       // a chunk length or name that no chunk has
    PNG_UNKNOWN_CRITICAL_CHUNK,  // a critical chunk the decoder does not know
    PNG_MISPLACED_CHUNK, // a chunk where it may not be (a second IHDR)
    PNG_NO_IMAGE_DATA,   // IEND before any IDAT
    PNG_BAD_PALETTE,     // PLTE missing where needed, repeated, misplaced or malformed
    PNG_BAD_TRANSPARENCY,  // tRNS repeated, misplaced or malformed
    PNG_BAD_FILTER,      // a row filter type above 4
    PNG_TOO_LITTLE_DATA, // the image data end before the last row
    PNG_TOO_MUCH_DATA,   // the image data run on past the last row
    ZLIB_BAD_HEADER,     // the zlib header: method, window, check bits, dictionary
    ZLIB_BAD_DATA,       // an invalid deflate block, code or length
    ZLIB_BAD_DISTANCE,   // a match reaches back before the data
    ZLIB_BAD_ADLER,      // the data fail their Adler-32

    // An animated cursor.
    FRAMES_NOT_ICONS,  // an "anih" header whose flags say the frames are not icon data
    FRAME_PAST_END,    // a frame's "icon" chunk runs past the end of the data
    TOO_MANY_FRAMES,   // more frames, images or steps than a description records
    CANCELLED,         // the caller asked to stop

    // An image a host's choice passes over (formats.h, Choice).
    UNKNOWN_COMPRESSION,  // a bitmap compression no icon uses

    BAD_INDEX,  // an index the data made up, caught by a container
};

// How many reasons there are; the words table has one entry for each.
const u32 REASON_COUNT = static_cast<u32>(Reason::BAD_INDEX) + 1;

// A reason, and where in the file it arose.
struct Result {
    Reason reason = Reason::OK;
    i32 frame = -1;  // animated cursor: the frame (0-based, in decoding order); -1 when none
    i32 image = -1;  // icon or cursor: the directory entry (0-based); -1 when none
    u32 chunk = 0;   // PNG: the chunk's type, first character in the high byte; 0 when none

    bool ok() const { return reason == Reason::OK; }
};

// The result of a reason, success included.
inline Result result_of(Reason reason) {
    Result r;
    r.reason = reason;
    return r;
}

// A failure for that reason (never OK: use result_of where it may be).
inline Result fail(Reason reason) { return result_of(reason); }

// The words of a reason ("a chunk fails its CRC"), never null.
const char* reason_words(Reason reason);

// Room for any text result_text writes.
const usize RESULT_TEXT_SIZE = 128;

// Writes "frame F: image I: WORDS" (the parts that apply), with the chunk's
// name in its place in the words of the reasons that can name one, when the
// result carries one ("PNG chunk IDAT fails its CRC"), NUL-terminated and
// cut to size bytes. Returns the length
// written, without the terminator.
usize result_text(const Result& result, char* out, usize size);

}  // namespace formats
