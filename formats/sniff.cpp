/*
 * Tells a file's format from its first bytes, held in memory or read from a Source. Both forms
 * look at an ICONDIR first, and a reserved word of 0 makes icon_format's answer final, with no
 * RIFF check after it. Otherwise the stream form reads the longer header and passes it to the
 * memory form.
 */
#include "formats/sniff.h"

#include "formats/ani/riff.h"
#include "formats/ico/layout.h"
#include "platform/platform.h"

namespace formats {

namespace {

Format icon_format(const ico::ICONDIR& dir, Reason* why) {
    if (!ico::is_icon_or_cursor(dir)) {
        *why = Reason::NOT_ICON_OR_CURSOR;
        return Format::UNKNOWN;
    }
    *why = Reason::OK;
    return dir.idType == ico::ICON_TYPE_ICON ? Format::ICON : Format::CURSOR;
}

}  // namespace

Format sniff(const u8* head, usize size, Reason* why) {
    ico::ICONDIR dir;
    if (size < sizeof dir) {
        *why = Reason::TRUNCATED_HEADER;
        return Format::UNKNOWN;
    }
    plat::memcpy(&dir, head, sizeof dir);
    if (dir.idReserved == 0) return icon_format(dir, why);
    if (size < ani::RIFF_HEADER_SIZE) {
        *why = Reason::TRUNCATED_RIFF_HEADER;
        return Format::UNKNOWN;
    }
    if (!ani::is_acon_header(head)) {
        *why = Reason::NOT_ANIMATED_CURSOR;
        return Format::UNKNOWN;
    }
    *why = Reason::OK;
    return Format::ANIMATED_CURSOR;
}

Result sniff(Source* stream, FileStart* out) {
    *out = FileStart();
    Reason why = Reason::OK;
    stream->seek(0);
    ico::ICONDIR dir;
    if (!stream->read_one(&dir, sizeof dir)) return fail(Reason::TRUNCATED_HEADER);
    if (dir.idReserved == 0) {
        out->format = icon_format(dir, &why);
        // Filled in even when the type is refused; a count of 0 is not an error here.
        out->count = dir.idCount;
        return result_of(why);
    }
    u8 riff[ani::RIFF_HEADER_SIZE];
    // The RIFF header includes the bytes just read as a directory.
    stream->seek(0);
    if (!stream->read_one(riff, sizeof riff)) return fail(Reason::TRUNCATED_RIFF_HEADER);
    out->format = sniff(riff, sizeof riff, &why);
    return result_of(why);
}

}  // namespace formats
