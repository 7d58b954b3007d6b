// The library's own PNG decoder, for the PNG-compressed images of icons and
// cursors. Every colour type at every legal bit depth, Adam7 interlacing and
// the five row filters; the pixels come out as 32-bit blue, green, red,
// alpha (straight alpha), top row first.
//
// Input is one PNG held in memory. Nothing is ever read outside
// data[0..size) nor written outside the caller's pixel buffer; every fault
// in the file is a clean error code.
//
// The image ends where its zlib stream ends: every chunk up to the first
// IDAT must be whole, the critical ones and tRNS with a matching CRC, and
// the IDAT chunks, each with a matching CRC up to the one in which the
// stream ends, must hold a valid stream of exactly the image's rows with
// its Adler-32. What follows that chunk (IEND or not, IEND's CRC, more
// chunks, bytes that are no chunk, the end of the data) is not read, as
// viewers show such images.
#pragma once

#include "platform/types.h"

namespace png {

// The eight bytes every PNG starts with.
extern const u8 SIGNATURE[8];

// Whether data[0..size) starts with SIGNATURE.
bool has_signature(const u8* data, usize size);

// Results of check_header, decode and the zlib layer: one value per kind of
// fault, and per chunk where a chunk is at fault, so that callers can say why.
enum Error : int {
    OK = 0,
    BAD_SIGNATURE,           // not a PNG
    BAD_HEADER,              // IHDR missing, of the wrong length, or with an illegal field
    HEADER_MISMATCH,         // the file's IHDR differs from the Header passed to decode
    TOO_LARGE,               // working_size is 0
    NO_MEMORY,               // an allocation failed
    TRUNCATED,               // the data, or the run of IDAT chunks, ends before the compressed stream
    BAD_CRC_IHDR,            // the CRC-32 of that chunk does not match (the only
    BAD_CRC_PLTE,            //   chunks whose CRC is read: the others cannot
    BAD_CRC_TRNS,            //   change the pixels)
    BAD_CRC_IDAT,            //
    BAD_CHUNK,               // a chunk length above 2^31 - 1, or a name that is not four letters
    UNKNOWN_CRITICAL_CHUNK,  // a critical chunk this decoder does not know, before the image data
    MISPLACED_CHUNK,         // a second IHDR before the image data
    NO_IMAGE_DATA,           // IEND before any IDAT
    BAD_PALETTE,             // PLTE missing, repeated, after tRNS, in a gray image, or of a bad length
    BAD_TRANSPARENCY,        // tRNS repeated, before PLTE, in an image with alpha, or of a bad length
    BAD_ZLIB_HEADER,         // compression method, window size, check bits or preset dictionary
    BAD_DEFLATE,             // block type, stored length check, code lengths or an invalid code
    BAD_DISTANCE,            // a match reaches before the output start or the stream's window
    TOO_LITTLE_DATA,         // too few rows: the stream ends before the image (or buffer) is full
    TOO_MUCH_DATA,           // the stream holds more than the image (or buffer), or bytes follow it in its chunk
    BAD_ADLER,               // the stream's Adler-32 does not match the data
    BAD_FILTER,              // a row's filter type is above 4
    TOO_MUCH_WORK,           // the stream asks for more work than the caller's allowance
};

// The work of inflating, in units of about one byte handled: each output
// byte is one, each block header BLOCK_UNITS, each lookup table built its
// entries and symbols (charged at its capacity before it is built). A
// stream of empty dynamic blocks does thousands of units per dozen input
// bytes; ordinary data about one unit per output byte.
// Each block is refused when its units, with those taken before and the
// whole output buffer (which the stream must fill), would pass the
// allowance, so used never passes it.
struct Work {
    u64 allowance;  // the units the caller allows; past them, TOO_MUCH_WORK
    u64 used;       // the units taken (on failure too): at most allowance
};
// What a block header and the tables a block builds cost, charged as the
// header is read, before the tables are made.
extern const u32 BLOCK_UNITS;
extern const u32 FIXED_TABLE_UNITS;    // the fixed code's two tables
extern const u32 DYNAMIC_TABLE_UNITS;  // a dynamic block's three tables

#if !defined(_WIN32)
// Every unit inflate took on this thread, and the blocks and tables behind
// them: what the fuzz targets compare with what a call was allowed. Not in
// the Windows library, which has no use for it.
struct WorkMeter {
    u64 units;
    u64 blocks;
    u64 tables;
};
WorkMeter& work_meter();
#endif

enum ColourType : u8 {
    GRAY = 0,
    RGB = 2,
    PALETTE = 3,
    GRAY_ALPHA = 4,
    RGBA = 6,
};

// The fields of IHDR that matter once it has been validated (compression and
// filter method are always 0).
struct Header {
    u32 width, height;  // 1 .. 2^31 - 1
    u8 bitDepth;        // 1, 2, 4, 8 or 16, as the colour type allows
    u8 colourType;      // a ColourType
    u8 interlace;       // 0 none, 1 Adam7

    // Samples per pixel: 1 (gray, palette), 2 (gray + alpha), 3 (RGB), 4 (RGBA).
    u32 channels() const;
    // Bit depth times channels: 1 to 64.
    u32 bitsPerPixel() const;
};

// Reads and validates the signature and the IHDR chunk (its length, CRC and
// every field) and nothing after it: cheap enough for describing a file.
// Returns true and fills *out on success; *out is untouched on failure.
bool read_header(const u8* data, usize size, Header* out);
// The same, answering why: OK, BAD_SIGNATURE, TRUNCATED, BAD_HEADER or
// BAD_CRC_IHDR.
Error check_header(const u8* data, usize size, Header* out);

// Bytes of working memory decode allocates for the inflated image: each row
// of each (Adam7) pass with its filter byte. 0 when that exceeds 32 bits, in
// which case decode refuses the image with TOO_LARGE. A caller limits the
// pixel count before calling decode; this is the additional memory the image
// costs (decode also allocates a few kilobytes of tables and, for a file with
// several IDAT chunks, a copy of the compressed data).
u64 working_size(const Header& header);

// Decodes the PNG in data[0..size) into out: header.width * header.height
// pixels, each blue, green, red, alpha in memory order, rows top first with
// no padding. header must be what read_header gave for the same data (it is
// checked against the file again). 16-bit samples keep their high byte;
// gray below 8 bits scales to 0..255; a tRNS colour or gray value (compared
// at the image's own bit depth, with the low bits of the tRNS samples)
// becomes alpha 0, palette entries take their
// tRNS alpha; pixels without alpha are opaque. Palette indices past the
// palette give opaque black. Returns OK or the fault. On failure out may
// hold a partial image. With work, inflating takes at most work->allowance
// units (TOO_MUCH_WORK past them) and work->used receives what it took;
// without, the work is unlimited.
Error decode(const u8* data, usize size, const Header& header, u32* out, Work* work = nullptr);

// The zlib layer on its own: inflates the zlib stream src[0..srcSize) into
// dst, which it must fill exactly (dstSize bytes) and which it never writes
// past. Returns OK, NO_MEMORY, TRUNCATED, BAD_ZLIB_HEADER, BAD_DEFLATE,
// BAD_DISTANCE, TOO_LITTLE_DATA, TOO_MUCH_DATA (also for bytes after the
// stream's Adler-32), BAD_ADLER or TOO_MUCH_WORK (with work, as for decode).
Error inflate_zlib(const u8* src, usize srcSize, u8* dst, usize dstSize, Work* work = nullptr);

// The same for a zlib stream that src[0..srcSize) begins with: what follows
// its Adler-32 is not read. *used receives the stream's length on success,
// and on failure about how far decoding went (it reads a few bytes ahead).
Error inflate_zlib_prefix(const u8* src, usize srcSize, u8* dst, usize dstSize, usize* used, Work* work = nullptr);

}  // namespace png
