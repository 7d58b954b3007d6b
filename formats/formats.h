// formats: reading Windows icons (.ico), cursors (.cur) and animated
// cursors (.ani). The one header for every host of the library but the
// Windows exports (which adapt their own records in plugin/): the
// command-line tool, the GdkPixbuf loader and whatever comes next. A host
// includes this and nothing below it.
//
// Lifecycle
//
//     formats::MemorySource source(bytes, size);   // or a Source of the host's own
//     formats::Description d;
//     formats::Result r = formats::describe(&source, &d);   // headers only, no pixels
//     if (!r.ok()) ...                                      // formats::result_text(r, ...)
//
//     formats::Budget budget(formats::Limits());   // one for the whole file
//     MySink sink;                                 // an ImageSink (sink.h)
//     formats::Best best = formats::decode_best(&source, d, formats::still_frame(d), 48, &sink, &budget);
//     if (best.result.ok()) ... sink holds image best.image, d's entry best.entry ...
//
// source -> describe -> choose and decode -> sink. describe() reads the
// directories and image headers; decode_best() chooses the best image for
// a size (formats/best_image.cpp states the policy), decodes it into the
// sink and, when it fails, goes on to the next best, all under the budget
// the caller passes in, and answers the first failure when none decodes.
// decode_best_frames() does the same for each frame an animation shows;
// decode_chosen() decodes images a host names itself (every image of a
// file, say), each with its own result.
//
// Limits. A Limits value states what one input may cost; a host may lower
// any field (Limits::lowered never raises one above the library's own,
// formats/limits.h). Budget holds one input's account: pixels made, image
// bytes read, inflate work, and whatever work the host charges for itself
// (scaling, encoding, output) through Budget::charge. Past it a call
// answers OVER_BUDGET. One budget covers pixels, reading and inflating, as
// the cost model in formats/limits.h charges them, rather than a limit for
// each: a file may spend its bytes on any of them, and the sum is what
// bounds its work. Frames and steps count as pages.
//
// The bounds. With one Budget per input, the work of every call here is
// linear in the input's bytes plus what the budget is charged, and memory
// is bounded by the budget: describe() reads each byte a bounded number of
// times; decode_best() orders its candidates once (n log n for n entries)
// and charges every try, failed or not; an image is never offered that the
// limits would refuse (an edge past Limits::imageEdge, more pixels than
// Limits::imagePixels). A host that also charges its own work keeps the
// same bound for its whole command: input bytes read (at most
// Limits::inputBytes), pixels shown, output written (at most
// Limits::outputBytes).
//
// Errors are Result values (reason.h): a closed list of reasons with words
// (result_text), and where in the file they arose. No exception leaves any
// call of this header: the containers' out of memory is NO_MEMORY.
//
// Pixels reach a sink as 32-bit words, blue, green, red, alpha in memory
// order, straight alpha, rows top first; convert_pixels() turns them into
// the order a host wants, once per image.
#pragma once

#include "formats/decode.h"
#include "formats/describe.h"
#include "formats/limits.h"
#include "formats/reason.h"
#include "formats/sink.h"
#include "formats/sniff.h"
#include "formats/source.h"

namespace formats {

// What one input may cost. Every field may be lowered by a host, never
// raised: see lowered().
struct Limits {
    u32 imageEdge = limits::MAX_IMAGE_EDGE;       // width or height of an image, in pixels
    u64 imagePixels = limits::MAX_IMAGE_PIXELS;   // pixels of an image
    u64 budgetBytes = limits::MAX_LOAD_BYTES;     // pixels, bytes read, inflate work, host work
    u32 pages = limits::MAX_LOAD_PAGES;           // images made, frames, steps
    u64 inputBytes = limits::MAX_INPUT_BYTES;     // bytes a host reads of one input
    u64 outputBytes = limits::MAX_OUTPUT_BYTES;   // bytes a host writes into one output file

    // This value with no field above the library's own (a 0 stays 0: that
    // limit then refuses everything).
    Limits lowered() const;
};

// One input's account: what it has taken of its Limits.
class Budget : public PixelBudget {
public:
    explicit Budget(const Limits& limits = Limits());

    // The host's own work or memory for this input (a scaled copy, an
    // encoded output): false, taking nothing, past what is left.
    bool charge(u64 bytes) { return take(bytes); }
    const Limits& limits() const { return limits_; }

private:
    Limits limits_;
};

// --- Describing -----------------------------------------------------------

// Whether an image can show at all under the limits: its header was read,
// it has pixels and a pixel encoding, and its size is within the limits.
bool can_show(const ImageDescription& image, const Limits& limits = Limits());

// Whether width x rows is within the limits of one image.
bool fits(i64 width, i64 rows, const Limits& limits = Limits());

// The images of an icon or cursor file (frame -1) or of one frame of an
// animated cursor: *count of them from the returned pointer (null, 0 when
// the frame has none or does not exist).
const ImageDescription* images_of(const Description& d, i32 frame, u32* count);

// The frame a still picture of the file shows: -1 for an icon or cursor,
// the frame of the first step for an animated cursor (0 when it has no
// steps).
i32 still_frame(const Description& d);

// A cursor's hot spot, from an image of `from` pixels to a picture of `to`
// pixels along one axis, kept inside the picture.
u32 scale_hotspot(u32 at, u32 from, u32 to);

// --- Reasons ----------------------------------------------------------------

// Memory ran out: the library's or the caller's, not the file's doing.
bool out_of_memory(Reason reason);
// The reason holds for the whole call, not for one image: no other image
// would do better (memory, the budget, the page count, a cancel).
bool ends_call(Reason reason);

// --- Choosing and decoding -----------------------------------------------------

// What decode_best chooses among.
struct Choice {
    u32 size = 0;  // the size asked for, in pixels (0: none, the largest)
    // A bitmap whose biCompression is neither BI_RGB (0) nor BI_BITFIELDS
    // (3) is passed over: no real icon uses another, and the decoder,
    // which never reads the field, would show one as uncompressed pixels.
    bool refuseCompressed = false;
};

struct Best {
    u32 image = 0xFFFFFFFFu;  // the index, within the frame's directory, of the image decoded
    u32 entry = 0xFFFFFFFFu;  // its place in d.images (icon) or d.frameImages (frame)
    Result result;            // OK, or the first failure when no image decoded
};

// The image decode_best would try first, as a place in images_of(d, frame)
// (their count when none can show).
u32 choose(const Description& d, i32 frame, const Choice& choice, const Limits& limits = Limits());

// Decodes the best image of the file (frame -1) or of one frame of an
// animated cursor for the size, falling back to the next best when one
// fails, in the order choose() starts; the sink hears next_choice(try)
// before each try (0, 1, ...). A frame without images answers NO_IMAGES;
// a reason that ends_call ends the tries at once.
Best decode_best(Source* stream, const Description& d, i32 frame, const Choice& choice, ImageSink* sink,
                 Budget* budget);
inline Best decode_best(Source* stream, const Description& d, i32 frame, u32 size, ImageSink* sink, Budget* budget) {
    Choice c;
    c.size = size;
    return decode_best(stream, d, frame, c, sink, budget);
}

// decode_best for every frame whose `wanted` is true (null: every frame a
// step shows), each into the sink after next_choice(frame), one Best per
// frame in out[0..d.frames.count). Answers the first failure, or OK; a
// reason that ends_call ends the call, leaving the frames after it
// NOT_REACHED.
Result decode_best_frames(Source* stream, const Description& d, const Choice& choice, const bool* wanted,
                          ImageSink* sink, Budget* budget, Best* out);

// decode_chosen (decode.h) under the caller's budget, nothing thrown.
Result decode_chosen(Source* stream, ImageChoice* choices, u32 count, ImageSink* sink, OnFailure onFailure,
                     Budget* budget);

// --- Other files a host meets ---------------------------------------------

// The format check the plug-in's hosts have always had: whether the stream
// holds an icon (Format::ICON) or a cursor (Format::CURSOR) of the kind
// asked for, judged by its header, first entry and first image header. OK,
// or why not.
Reason check_format(Source* stream, Format wanted);

// Whether the bytes begin with the PNG signature: a PNG file given where an
// icon is expected.
bool is_png(const u8* data, usize size);
// A PNG file's size and depth from its IHDR, into out's header, png, width,
// rows and bitsPerPixel.
Result describe_png(Source* stream, ImageDescription* out);
// Decodes a whole PNG file into the sink, as an icon's PNG image is decoded
// (the library's own decoder, the same limits), charged to the budget.
Result decode_png(Source* stream, ImageSink* sink, Budget* budget);

// --- Pixels -------------------------------------------------------------------

enum class PixelOrder : u8 {
    BGRA,                // as decoded
    RGBA,                // GdkPixbuf, PNG
    BGRA_PREMULTIPLIED,  // Xcursor
    RGBA_PREMULTIPLIED,
};

// Rewrites count decoded pixels in place into the order asked for.
void convert_pixels(u32* pixels, usize count, PixelOrder order);

}  // namespace formats
