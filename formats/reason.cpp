// The one table of the reasons' words.
#include "formats/reason.h"

namespace formats {

namespace {

// Turns a reason, or a whole result, into English text. A constant table indexed by the reason's
// numeric value holds the words, and compile-time checks tie its length, order and chunk-name
// positions to the enum, so a lookup needs only a range check. result_text builds its line in the
// caller's buffer through a small bounded writer: frame, image, then the words, with the chunk's
// name spliced in where the entry has a place for it. Nothing is allocated and no state outlives a
// call.
struct Words {
    Reason reason;
    const char* words;
    // Where a chunk's name goes, for the reasons that name the chunk at
    // fault: the length of the words before it. 0 for the others.
    u8 nameAt = 0;
};

// Indexed by the reason.
constexpr Words kWords[] = {
    {Reason::OK, "done"},
    {Reason::TRUNCATED_HEADER, "truncated data: the file ends inside its header"},
    {Reason::TRUNCATED_RIFF_HEADER, "truncated data: the file ends inside its RIFF header"},
    {Reason::NOT_ICON_OR_CURSOR, "not an icon or cursor header"},
    {Reason::NOT_ANIMATED_CURSOR, "not an icon, a cursor or a RIFF ACON animated cursor"},
    {Reason::NO_IMAGES, "an icon directory with no entries"},
    {Reason::WRONG_KIND, "an icon where a cursor is asked for, or a cursor where an icon is"},
    {Reason::TRUNCATED_DIRECTORY, "truncated data: the file ends inside the directory"},
    {Reason::OFFSET_PAST_END, "the image's offset is past the end of the data"},
    {Reason::TRUNCATED_IMAGE_HEADER, "truncated data: the file ends inside the image's header"},
    {Reason::BAD_HEADER_SIZE, "a bitmap header shorter than 40 bytes"},
    {Reason::BAD_SIZE, "a width or height of zero or below"},
    {Reason::UNSUPPORTED_BIT_DEPTH, "unsupported bit depth"},
    {Reason::TOO_LARGE, "size past the limits"},
    {Reason::OVER_BUDGET, "more memory and reading than one load may take"},
    {Reason::TOO_MANY_PAGES, "more pages or frame slots than one load may make"},
    {Reason::TRUNCATED_PALETTE, "truncated data: the file ends inside the colour table"},
    {Reason::TRUNCATED_BITMAP, "truncated data: the file ends inside the colour bitmap"},
    {Reason::TRUNCATED_DATA, "truncated data: the file ends inside the image"},
    {Reason::NO_MEMORY, "out of memory"},
    {Reason::NO_PIXEL_MEMORY, "no memory for the pixels"},
    {Reason::NO_SUCH_IMAGE, "no image of that number in the directory"},
    {Reason::NO_SUCH_FRAME, "no frame of that number in the animation"},
    {Reason::NOT_REACHED, "not decoded: an earlier image ended the call"},
    {Reason::PNG_BAD_HEADER, "invalid PNG header"},
    {Reason::PNG_TRUNCATED, "truncated data: the PNG stream ends inside its image data"},
    {Reason::PNG_BAD_CRC, "PNG chunk fails its CRC", 9},
    {Reason::PNG_BAD_CHUNK, "PNG chunk with a bad length or name", 9},
    {Reason::PNG_UNKNOWN_CRITICAL_CHUNK, "unknown critical PNG chunk"},
    {Reason::PNG_MISPLACED_CHUNK, "PNG chunk out of place", 9},
    {Reason::PNG_NO_IMAGE_DATA, "PNG stream without image data"},
    {Reason::PNG_BAD_PALETTE, "PNG palette missing or malformed"},
    {Reason::PNG_BAD_TRANSPARENCY, "PNG transparency chunk malformed or out of place"},
    {Reason::PNG_BAD_FILTER, "PNG row filter type unknown"},
    {Reason::PNG_TOO_LITTLE_DATA, "PNG image data end before the last row"},
    {Reason::PNG_TOO_MUCH_DATA, "PNG image data run past the last row"},
    {Reason::ZLIB_BAD_HEADER, "invalid zlib stream header"},
    {Reason::ZLIB_BAD_DATA, "invalid zlib stream"},
    {Reason::ZLIB_BAD_DISTANCE, "invalid zlib stream: a match reaches before the data"},
    {Reason::ZLIB_BAD_ADLER, "zlib stream fails its Adler-32"},
    {Reason::FRAMES_NOT_ICONS, "animation frames that are not icon data"},
    {Reason::FRAME_PAST_END, "a frame's icon chunk runs past the end of the data"},
    {Reason::TOO_MANY_FRAMES, "more frames, images or steps than a description records"},
    {Reason::CANCELLED, "cancelled"},
    {Reason::UNKNOWN_COMPRESSION, "a bitmap compression no icon uses"},
    {Reason::BAD_INDEX, "an index past the data"},
};
static_assert(sizeof kWords / sizeof kWords[0] == REASON_COUNT, "one entry per reason");

// The count alone would miss two swapped entries, which would give each reason the other's words;
// comparing every entry with its index catches that.
constexpr bool in_enum_order() {
    for (u32 i = 0; i < REASON_COUNT; ++i)
        if (static_cast<u32>(kWords[i].reason) != i) return false;
    return true;
}
static_assert(in_enum_order(), "the table is indexed by the reason");

// A name goes between "chunk" and the space after it.
constexpr bool names_fit() {
    for (u32 i = 0; i < REASON_COUNT; ++i) {
        const Words& w = kWords[i];
        if (w.nameAt == 0) continue;
        // For "PNG chunk fails its CRC" nameAt is 9, so this points at offset 4, the "c" of
        // "chunk", and words[9] is the space after it.
        const char* before = w.words + w.nameAt - 5;
        if (w.nameAt < 5 || before[0] != 'c' || before[1] != 'h' || before[2] != 'u' || before[3] != 'n' ||
            before[4] != 'k' || w.words[w.nameAt] != ' ')
            return false;
    }
    return true;
}
static_assert(names_fit(), "a chunk's name follows the word chunk");

// Appends to a bounded buffer, always leaving room for the terminator.
class Text {
public:
    Text(char* out, usize size) : out_(out), size_(size), length_(0) {}
    void put(char c) {
        // Text that does not fit is dropped without an error. The test is written as a sum because
        // size_ - 1 would wrap for a size of 0; with size 0 or 1 no character is stored.
        if (length_ + 1 < size_) out_[length_++] = c;
    }
    void put(const char* s) {
        while (*s != 0) put(*s++);
    }
    void put_number(i32 n) {
        char digits[12];
        // Negating as unsigned keeps the lowest i32 defined: its magnitude 2147483648 fits in u32
        // but not in i32.
        u32 v = n < 0 ? 0u - static_cast<u32>(n) : static_cast<u32>(n);
        usize k = 0;
        // Digits come out lowest first and are written back in reverse. The loop body runs once
        // even for 0, so that 0 prints as "0".
        do {
            digits[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (n < 0) put('-');
        while (k != 0) put(digits[--k]);
    }
    usize finish() {
        // length_ stays below size_ whenever size_ is not 0, so the terminator lands inside the
        // buffer; a buffer of size 0 is not touched.
        if (size_ != 0) out_[length_] = 0;
        return length_;
    }

private:
    char* out_;
    usize size_;
    usize length_;
};

}  // namespace

const char* reason_words(Reason reason) {
    // A Reason can hold any u8 value through a cast, so the index is checked before the table is
    // read.
    u32 i = static_cast<u32>(reason);
    return i < REASON_COUNT ? kWords[i].words : "an unknown reason";
}

usize result_text(const Result& result, char* out, usize size) {
    Text text(out, size);
    // 0 is a real frame number; only negative values mean that there is none.
    if (result.frame >= 0) {
        text.put("frame ");
        text.put_number(result.frame);
        text.put(": ");
    }
    if (result.image >= 0) {
        text.put("image ");
        text.put_number(result.image);
        text.put(": ");
    }
    const u32 i = static_cast<u32>(result.reason);
    const Words* w = i < REASON_COUNT ? &kWords[i] : nullptr;
    // The plain words serve when the reason is outside the table, has no place for a name, or the
    // result carries no chunk.
    if (w == nullptr || w->nameAt == 0 || result.chunk == 0) {
        text.put(reason_words(result.reason));
        return text.finish();
    }
    for (u32 k = 0; k < w->nameAt; ++k) text.put(w->words[k]);
    text.put(' ');
    // The high byte goes first: 0x49444154 gives "IDAT".
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((result.chunk >> shift) & 0xFFu);
        // The name comes from the file's bytes, so anything outside printable ASCII becomes a
        // question mark.
        text.put(c >= 0x20 && c <= 0x7E ? c : '?');
    }
    // The rest starts with its own space, so none is added after the name.
    text.put(w->words + w->nameAt);
    return text.finish();
}

}  // namespace formats
