// File-supplied values whose size arithmetic fits in 64 bits but wraps in
// 32: tamb.dll's word size. Every preset runs this table; in the 32-bit
// ones a size computed in size_t that wraps gives a small block and a
// large write, which ASan reports, or a walk that goes backwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/decode.h"
#include "formats/describe.h"
#include "formats/source.h"
#include "tests/kit/builder.h"
#include "tests/kit/png_oracle.h"
#include "tests/kit/reason_print.h"
#include "tests/kit/vector_sink.h"

using formats::Reason;
using kit::Bytes;
using kit::Image;

namespace {

void put_u32le(Bytes* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = uint8_t(v >> (8 * i));
}

Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// A bitmap icon whose header claims width x rows at the given depth; the
// file holds a 1 x 1 image's bytes only.
Bytes bitmap_claiming(int32_t width, int32_t rows, uint16_t bits) {
    Image im = kit::pattern_image(1, 1, bits);
    im.biWidth = width;
    im.biHeight = int32_t(uint32_t(rows) * 2);
    return kit::build_icon({im});
}

// An icon whose one image is a PNG stream with this IHDR (RGBA at the
// depth given) and one IDAT of a few bytes.
Bytes png_claiming(uint32_t width, uint32_t height, uint8_t depth) {
    Bytes ihdr = kit::concat({be32(width), be32(height), {depth, uint8_t(pngkit::RGBA), 0, 0, 0}});
    Bytes png = pngkit::png_file({{"IHDR", ihdr}, {"IDAT", {0x78, 0x9C, 0x03, 0x00, 0, 0, 0, 1}}, {"IEND", {}}});
    return kit::build_icon({kit::png_image(png, 16, 16)});
}

// A valid 16 x 16 PNG icon whose IDAT chunk claims this length.
Bytes png_chunk_length(uint32_t length) {
    pngkit::Picture p = pngkit::sample_picture(pngkit::RGBA, 8, 0, 16, 16, false);
    Bytes png = pngkit::write_png(p);
    // Signature (8) and IHDR (4 + 4 + 13 + 4): the next chunk's length.
    const size_t idat = 8 + 25;
    EXPECT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    for (int i = 0; i < 4; ++i) png[idat + i] = uint8_t(length >> (24 - 8 * i));
    return kit::build_icon({kit::png_image(png, 16, 16)});
}

// A one-image icon whose directory entry says offset and length.
Bytes entry_claiming(uint32_t offset, uint32_t length) {
    kit::IconFile f;
    Image im = kit::pattern_image(4, 4, 32);
    im.bytesInRes = length;
    f.images = {im};
    f.offsets = {offset};
    return kit::build_icon(f);
}

Bytes frame_icon() { return kit::build_icon({kit::pattern_image(4, 4, 32)}); }

Bytes ani_header() { return kit::chunk("anih", kit::anih(1, 1, 4, 4, 32, 6)); }

// A chunk header claiming size, then the bytes that follow it in the file.
Bytes chunk_claiming(const std::string& id, uint32_t size, const Bytes& after) {
    Bytes c = kit::chunk(id, {});
    put_u32le(&c, 4, size);
    return kit::concat({c, after});
}

// An animated cursor of one frame, then a chunk of the given size whose
// bytes, if a wrapped position walked back into them, would read as a
// second "anih" asking for two frames, which would fail the load.
Bytes ani_with_trailing_chunk(uint32_t size) {
    Bytes decoy = kit::chunk("anih", kit::anih(2, 2, 4, 4, 32, 6));
    return kit::riff({ani_header(), kit::list("fram", kit::chunk("icon", frame_icon())),
                      chunk_claiming("junk", size, decoy)});
}

// One frame whose "icon" chunk claims size.
Bytes ani_icon_claiming(uint32_t size) {
    return kit::riff({ani_header(), kit::list("fram", chunk_claiming("icon", size, frame_icon()))});
}

// A sequence or rate chunk claiming size, holding two values.
Bytes ani_list_claiming(const std::string& id, uint32_t size) {
    return kit::riff({ani_header(), kit::list("fram", kit::chunk("icon", frame_icon())),
                      chunk_claiming(id, size, kit::u32s({0, 0}))});
}

struct Case {
    const char* what;
    std::function<Bytes()> file;
    Reason want;
    size_t pages;  // what a decode gives the sink
    int asks;      // and the pixel blocks it asks for (a PNG image's come before its chunks)
};

TEST(Overflow32Test, ValuesThatWrapOnlyIn32BitsAreRefusedOrReadAsIn64) {
    const uint32_t G2 = 0x80000000u;  // 2^31
    const Case cases[] = {
        // Bitmap images: width x rows x 4 of 2^32, and the row stride in bits past 2^32.
        {"2^16 wide, 2^14 rows, 32 bits: 2^32 bytes", [] { return bitmap_claiming(0x10000, 0x4000, 32); },
         Reason::TOO_LARGE, 0, 0},
        {"2^14 wide, 2^16 rows, 32 bits: 2^32 bytes", [] { return bitmap_claiming(0x4000, 0x10000, 32); },
         Reason::TOO_LARGE, 0, 0},
        {"2^16 + 1 wide, 2^14 rows, 32 bits", [] { return bitmap_claiming(0x10001, 0x4000, 32); },
         Reason::TOO_LARGE, 0, 0},
        {"2^14 wide and tall, 32 bits: 2^30 bytes", [] { return bitmap_claiming(0x4000, 0x4000, 32); },
         Reason::TOO_LARGE, 0, 0},
        {"2^14 wide, 2^10 rows, 32 bits: the largest image, cut short",
         [] { return bitmap_claiming(0x4000, 0x400, 32); }, Reason::TRUNCATED_BITMAP, 0, 0},
        {"2^27 wide, 32 bits: a stride of 2^32 bits", [] { return bitmap_claiming(0x8000000, 1, 32); },
         Reason::TOO_LARGE, 0, 0},
        {"2^31 - 1 wide, 24 bits", [] { return bitmap_claiming(0x7FFFFFFF, 1, 24); }, Reason::TOO_LARGE, 0, 0},
        {"2^30 rows, 1 bit: height field 2^31", [] { return bitmap_claiming(1, 0x40000000, 1); },
         Reason::BAD_SIZE, 0, 0},
        // PNG images: the same products from IHDR.
        {"PNG 2^16 x 2^16 RGBA", [] { return png_claiming(0x10000, 0x10000, 8); }, Reason::TOO_LARGE, 0, 0},
        {"PNG 2^14 x 2^14 RGBA 16-bit: 2^31 bytes", [] { return png_claiming(0x4000, 0x4000, 16); },
         Reason::TOO_LARGE, 0, 0},
        {"PNG 2^29 wide RGBA 16-bit: a row of 2^32 bytes", [] { return png_claiming(0x20000000, 1, 16); },
         Reason::TOO_LARGE, 0, 0},
        // PNG chunk lengths near 2^31 and 2^32 (length + 12 wraps).
        {"PNG chunk of 2^31 - 1 bytes", [] { return png_chunk_length(0x7FFFFFFF); }, Reason::PNG_TRUNCATED, 0, 1},
        {"PNG chunk of 2^31 bytes", [G2] { return png_chunk_length(G2); }, Reason::PNG_BAD_CHUNK, 0, 1},
        {"PNG chunk of 2^32 - 12 bytes", [] { return png_chunk_length(0xFFFFFFF4u); }, Reason::PNG_BAD_CHUNK, 0, 1},
        {"PNG chunk of 2^32 - 1 bytes", [] { return png_chunk_length(0xFFFFFFFFu); }, Reason::PNG_BAD_CHUNK, 0, 1},
        // Directory entries: offset plus length past 2^32.
        {"offset 2^32 - 16, length 32", [] { return entry_claiming(0xFFFFFFF0u, 32); }, Reason::OFFSET_PAST_END, 0, 0},
        {"offset 2^31, length 2^31", [G2] { return entry_claiming(G2, G2); }, Reason::OFFSET_PAST_END, 0, 0},
        {"offset 22, length 2^32 - 16", [] { return entry_claiming(22, 0xFFFFFFF0u); }, Reason::OK, 1, 1},
        {"offset 22, length 2^32 - 1", [] { return entry_claiming(22, 0xFFFFFFFFu); }, Reason::OK, 1, 1},
        // Animated cursors: chunk sizes near 2^31 and 2^32 (size + 8 and
        // the pad byte wrap), after the frames, around one (its bytes are
        // decoded, then its size fails the load) and in lists.
        {"chunk of 2^31 after the frames", [G2] { return ani_with_trailing_chunk(G2); }, Reason::OK, 1, 1},
        {"chunk of 2^32 - 8 after the frames", [] { return ani_with_trailing_chunk(0xFFFFFFF8u); }, Reason::OK, 1, 1},
        {"chunk of 2^32 - 9 after the frames", [] { return ani_with_trailing_chunk(0xFFFFFFF7u); }, Reason::OK, 1, 1},
        {"chunk of 2^32 - 1 after the frames", [] { return ani_with_trailing_chunk(0xFFFFFFFFu); }, Reason::OK, 1, 1},
        {"icon chunk of 2^31 - 1", [] { return ani_icon_claiming(0x7FFFFFFF); }, Reason::FRAME_PAST_END, 1, 1},
        {"icon chunk of 2^32 - 8", [] { return ani_icon_claiming(0xFFFFFFF8u); }, Reason::FRAME_PAST_END, 1, 1},
        {"icon chunk of 2^32 - 1", [] { return ani_icon_claiming(0xFFFFFFFFu); }, Reason::FRAME_PAST_END, 1, 1},
        {"seq chunk of 2^31", [G2] { return ani_list_claiming("seq ", G2); }, Reason::OK, 1, 1},
        {"seq chunk of 2^32 - 4", [] { return ani_list_claiming("seq ", 0xFFFFFFFCu); }, Reason::OK, 1, 1},
        {"rate chunk of 2^31", [G2] { return ani_list_claiming("rate", G2); }, Reason::OK, 1, 1},
        {"rate chunk of 2^32 - 4", [] { return ani_list_claiming("rate", 0xFFFFFFFCu); }, Reason::OK, 1, 1},
        {"RIFF size 2^32 - 1", [] { return kit::riff({ani_header(), kit::list("fram", kit::chunk("icon", frame_icon()))},
                                                    0xFFFFFFFFu); },
         Reason::OK, 1, 1},
        {"anih of 2^30 frames and steps: 2^32 bytes of slots",
         [] { return kit::riff({kit::chunk("anih", kit::anih(0x40000000, 0x40000000, 4, 4, 32, 6)),
                                kit::list("fram", kit::chunk("icon", frame_icon()))}); },
         Reason::OK, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = c.file();
        kit::VectorSink sink;
        formats::MemorySource source(file.data(), file.size());
        EXPECT_EQ(formats::decode(&source, &sink).reason, c.want);
        EXPECT_EQ(sink.images.size(), c.pages);
        EXPECT_TRUE(sink.balanced());
        EXPECT_EQ(sink.requests, c.asks) << "pixel memory is asked for only once the sizes are checked";
        // Describing reads the same fields; it must stop or go on as cleanly.
        formats::MemorySource again(file.data(), file.size());
        formats::Description d;
        formats::describe(&again, &d);
    }
}

}  // namespace
