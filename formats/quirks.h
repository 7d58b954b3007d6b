// Every behaviour kept because stored files or hosts rely on it, named
// once, each with its history. The code that applies a quirk uses its name,
// so that `git grep quirks::NAME` finds every place it acts.
#pragma once

#include "platform/types.h"

namespace quirks {

// --- Icons and cursors ---------------------------------------------------

// biHeight counts the colour bitmap and the mask together: an image has
// biHeight / 2 rows (rounded toward zero), as the platform has always read it.
inline i32 rows_of(i32 biHeight) { return biHeight / 2; }

// The colour table holds 2^bits entries whatever biClrUsed says: the first
// readers never consulted it, and files written since count on where the
// colour bitmap then starts.
inline u32 palette_entries(u32 bitCount) { return bitCount <= 8 ? 1u << bitCount : 0; }

// biCompression is not looked at: a 16-bit image is always 5-5-5, as the
// platform's icon reader took it (bit fields in icons are not met in use).
const bool SIXTEEN_BITS_ARE_555 = true;

// A bitmap header that says it is longer than 40 bytes (the later
// versions) is skipped whole: the colour table follows all of it.
const bool LONGER_BITMAP_HEADER_SKIPPED = true;

// A 32-bit image whose alpha bytes are all 0 was made before alpha existed:
// its mask gives the transparency, as for the other depths.
const bool ZERO_ALPHA_TAKES_MASK = true;

// A mask cut short by the end of the data does not refuse the image: what
// is missing of it counts as opaque (the first reader never checked the
// mask's read at all).
const bool SHORT_MASK_IS_OPAQUE = true;

// The file information and the format check read the first directory entry
// and then step 16 bytes further, over a second entry's worth, before they
// look at the first image: a one-entry file whose image header starts right
// after its entry and ends the file is still read, a file of fewer bytes
// is refused. Kept because hosts have always seen these answers.
const u32 STEP_AFTER_FIRST_ENTRY = 16;

// An icon embedded in a larger stream (an animated cursor's frame) gives
// only its first image to the exports: the frame loader always asked the
// icon loader for "every image" and it stopped after the first when the
// icon did not start at offset 0.
const bool EMBEDDED_ICON_FIRST_IMAGE_ONLY = true;

// A directory entry's width or height of 0 stands for 256, the entry's byte
// being too small to hold it.
inline u32 entry_size(u8 size) { return size != 0 ? size : 256; }

// A cursor's directory entry holds its hot spot where an icon's holds its
// planes and bit count; the readers take the depth from the image header.
const bool CURSOR_ENTRY_HOLDS_HOTSPOT = true;

// --- PNG images ----------------------------------------------------------

// A PNG image ends where its zlib stream ends: once the stream has ended
// with a valid Adler-32 and every row is decoded, the image is shown
// whatever follows (IEND or not), as browsers and libpng reading the rows
// show it. Icons written by some tools end without IEND.
const bool PNG_ENDS_WITH_ITS_ZLIB_STREAM = true;

// --- Animated cursors ----------------------------------------------------

// The RIFF size in the file header is never looked at: the walk runs to the
// end of the data. Files with sizes of 0 or of the wrong value are common.
const bool RIFF_SIZE_IGNORED = true;

// After a chunk of odd size one pad byte is skipped only when it is 0. RIFF
// pads odd chunks and real animated cursors do inside their frame lists;
// some files do not pad, and since no chunk id begins with a zero byte, a
// non-zero byte starts the next id.
inline bool is_pad_byte(u8 b) { return b == 0; }

// The loader reads one 32-bit word after an "INFO" list's type before it
// skips the list (the describe path does not). Where that skip fails, a
// list that claims more than the file holds, the walk goes on four bytes
// further in the loader, and the exports have always loaded such files so.
const bool LOADER_READS_INFO_WORD = true;

// A frame list reads exactly the frame count of the last "anih" header,
// whatever the list holds; a list met before any complete header reads no
// slot, and a header cut off by the end of the data counts as absent.
const bool FRAME_LIST_READS_HEADER_COUNT = true;

// An "icon" frame whose directory has no entries gives no frame: frames are
// numbered by the images they gave the host.
const bool EMPTY_FRAME_IS_NO_FRAME = true;

// Rates belong to frames, not to steps: the i-th rate times the i-th frame
// of the file, whatever the sequence says.
const bool RATES_BELONG_TO_FRAMES = true;

// A sequence value past the frames stands for frame 0.
inline u32 sequence_frame(u32 value, u32 frames) { return value < frames ? value : 0; }

// --- The exports ---------------------------------------------------------

// LoadImageData answers NSUP for a file that is not an icon and whose
// first 12 bytes cannot be read; GetFileInfo answers BADI. Hosts have
// always seen these two answers.
const bool SHORT_RIFF_HEADER_UNSUPPORTED_ON_LOAD = true;

}  // namespace quirks
