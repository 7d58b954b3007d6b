// Limits a careful decoder sets, so that no file of a few kilobytes can make
// the library or the host allocate gigabytes or work for minutes. They are
// far above what real icons and cursors hold (256 x 256 images, a few dozen
// images per icon, a few hundred steps per animation).
//
// The cost model. The work of one load (or of one call that decodes chosen
// images) is linear in the bytes of its file plus what its budget is
// charged, and its memory is bounded by the budget. It reads its file's
// structure (directories, chunk headers, at most MAX_LOAD_PAGES frame
// slots, the rate and sequence lists, which make room at once for what the
// stream can hold, at least double, and keep no more than MAX_LOAD_PAGES + 1
// values) a bounded number of times per byte, and so does describing a file
// (which counts frame slots against the same limit); everything else is
// charged to its budget before or while it is done:
//   - a page: its page_cost (its object and its pixel block, rounded up);
//   - an image's bytes read (bitmap or PNG, in place or copied, once per
//     directory entry even when entries share one image): a bitmap's parts
//     as read (its header's first 40 bytes, its colour table, bitmap and
//     mask; header bytes past the 40 are skipped unread), a PNG image twice
//     its length (read, and the decoder's copy of its image data);
//   - a PNG image's working memory (png::working_size), which also pays
//     for each byte inflating outputs;
//   - inflating, beyond its output: png::BLOCK_UNITS for each block header
//     and, as the header is read, the capacity and symbols of each lookup
//     table the block builds (png::DYNAMIC_TABLE_UNITS for a dynamic
//     block's three, png::FIXED_TABLE_UNITS for the fixed code's two when
//     they are not in place): inflating may take what is left of the
//     budget and is refused with OVER_BUDGET past it, so a stream of empty
//     blocks costs what its tables cost, not what its bytes weigh;
//   - each directory read (every frame of an animated cursor has one), each
//     copy a sequence makes.
// Nothing is given back during a load, so the budget bounds both what the
// load holds at any time and the work of its decoders: 2048 pages of 1 x 1
// take 132 MiB of it, a PNG image of 1 MiB shared by every entry of a
// directory is decoded about 120 times, a stream of empty dynamic blocks
// (about 12 bytes and 4300 units each) inflates at most 62,000 of them in
// a load, and a file of any size is done with after at most 256 MiB of
// decoding work.
#pragma once

#include "formats/reason.h"
#include "platform/types.h"

namespace limits {

// Width or height of one image, in pixels.
const u32 MAX_IMAGE_EDGE = 16384;
// Pixels of one image: 4096 x 4096, 64 MiB of 32-bit pixels.
const u64 MAX_IMAGE_PIXELS = 4096ull * 4096;
// The budget of one load.
const u64 MAX_LOAD_BYTES = 256ull << 20;
// Pages one load may make (icon images, animation frames and the copies a
// sequence makes of them), and frame slots it may read. Real animated
// cursors have a few hundred steps at most (the longest of the corpus has
// 45), real icons a few dozen images: 2048 leaves a margin of five over the
// longest animations met, and 2048 of the smallest pages cost the budget
// 132 MiB, half of it.
const u32 MAX_LOAD_PAGES = 2048;
// Bytes a host reads of one input: far above any real icon, cursor or
// animation (the largest of the corpus is a few hundred KiB), so that no
// input makes a host hold gigabytes before the first header is read.
const u64 MAX_INPUT_BYTES = 64ull << 20;
// Bytes a host writes for one input (pictures, an icon, an Xcursor file):
// what the pixels a load may make take, uncompressed, and room for
// headers, so that an output is never more than a reader of ours takes in.
const u64 MAX_OUTPUT_BYTES = MAX_LOAD_BYTES + (16ull << 20);
// Every pixel block counts as whole units of the granularity with which
// Windows reserves address space: the host's blocks come from VirtualAlloc,
// which reserves at least 64 KiB for each, and in a 32-bit process address
// space runs out before memory does. The memory a block commits (whole
// 4 KiB pages) is never more. The same figure on every target, so that
// every build gives the same answers.
const u64 PIXEL_BLOCK_GRANULE = 64ull << 10;
// A page object: about 1.2 KiB on the 32-bit target, its string and two
// byte arrays 64 bytes each, and the heap's headers; counted as 2 KiB on
// every target.
const u64 PAGE_OBJECT_BYTES = 2ull << 10;

// What one page of width x height 32-bit pixels costs the budget.
inline u64 page_cost(u32 width, u32 height) {
    const u64 pixels = static_cast<u64>(width) * height;  // below 2^64
    if (pixels > (1ull << 40)) return 1ull << 62;         // more than any budget, and room to add
    const u64 bytes = pixels * 4;
    const u64 blocks = bytes / PIXEL_BLOCK_GRANULE + (bytes % PIXEL_BLOCK_GRANULE != 0 ? 1 : 0);
    return PAGE_OBJECT_BYTES + (blocks != 0 ? blocks : 1) * PIXEL_BLOCK_GRANULE;
}

}  // namespace limits

// What one load has taken of its budget so far: bytes, pages and frame
// slots. Whatever it refuses it takes nothing of. The decoders refuse before
// the sink is asked for memory, and the exports answer a refusal with BADI:
// the file asks for more than any real one does, a property of the file that
// is the same on every machine, not a host without memory (OMEM).
class PixelBudget {
public:
    explicit PixelBudget(u64 bytes = limits::MAX_LOAD_BYTES, u32 pages = limits::MAX_LOAD_PAGES)
        : bytesLimit_(bytes), pagesLimit_(pages), bytes_(0), pages_(0), slots_(0),
          edgeLimit_(limits::MAX_IMAGE_EDGE), pixelLimit_(limits::MAX_IMAGE_PIXELS) {}

    // Bytes read into or from a buffer, or working memory.
    bool take(u64 bytes) {
        if (!fits(bytes)) return false;
        bytes_ += bytes;
        return true;
    }
    bool fits(u64 bytes) const { return bytes <= bytesLimit_ - bytes_; }
    // What the budget has left.
    u64 left() const { return bytesLimit_ - bytes_; }
    // `count` pages costing `bytes` together (their page_cost), with `extra`
    // bytes more (what decoding them reads and works in): OK, TOO_MANY_PAGES
    // or OVER_BUDGET.
    formats::Reason take_pages(u32 count, u64 bytes, u64 extra = 0) {
        if (count > pagesLimit_ - pages_) return formats::Reason::TOO_MANY_PAGES;
        if (!fits(bytes) || extra > bytesLimit_ - bytes_ - bytes) return formats::Reason::OVER_BUDGET;
        pages_ += count;
        bytes_ += bytes + extra;
        return formats::Reason::OK;
    }
    formats::Reason take_page(u32 width, u32 height, u64 extra) {
        if (width > edgeLimit_ || height > edgeLimit_ || static_cast<u64>(width) * height > pixelLimit_)
            return formats::Reason::TOO_LARGE;
        return take_pages(1, limits::page_cost(width, height), extra);
    }
    // A host's lower limits of one image (never above the library's, which
    // the decoders check first): every page is held to them.
    void lower_image_limits(u32 edge, u64 pixels) {
        if (edge < edgeLimit_) edgeLimit_ = edge;
        if (pixels < pixelLimit_) pixelLimit_ = pixels;
    }
    // One frame slot read: every slot may make a page, and slots count
    // against the same limit.
    bool take_slot() {
        if (slots_ == pagesLimit_) return false;
        ++slots_;
        return true;
    }

    u64 used() const { return bytes_; }
    u32 pages() const { return pages_; }
    u32 slots() const { return slots_; }

private:
    u64 bytesLimit_;
    u32 pagesLimit_;
    u64 bytes_;
    u32 pages_;
    u32 slots_;
    u32 edgeLimit_;
    u64 pixelLimit_;
};
