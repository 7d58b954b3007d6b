/*
 * Translates the PNG decoder's error codes into the reasons the icon code reports, adding a chunk
 * type where the table names one. The error's numeric value is the index into a constant table,
 * and compile-time checks tie the table's length and order to the decoder's enum, so a lookup
 * needs no search.
 */
#include "formats/ico/png_reason.h"

#include "formats/png/png.h"

using formats::Reason;

namespace ico {

namespace {

const u32 IHDR = 0x49484452, PLTE = 0x504C5445, TRNS = 0x74524E53, IDAT = 0x49444154;

struct Entry {
    png::Error error;
    Reason reason;
    // 0 when the row names no chunk.
    u32 chunk;
};

// Indexed by the error; a new error of the decoder must be added here.
constexpr Entry kTable[] = {
    {png::OK, Reason::OK, 0},
    {png::BAD_SIGNATURE, Reason::PNG_BAD_HEADER, 0},
    {png::BAD_HEADER, Reason::PNG_BAD_HEADER, 0},
    {png::HEADER_MISMATCH, Reason::PNG_BAD_HEADER, 0},
    {png::TOO_LARGE, Reason::TOO_LARGE, 0},
    {png::NO_MEMORY, Reason::NO_MEMORY, 0},
    {png::TRUNCATED, Reason::PNG_TRUNCATED, 0},
    {png::BAD_CRC_IHDR, Reason::PNG_BAD_CRC, IHDR},
    {png::BAD_CRC_PLTE, Reason::PNG_BAD_CRC, PLTE},
    {png::BAD_CRC_TRNS, Reason::PNG_BAD_CRC, TRNS},
    {png::BAD_CRC_IDAT, Reason::PNG_BAD_CRC, IDAT},
    {png::BAD_CHUNK, Reason::PNG_BAD_CHUNK, 0},
    {png::UNKNOWN_CRITICAL_CHUNK, Reason::PNG_UNKNOWN_CRITICAL_CHUNK, 0},
    {png::MISPLACED_CHUNK, Reason::PNG_MISPLACED_CHUNK, IHDR},
    {png::NO_IMAGE_DATA, Reason::PNG_NO_IMAGE_DATA, 0},
    {png::BAD_PALETTE, Reason::PNG_BAD_PALETTE, 0},
    {png::BAD_TRANSPARENCY, Reason::PNG_BAD_TRANSPARENCY, 0},
    {png::BAD_ZLIB_HEADER, Reason::ZLIB_BAD_HEADER, 0},
    {png::BAD_DEFLATE, Reason::ZLIB_BAD_DATA, 0},
    {png::BAD_DISTANCE, Reason::ZLIB_BAD_DISTANCE, 0},
    {png::TOO_LITTLE_DATA, Reason::PNG_TOO_LITTLE_DATA, 0},
    {png::TOO_MUCH_DATA, Reason::PNG_TOO_MUCH_DATA, 0},
    {png::BAD_ADLER, Reason::ZLIB_BAD_ADLER, 0},
    {png::BAD_FILTER, Reason::PNG_BAD_FILTER, 0},
};

const u32 kEntries = sizeof kTable / sizeof kTable[0];
// The length is tied to BAD_FILTER as the last error; one added after it must take its place here.
static_assert(kEntries == png::BAD_FILTER + 1, "one entry per decoder error");

constexpr bool in_error_order() {
    for (u32 i = 0; i < kEntries; ++i)
        if (kTable[i].error != static_cast<int>(i)) return false;
    return true;
}
// The length check alone would let two swapped rows through, and each error would then report the
// other's reason.
static_assert(in_error_order(), "the table is indexed by the error");

}  // namespace

formats::Result png_result(png::Error error) {
    formats::Result r;
    // Must come before the lookup, since kTable has no row for such values.
    if (error < 0 || static_cast<u32>(error) >= kEntries) {
        r.reason = Reason::PNG_BAD_CHUNK;  // not an answer the decoder gives
        return r;
    }
    // BAD_CRC_PLTE, for example, gives PNG_BAD_CRC here and PLTE as the chunk below.
    r.reason = kTable[error].reason;
    r.chunk = kTable[error].chunk;
    return r;
}

}  // namespace ico
