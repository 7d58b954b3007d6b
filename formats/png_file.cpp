// The files beside the three formats that hosts meet: a PNG file where an
// icon is expected, and the format check.
#include "formats/formats.h"
#include "formats/guard.h"
#include "formats/ico/check.h"
#include "formats/ico/image_header.h"
#include "formats/ico/png_image.h"
#include "formats/ico/png_reason.h"

namespace formats {

Reason check_format(Source* stream, Format wanted) { return ico::check(stream, static_cast<u16>(wanted)); }

bool is_png(const u8* data, usize size) { return png::has_signature(data, size); }

namespace {

// The 40 bytes every PNG's signature and IHDR fit in.
Result read_png_header(Source* stream, ico::ImageHeader* header) {
    if (!stream->seek(0) || !ico::read_image_header(stream, header)) return fail(Reason::PNG_BAD_HEADER);
    if (!header->isPng) return fail(Reason::PNG_BAD_HEADER);
    if (!header->pngValid) return ico::png_result(header->pngError);
    return Result();
}

}  // namespace

Result describe_png(Source* stream, ImageDescription* out) {
    *out = ImageDescription();
    out->png = true;
    ico::ImageHeader header;
    out->header = read_png_header(stream, &header);
    if (!out->header.ok()) return out->header;
    out->width = header.width();
    out->rows = header.rows();
    out->bitsPerPixel = header.bitsPerPixel();
    out->bytes = stream->size() > 0 && stream->size() <= 0xFFFFFFFF ? static_cast<u32>(stream->size()) : 0;
    return Result();
}

Result decode_png(Source* stream, ImageSink* sink, Budget* budget) {
    ico::ImageHeader header;
    const Result read = read_png_header(stream, &header);
    if (!read.ok()) return read;
    if (!fits(header.width(), header.rows(), budget->limits())) return fail(Reason::TOO_LARGE);
    // No directory gives a length: the image ends where its chunks do.
    return guarded([&] { return ico::decode_png(stream, 0, header, 0, sink, budget); });
}

}  // namespace formats
