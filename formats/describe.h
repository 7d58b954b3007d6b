// What a file holds, read from its headers only: every image of an icon or
// cursor, every frame and step of an animated cursor. No pixel is decoded;
// the work is bounded by the file's size, as the loader's is.
//
// How a caller uses it:
//
//     formats::MemorySource stream(bytes, size);  // any Source; describe seeks to 0
//     formats::Description d;
//     formats::Result r = formats::describe(&stream, &d);
//     if (!r.ok()) { ... formats::result_text(r, ...) ... }
//     for (u32 i = 0; i < d.images.count; ++i) {      // icon or cursor
//         const formats::ImageDescription& e = d.images.data[i];
//         if (!e.header.ok()) ... e.header says why its header cannot be read
//         ... e.width, e.rows, e.bitsPerPixel, e.png, e.bytes, e.hotspotX ...
//     }
//     for (u32 i = 0; i < d.frames.count; ++i) ...     // animated cursor:
//     for (u32 i = 0; i < d.steps.count; ++i) ...      //   frames, then steps
//
// The description owns its arrays (count, data) and frees them when it is
// destroyed. A file that cannot be read as a whole (no header, a directory
// cut short, not an icon, cursor or animated cursor) answers that reason; an
// entry whose image header cannot be read is still listed, with the reason
// in its `header` and its image fields 0. Out of memory is Reason::NO_MEMORY;
// nothing is thrown out of describe.
#pragma once

#include "formats/limits.h"
#include "formats/reason.h"
#include "formats/sniff.h"
#include "gen/array.h"
#include "gen/string.h"
#include "formats/source.h"

namespace formats {

// One directory entry and the header of the image it points at.
struct ImageDescription {
    u32 index = 0;   // in the directory, from 0
    i32 frame = -1;  // animated cursor: the frame whose directory it is in; -1 in an icon or cursor file

    // The directory entry as written.
    u32 entryWidth = 0, entryHeight = 0;  // the bytes, where 0 stands for 256 (given as 256)
    u32 entryColours = 0;                 // bColorCount
    u16 planes = 0, bitCount = 0;         // icons: wPlanes, wBitCount; 0 for cursors
    bool cursor = false;
    u16 hotspotX = 0, hotspotY = 0;  // cursors: the same two fields; 0 for icons
    u32 bytes = 0;                   // dwBytesInRes
    u32 offset = 0;                  // dwImageOffset, from the start of the icon

    // The image's own header, which the decoder goes by.
    Result header;     // OK, or why it could not be read (the fields below are then 0)
    bool png = false;  // a PNG stream; else a bitmap
    i32 width = 0;     // bitmap: biWidth; PNG: the IHDR's width
    i32 rows = 0;      // bitmap: biHeight / 2 (colour bitmap and mask together); PNG: the IHDR's height
    u32 bitsPerPixel = 0;
    u32 paletteSize = 0;  // colour table entries a bitmap of 8 bits or less has (2^bits); 0 otherwise
    // Bitmap: biCompression and biClrUsed as written (the decoder reads
    // neither: quirks::SIXTEEN_BITS_ARE_555, quirks::palette_entries).
    u32 compression = 0;
    u32 coloursUsed = 0;
    // PNG: the entries of its PLTE chunk, found among the chunks before its
    // image data (at most MAX_PNG_CHUNKS_BEFORE_PALETTE of them); 0 when it
    // has none there. Filled by Depth::EVERY_IMAGE only.
    u32 pngPaletteSize = 0;
};

// Chunks of a PNG image looked at for its PLTE: real ones put a handful of
// ancillary chunks (gAMA, cHRM, sRGB, iCCP, sBIT) before it, and entries
// sharing one image must not make describing cost more than linear work.
const u32 MAX_PNG_CHUNKS_BEFORE_PALETTE = 8;

// One "icon" frame of an animated cursor: its icon's header and first image.
struct FrameDescription {
    u32 frame = 0;   // frame number: "icon" slots in file order, from 0
    u64 offset = 0;  // stream position of the icon data
    u32 bytes = 0;   // size of the "icon" chunk
    Result icon;     // OK, or why its icon header or first entry cannot be read
    u16 type = 0;    // idType: 1 icon, 2 cursor
    u16 count = 0;   // idCount: the images its icon holds (the exports decode the first)
    ImageDescription image;  // the first directory entry, when icon is OK
    // Its entries in the description's frameImages, from firstImage on:
    // every entry of its directory as far as the data hold it.
    u32 firstImage = 0;
    u32 imageCount = 0;
};

// One step of the animation as the loader plays it.
struct StepDescription {
    u32 frame = 0;    // the frame shown; a sequence value past the frames stands for frame 0
    i32 delayMs = 0;  // its display time
};

// What the file is, in the few values a host's file information gives: the
// first image's size and depth, and the number of images or steps. Filled
// by Depth::SUMMARY only.
struct Summary {
    i32 width = 0, height = 0;
    u32 bitsPerPixel = 0;
    u32 imageCount = 1;
};

// An animated cursor's "anih" header, as written.
struct AnimationHeader {
    u32 frames = 0, steps = 0;  // as declared
    u32 width = 0, height = 0, bitCount = 0, planes = 0;
    u32 defaultRate = 0;        // jiffies, 1/60 s
    bool iconFrames = false;    // the frames are icon data (flag bit 0); else no reader shows them
};

// What every description holds: no lists, nothing allocated.
struct Outline {
    Format format = Format::UNKNOWN;
    Summary summary;
    u32 count = 0;           // icon or cursor: idCount
    bool hasHeader = false;  // animated cursor: an "anih" header was read; `header` is the last one
    AnimationHeader header;
    bool sequenced = false;  // a "seq " chunk gives the order of the steps
};

struct Description : Outline {
    Description() : images(0, 0), frames(0, 0), frameImages(0, 0), steps(0, 0), title(), author() {}

    // Icon or cursor: every directory entry in order.
    gen::array<ImageDescription> images;

    // Animated cursor.
    gen::array<FrameDescription> frames;  // every "icon" frame slot read
    gen::array<ImageDescription> frameImages;  // every image of every frame, frame by frame
    gen::array<StepDescription> steps;    // one per sequence value, else one per frame
    gen::string title;   // the "INAM" text of the INFO list, empty when none
    gen::string author;  // the "IART" text

private:
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;
};

// Frames and steps a description records at most (as many as a load may
// make pages), and images of frames all told; an animated cursor with more
// answers TOO_MANY_FRAMES. Real ones have a few hundred frames of one to a
// few images.
const u32 MAX_DESCRIBED_FRAMES = limits::MAX_LOAD_PAGES;
const u32 MAX_DESCRIBED_IMAGES = 1u << 16;
// Bytes kept of an INFO text.
const u32 MAX_DESCRIBED_TEXT = 1024;

enum class Depth : u8 {
    // Every directory entry; every frame, step and text of an animation.
    EVERY_IMAGE,
    // Only what the summary needs, read as a host's file information has
    // always been read: an icon's first entry and its image header, an
    // animation's chunk headers and its first frame. A failure of that
    // entry or frame answers for the whole file. Only the format, count,
    // header and summary are filled; the lists stay empty.
    SUMMARY,
};

// Describes the file in the stream, from offset 0, into *out (which is
// cleared first). A failure leaves in *out what was read before it.
Result describe(formats::Source* stream, Description* out, Depth depth = Depth::EVERY_IMAGE);

// The same as Depth::SUMMARY, into an outline alone: what a host's file
// information needs, with no allocation.
Result outline(formats::Source* stream, Outline* out);

}  // namespace formats
