// Cursors as Xcursor files: every nominal size of a cursor, and for an
// animation every step at each size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/limits.h"
#include "tools/tamb/reading/picture_input.h"

namespace tamb {

// Images one Xcursor file may list (sizes x steps). An animation has at
// most MAX_LOAD_PAGES steps, or the library refuses it, and a cursor no
// more images: a file past this is a file no decoder of ours reads back.
const uint64_t MAX_XCURSOR_ENTRIES = limits::MAX_LOAD_PAGES;
// Bytes one Xcursor file may take. A theme's largest cursors (a few dozen
// steps at several sizes up to 256 pixels) take a few megabytes.
// Below the library's cap on any one output (formats::Limits::outputBytes).
const uint64_t MAX_XCURSOR_BYTES = uint64_t(64) << 20;
static_assert(MAX_XCURSOR_BYTES <= limits::MAX_OUTPUT_BYTES, "within the library's cap on one output");

// One picture of the file, at one nominal size: a frame's own image, or
// its best image scaled to fit. Made once and listed by every step that
// shows it.
struct XPicture {
    uint32_t nominal = 0;               // the size a desktop asks for
    const SourceImage* own = nullptr;   // the frame's image of that size, taken as it is
    Picture made;                       // else the best one scaled (straight BGRA)
    uint32_t hotspotX = 0, hotspotY = 0;
    const Picture& pixels() const { return own != nullptr ? own->picture : made; }
};

// One image the file lists: a picture, and the time to the next step.
struct XEntry {
    size_t picture = 0;
    uint32_t delayMs = 0;
};

// What a file holds: its pictures (which may point into the SourceFile
// they were made from) and its images, by size and then by step.
struct XCursor {
    std::vector<XPicture> pictures;
    std::vector<XEntry> entries;
    bool inverting = false;  // some picture's inverting pixels were shown as show_inverting does
};

// Plans the file, checks it against the caps above before any picture is
// made, then makes each picture once. False with the reason when a frame
// shown holds no images or the file would pass a cap. `file` must outlive
// `out`.
bool xcursor_images(SourceFile& file, XCursor* out, std::string* error);

// Inverting pixels (a bitmap's masked pixels of a colour other than black,
// which Windows XORs onto the screen) as X11, which cannot invert, shows
// them: opaque black, edged with opaque white where they meet transparent
// pixels, so that they show on light and dark screens alike. False when
// the picture has none. Only bitmaps of 24 bits or fewer have them: a
// 32-bit image's alpha is its own.
bool show_inverting(Picture* p);

// The cursor mirrored left to right, hot spots with it.
void mirror(XCursor* x);

// Premultiplied ARGB words, rounded to the nearest, as Xcursor stores them
// (words in the machine's order, which is the file's on the targets we have).
std::vector<uint32_t> premultiplied(const Picture& p);

// The size of the file write_xcursor writes.
uint64_t xcursor_bytes(const XCursor& x);

// Writes the file to path, whole or not at all. Entries of one picture and
// one delay share one image chunk: the table of contents points at it once
// per step, which readers take as they take separate chunks.
bool write_xcursor(const std::string& path, const XCursor& x, std::string* error);

}  // namespace tamb
