// Decoding of icon and cursor images into 32-bit pages.
//
// Every size that comes from a header is checked once, where it enters
// (image_plan, decode_png), with the arithmetic done in 64 bits; everything
// after that works on sizes known to fit, and no working buffer is ever
// larger than what the stream still holds.
//
// An image is a bitmap (header, colour table, colour bitmap, mask) or a
// complete PNG stream; both end in the same 32-bit page through the same
// pixel callbacks and guard.
//
// Transparency of bitmaps: every depth below 32 (palette, 16 and 24 bits)
// takes its alpha from the AND mask, set bit transparent; the mask was once
// read and ignored for 16 and 24 bits, which showed their transparent area
// opaque. 32-bit images carry their own alpha, unless every alpha byte is 0
// (made before alpha existed): then the mask counts.
#include "formats/ico/decode.h"

#include "gen/array.h"
#include "gen/heap.h"
#include "gen/owned_ptr.h"
#include "plugin/codes.h"
#include "stream/mem_stream.h"
#include "stream/seek.h"
#include "formats/png/png.h"
#include "formats/ico/image_header.h"
#include "formats/ico/layout.h"
#include "formats/ico/rows.h"

using glib::BITMAPINFOHEADER;
using glib::ICONDIR;
using glib::ICONDIRENTRY;

namespace {

// Byte counts of one image, all known to fit the 32-bit interfaces.
struct ImagePlan {
    u32 width;
    u32 rows;
    u32 colourRowBytes;
    u32 colourBytes;
    u32 maskRowBytes;
    u32 maskBytes;
};

// Widths and row counts of 0 or below are refused (an empty bitmap cannot be
// delivered, and negative sizes have no meaning in an icon), as is any image
// beyond the size limits or whose colour bitmap, mask or 32-bit pixels would
// not fit in 32 bits.
bool image_plan(const BITMAPINFOHEADER& h, ImagePlan* plan) {
    i32 rows = h.biHeight / 2;
    if (h.biWidth <= 0 || rows <= 0 || h.biBitCount == 0) return false;
    u64 w = static_cast<u64>(h.biWidth);
    u64 r = static_cast<u64>(rows);
    if (w > limits::MAX_IMAGE_EDGE || r > limits::MAX_IMAGE_EDGE || w * r > limits::MAX_IMAGE_PIXELS) return false;
    u64 colourRow = ((h.biBitCount * w + 31) / 32) * 4;
    u64 maskRow = ((w + 31) / 32) * 4;
    const u64 limit = 0xFFFFFFFFu;
    if (colourRow * r > limit || maskRow * r > limit || w * r * 4 > limit) return false;
    plan->width = static_cast<u32>(w);
    plan->rows = static_cast<u32>(r);
    plan->colourRowBytes = static_cast<u32>(colourRow);
    plan->colourBytes = static_cast<u32>(colourRow * r);
    plan->maskRowBytes = static_cast<u32>(maskRow);
    plan->maskBytes = static_cast<u32>(maskRow * r);
    return true;
}

// Bytes between the position and the end of the stream.
u64 bytes_left(VStream* stream) {
    i32 size = stream->GetSize();
    i32 here = stream->Tell();
    return size > here && here >= 0 ? static_cast<u64>(size - here) : 0;
}

// Holds pixel memory from the host until a page adopts it, and calls the
// release callback exactly once on the way out: with null once the memory
// has been adopted (or was never obtained).
class PixelGuard {
public:
    explicit PixelGuard(SourceDesc* source) : source_(source), pixels_(nullptr) {}
    ~PixelGuard() { source_->releasePixels(pixels_); }
    void hold(void* pixels) { pixels_ = pixels; }
    void* release_to_page() {
        void* p = pixels_;
        pixels_ = nullptr;
        return p;
    }

private:
    SourceDesc* source_;
    void* pixels_;
};

u8* alloc_buffer(u32 bytes) { return static_cast<u8*>(plat::alloc_object(bytes != 0 ? bytes : 1)); }

// Wraps the guarded pixel memory in a page and appends it to the host's list.
u32 add_page(SourceDesc* source, PixelGuard* guard, u32 width, u32 rows) {
    glib::IDEPage* page = gen::make<glib::IDEPage>();
    if (page == nullptr) return OMEM;
    page->SetPixels(static_cast<u32*>(guard->release_to_page()), width, rows, false);
    try {
        source->pages.add(page);
    } catch (...) {
        // The page never reached the list: it takes its pixels with it.
        page->ownsData = true;
        gen::destroy(page);
        throw;
    }
    return RCOK;
}

// Decodes the bitmap image whose 40 header bytes have just been read. A
// header that declares itself larger (the later versions, 108 or 124 bytes,
// some followed by a colour profile) has its colour table after all of it.
u32 decode_bitmap(VStream* stream, SourceDesc* source, const BITMAPINFOHEADER& header, PixelBudget* budget) {
    if (header.biSize < sizeof header) return BADI;
    if (header.biSize > sizeof header) {
        u32 extra = header.biSize - static_cast<u32>(sizeof header);
        if (extra > bytes_left(stream) || !seek_absolute(stream, static_cast<i64>(stream->Tell()) + extra)) return BADI;
    }

    u32 palette[256];
    if (header.biBitCount <= 8) {
        u32 entries = 1u << header.biBitCount;
        if (stream->Read(palette, entries, 4) != 4) return BADI;
    }

    ImagePlan plan;
    if (!image_plan(header, &plan)) return BADI;
    if (plan.colourBytes > bytes_left(stream)) return BADI;
    if (!budget->take(static_cast<u64>(plan.width) * plan.rows * 4)) return BADI;

    // A memory source is read in place; any other stream into buffers.
    VMemStream* inMemory = dynamic_cast<VMemStream*>(stream);
    gen::owned_ptr<u8> colourCopy(nullptr);
    const u8* colour = inMemory != nullptr ? inMemory->View(plan.colourBytes) : nullptr;
    if (colour == nullptr) {
        colourCopy.reset(alloc_buffer(plan.colourBytes));
        if (colourCopy.get() == nullptr) return OMEM;
        if (stream->Read(colourCopy.get(), plan.colourBytes, 1) != 1) return BADI;
        colour = colourCopy.get();
    }

    // The mask may be cut short: what is missing stays 0, that is opaque. It
    // is never larger than the colour bitmap just delivered.
    gen::owned_ptr<u8> maskCopy(nullptr);
    const u8* mask = inMemory != nullptr ? inMemory->View(plan.maskBytes) : nullptr;
    if (mask == nullptr) {
        maskCopy.reset(alloc_buffer(plan.maskBytes));
        if (maskCopy.get() == nullptr) return OMEM;
        plat::memset(maskCopy.get(), 0, plan.maskBytes);
        stream->Read(maskCopy.get(), plan.maskBytes, 1);
        mask = maskCopy.get();
    }

    PixelGuard guard(source);
    void* memory = source->allocPixels(plan.width, plan.rows, 32, 1);
    if (memory == nullptr) return OMEM;
    guard.hold(memory);

    // Stored rows run bottom-up; the page gets the top row first.
    bool alphaFromMask = header.biBitCount == 32 && ico::alpha_all_zero(colour, plan.colourBytes);
    ico::ImageConverter convert = ico::image_converter(header.biBitCount, alphaFromMask);
    if (convert != nullptr)
        convert(static_cast<u32*>(memory), ico::StoredImage{colour, mask, palette, plan.width, plan.rows,
                                                            plan.colourRowBytes, plan.maskRowBytes});

    return add_page(source, &guard, plan.width, plan.rows);
}

// Bytes of the PNG stream that starts at `start`, found chunk by chunk from
// the end of IHDR: up to the end of IEND or of the last of the IDAT chunks
// (the decoder reads nothing after them), or `limit` bytes when the chunks
// run past it (what is cut off is the decoder's to judge). Only the 8-byte
// chunk headers are read; the stream is left anywhere.
u64 png_extent(VStream* stream, i64 start, u64 limit) {
    const u64 ihdrEnd = 8 + 8 + 13 + 4;  // signature, then IHDR's length, name, 13 bytes and CRC
    u64 at = ihdrEnd;
    bool inImageData = false;
    while (limit - at >= 8) {
        u8 head[8];
        if (!seek_absolute(stream, start + static_cast<i64>(at)) || stream->Read(head, sizeof head, 1) != 1) return at;
        const bool idat = head[4] == 'I' && head[5] == 'D' && head[6] == 'A' && head[7] == 'T';
        if (inImageData && !idat) return at;
        inImageData = idat;
        const u64 length = (static_cast<u32>(head[0]) << 24) | (static_cast<u32>(head[1]) << 16) |
                           (static_cast<u32>(head[2]) << 8) | head[3];
        const u64 end = at + 12 + length;  // header, data and CRC
        if (end >= limit) return limit;
        if (head[4] == 'I' && head[5] == 'E' && head[6] == 'N' && head[7] == 'D') return end;
        at = end;
    }
    return limit;
}

// Decodes the PNG image whose first 40 bytes (signature and IHDR) have just
// been read. Its bytes end where the decoder stops reading, and never
// beyond the entry's length when the directory's is plausible, else the
// stream's end: entries that share one image read it once each, never the
// rest of the stream.
u32 decode_png(VStream* stream, SourceDesc* source, const ico::ImageHeader& image, const ICONDIRENTRY& entry,
               PixelBudget* budget) {
    if (!image.pngValid) return BADI;
    const png::Header& h = image.png;
    const u64 pixels = static_cast<u64>(h.width) * h.height;
    if (h.width > limits::MAX_IMAGE_EDGE || h.height > limits::MAX_IMAGE_EDGE || pixels > limits::MAX_IMAGE_PIXELS)
        return BADI;
    const u64 working = png::working_size(h);
    if (working == 0 || working > 8 * limits::MAX_IMAGE_PIXELS + 64 * limits::MAX_IMAGE_EDGE) return BADI;

    const u32 headerBytes = sizeof image.bitmap;
    const i64 start = static_cast<i64>(stream->Tell()) - headerBytes;
    const u64 available = bytes_left(stream) + headerBytes;
    const u64 limit =
        entry.dwBytesInRes >= headerBytes && entry.dwBytesInRes <= available ? entry.dwBytesInRes : available;
    if (limit > 0xFFFFFFFFu) return BADI;
    const u32 length = static_cast<u32>(png_extent(stream, start, limit));
    if (length < headerBytes) return BADI;  // its chunk headers could not be read
    if (!budget->take(pixels * 4)) return BADI;

    // A memory source is read in place; any other stream into a buffer.
    if (!seek_absolute(stream, start)) return BADI;
    VMemStream* inMemory = dynamic_cast<VMemStream*>(stream);
    const u8* data = inMemory != nullptr ? inMemory->View(length) : nullptr;
    gen::owned_ptr<u8> copy(nullptr);
    if (data == nullptr) {
        copy.reset(alloc_buffer(length));
        if (copy.get() == nullptr) return OMEM;
        if (stream->Read(copy.get(), length, 1) != 1) return BADI;
        data = copy.get();
    }

    PixelGuard guard(source);
    void* memory = source->allocPixels(h.width, h.height, 32, 1);
    if (memory == nullptr) return OMEM;
    guard.hold(memory);
    int result = png::decode(data, static_cast<usize>(length), h, static_cast<u32*>(memory));
    if (result == png::NO_MEMORY) return OMEM;
    if (result != png::OK) return BADI;
    return add_page(source, &guard, h.width, h.height);
}

// |width + rows - 2 x preferredSize|, whichever header the image has.
int distance_to(const ico::ImageHeader& h, u32 preferredSize) {
    i64 d = static_cast<i64>(h.width()) + h.rows() - 2 * static_cast<i64>(preferredSize);
    if (d < 0) d = -d;
    return d > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(d);
}

}  // namespace

u32 LoadIconImages(VStream* stream, SourceDesc* source, u32 preferredSize, PixelBudget* budget) {
    PixelBudget own;
    if (budget == nullptr) budget = &own;
    const i64 start = stream->Tell();

    ICONDIR dir;
    if (stream->Read(&dir, sizeof dir, 1) != 1) return BADI;
    if (dir.idReserved != 0 || !glib::is_icon_or_cursor(dir)) return NSUP;

    gen::array<ICONDIRENTRY> entries(64, 32);
    // Room for every entry the stream can still hold, at once: growing by
    // the array's step would copy a directory of 65535 entries 2000 times.
    const u64 fit = bytes_left(stream) / sizeof(ICONDIRENTRY);
    entries.set_size(static_cast<u32>(dir.idCount < fit ? dir.idCount : fit));
    for (u32 i = 0; i < dir.idCount; ++i) {
        ICONDIRENTRY entry;
        if (stream->Read(&entry, sizeof entry, 1) != 1) return BADI;
        entries.add(entry);
    }

    ico::ImageHeader header;
    u32 first = 0;
    if (preferredSize != ALL_IMAGES && entries.count >= 2) {
        int best = 0x7FFFFFFF;
        for (u32 i = 0; i < entries.count; ++i) {
            if (!seek_absolute(stream, start + entries.at(i)->dwImageOffset)) return BADI;
            if (!ico::read_image_header(stream, &header)) return BADI;
            int d = distance_to(header, preferredSize);
            if (d < best) {
                best = d;
                first = i;
            }
        }
    }

    for (u32 i = first; i < entries.count; ++i) {
        const ICONDIRENTRY& entry = *entries.at(i);
        if (!seek_absolute(stream, start + entry.dwImageOffset)) return BADI;
        if (!ico::read_image_header(stream, &header)) return BADI;
        u32 result = header.isPng ? decode_png(stream, source, header, entry, budget)
                                  : decode_bitmap(stream, source, header.bitmap, budget);
        if (result != RCOK) return result;
        if (preferredSize != ALL_IMAGES) break;   // the one image wanted
        if (i == 0 && start != 0) break;          // embedded icon: first image only
    }
    return RCOK;
}
