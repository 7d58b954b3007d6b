// What a file is, told by its first bytes as every reader tells it: a
// reserved word of 0 makes it an icon or cursor, whose type must then be 1
// or 2; anything else must be a RIFF "ACON" animated cursor.
#pragma once

#include "formats/reason.h"
#include "formats/source.h"

namespace formats {

enum class Format : u8 { UNKNOWN = 0, ICON = 1, CURSOR = 2, ANIMATED_CURSOR = 3 };

// Bytes that tell every format: an icon header is 6, a RIFF header 12.
const u32 SNIFF_BYTES = 12;

// The format of a file whose first `size` bytes (of at least SNIFF_BYTES,
// when the file has them) are `head`; UNKNOWN, with *why saying why, when
// it is none of them.
Format sniff(const u8* head, usize size, Reason* why);

// What the start of a file gave.
struct FileStart {
    Format format = Format::UNKNOWN;
    u16 count = 0;  // an icon or cursor's directory entries (idCount)
};

// Reads the file's header from offset 0, as the readers always have: the
// 6 bytes of an icon header, and only when its reserved word is not 0 the
// 12 of a RIFF header. The stream then stands after the header read. OK,
// or why the file is none of the formats.
Result sniff(Source* stream, FileStart* out);

}  // namespace formats
