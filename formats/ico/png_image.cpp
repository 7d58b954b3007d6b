// PNG images of icons: their sizes checked against the limits, their bytes
// found chunk by chunk and taken once, the library's PNG decoder writing
// into the sink's memory.
#include "formats/ico/png_image.h"

#include "formats/ico/image_bytes.h"
#include "formats/ico/pixels.h"
#include "formats/ico/png_reason.h"
#include "formats/png/png.h"
#include "formats/source.h"

using formats::fail;
using formats::Reason;
using formats::Result;

namespace ico {

namespace {

// Bytes of the PNG stream that starts at `start`, found chunk by chunk from
// the end of IHDR: up to the end of IEND or of the last of the IDAT chunks
// (the decoder reads nothing after them: quirks::PNG_ENDS_WITH_ITS_ZLIB_STREAM), or `limit` bytes when the chunks
// run past it (what is cut off is the decoder's to judge). Only the 8-byte
// chunk headers are read; the stream is left anywhere.
u64 png_extent(formats::Source* stream, i64 start, u64 limit) {
    const u64 ihdrEnd = 8 + 8 + 13 + 4;  // signature, then IHDR's length, name, 13 bytes and CRC
    u64 at = ihdrEnd;
    bool inImageData = false;
    while (limit - at >= 8) {
        u8 head[8];
        if (!stream->seek(start + static_cast<i64>(at)) || stream->read(head, sizeof head, 1) != 1) return at;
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

}  // namespace

// Its bytes end where the decoder stops reading, and never beyond the
// entry's length when the directory's is plausible, else the stream's end:
// entries that share one image read it once each, never the rest of the
// stream.
Result decode_png(formats::Source* stream, i64 at, const ImageHeader& image, u32 entryBytes, formats::ImageSink* sink,
                  PixelBudget* budget) {
    if (!image.pngValid) return png_result(image.pngError);
    const png::Header& h = image.png;
    const u64 pixels = static_cast<u64>(h.width) * h.height;
    if (h.width > limits::MAX_IMAGE_EDGE || h.height > limits::MAX_IMAGE_EDGE || pixels > limits::MAX_IMAGE_PIXELS)
        return fail(Reason::TOO_LARGE);
    const u64 working = png::working_size(h);
    if (working == 0 || working > 8 * limits::MAX_IMAGE_PIXELS + 64 * limits::MAX_IMAGE_EDGE)
        return fail(Reason::TOO_LARGE);

    const u32 headerBytes = sizeof image.bitmap;
    const u64 available = stream->available(at);
    const u64 limit = entryBytes >= headerBytes && entryBytes <= available ? entryBytes : available;
    if (limit > 0xFFFFFFFFu) return fail(Reason::TOO_LARGE);
    const u32 length = static_cast<u32>(png_extent(stream, at, limit));
    if (length < headerBytes) return fail(Reason::PNG_TRUNCATED);  // its chunk headers could not be read
    // The page, the stream read (in place or copied), the decoder's copy of
    // the image data (at most as long) and its working memory.
    const Reason charged = budget->take_page(h.width, h.height, 2 * static_cast<u64>(length) + working);
    if (charged != Reason::OK) return fail(charged);

    ImageBytes bytes;
    Reason taken = bytes.take(stream, at, length);
    if (taken != Reason::OK) return fail(taken);
    if (bytes.size() != length) return fail(Reason::TRUNCATED_DATA);

    SinkPixels memory(sink, h.width, h.height);
    if (memory.get() == nullptr) return fail(Reason::NO_PIXEL_MEMORY);
    // Inflating may take what is left of the budget besides the working
    // memory, which paid for its output in advance; what it took beyond
    // that is charged whatever the answer (it fits: it is at most what was
    // left), and a stream that wants more is refused as the budget refuses.
    png::Work work = {working + budget->left(), 0};
    const png::Error decoded = png::decode(bytes.data(), bytes.size(), h, memory.get(), &work);
    if (work.used > working) budget->take(work.used - working);
    if (decoded == png::TOO_MUCH_WORK) return fail(Reason::OVER_BUDGET);
    if (decoded != png::OK) return png_result(decoded);
    return formats::result_of(memory.hand_over());
}

}  // namespace ico
