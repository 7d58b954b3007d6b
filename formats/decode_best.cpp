// Choosing, decoding and falling back, once for every host: the best image
// for a size, then the next best when it fails, all on the caller's one
// budget for the file.
#include "formats/best_image.h"
#include "formats/formats.h"
#include "formats/grow.h"
#include "formats/guard.h"
#include "formats/ico/decode.h"
#include "formats/ico/layout.h"

namespace formats {

namespace {

Result at(Result r, i32 frame, u32 image) {
    r.frame = frame;
    r.image = static_cast<i32>(image);
    return r;
}

// Why an image is no candidate (OK when it is one).
Result passed_over(const ImageDescription& e, i32 frame, const Choice& choice, const Limits& limits) {
    // The order of the tests decides which reason is kept. An unreadable header leaves width and
    // rows at 0, so testing the size first would report BAD_SIZE in place of the header's own
    // reason.
    if (!e.header.ok()) return at(e.header, frame, e.index);
    if (e.width <= 0 || e.rows <= 0) return at(fail(Reason::BAD_SIZE), frame, e.index);
    // Only bitmaps are held to the list of pixel encodings here; a PNG passes whatever depth its
    // header gives.
    if (!e.png && !ico::has_pixel_encoding(e.bitsPerPixel)) return at(fail(Reason::UNSUPPORTED_BIT_DEPTH), frame, e.index);
    if (!fits(e.width, e.rows, limits)) return at(fail(Reason::TOO_LARGE), frame, e.index);
    const u32 BI_RGB = 0, BI_BITFIELDS = 3;
    if (choice.refuseCompressed && !e.png && e.compression != BI_RGB && e.compression != BI_BITFIELDS)
        return at(fail(Reason::UNKNOWN_COMPRESSION), frame, e.index);
    return Result();
}

// The candidates among images[0..count), best first: a stable merge sort,
// so that the n-th is what best_image would choose once the n - 1 before
// it had been ruled out, at n log n for any directory.
void order_candidates(const ImageDescription* images, u32 count, i32 frame, const Choice& choice,
                      const Limits& limits, gen::array<u32>* out, Result* firstPassedOver) {
    // Candidates go in by directory position, and of the images refused only the first one's
    // reason is kept, for no_candidate to report.
    make_room(out, count);
    for (u32 i = 0; i < count; ++i) {
        const Result why = passed_over(images[i], frame, choice, limits);
        if (why.ok())
            out->add(i);
        else if (firstPassedOver->ok())
            *firstPassedOver = why;
    }
    const u32 n = out->count;
    if (n < 2) return;
    gen::array<u32> spare(0, 0);
    make_room(&spare, n);
    // The merge writes by index, so spare must hold n elements before the loop. The data pointers
    // are taken only once both arrays have their final length, as growing an array may move its
    // data.
    for (u32 i = 0; i < n; ++i) spare.add(0);
    u32* from = out->data;
    u32* to = spare.data;
    // Sorted runs of `width` places are merged in pairs, then the width doubles. For n = 5 the
    // widths are 1, 2 and 4; in the first pass the last run starts at 4 with mid and hi both cut
    // to 5, so it is copied across alone.
    for (u32 width = 1; width < n; width *= 2) {
        for (u32 lo = 0; lo < n; lo += 2 * width) {
            const u32 mid = lo + width < n ? lo + width : n;
            const u32 hi = lo + 2 * width < n ? lo + 2 * width : n;
            u32 a = lo, b = mid, k = lo;
            // The right run gives its element only when that is strictly better. A tie takes the
            // left one, which stands earlier in the directory, and this keeps the sort stable.
            while (a < mid && b < hi)
                to[k++] = better_for(images[from[b]], images[from[a]], choice.size) ? from[b++] : from[a++];
            while (a < mid) to[k++] = from[a++];
            while (b < hi) to[k++] = from[b++];
        }
        // After the swap `from` holds the newest order and `to` is free to be overwritten by the
        // next pass.
        u32* t = from;
        from = to;
        to = t;
    }
    // An odd number of passes ends in spare: n = 2 takes one pass and is copied back, n = 4 takes
    // two and already lies in out.
    if (from != out->data)
        for (u32 i = 0; i < n; ++i) out->data[i] = from[i];
}

// Entry offsets count from the start of an icon, so the base is 0 for an icon file and the frame's
// stream position for an animation. The frame is not range-checked here; best_of does that through
// frame_exists first.
Result decode_one(Source* stream, const Description& d, i32 frame, const ImageDescription& e, ImageSink* sink,
                  PixelBudget* budget) {
    if (frame < 0) return ico::decode_entry(stream, 0, e.index, sink, budget);
    if (d.hasHeader && !d.header.iconFrames) return fail(Reason::FRAMES_NOT_ICONS);
    return ico::decode_entry(stream, static_cast<i64>(d.frames.data[frame].offset), e.index, sink, budget);
}

// Why a frame (or the file) has no image to try.
Result no_candidate(const Description& d, i32 frame, const Result& firstPassedOver) {
    // The most specific reason wins: an image that was refused, then the frame's own unreadable
    // icon, and NO_IMAGES only when neither explains it.
    if (!firstPassedOver.ok()) return firstPassedOver;
    if (frame >= 0 && static_cast<u32>(frame) < d.frames.count && !d.frames.data[frame].icon.ok()) {
        Result r = d.frames.data[frame].icon;
        r.frame = frame;
        return r;
    }
    Result r = fail(Reason::NO_IMAGES);
    r.frame = frame;
    return r;
}

// A frame number suits only an animated cursor and a negative one only an icon or cursor, so an
// UNKNOWN format has no frame at all. best_of relies on this before it indexes d.frames.
bool frame_exists(const Description& d, i32 frame) {
    if (d.format == Format::ANIMATED_CURSOR) return frame >= 0 && static_cast<u32>(frame) < d.frames.count;
    return frame < 0 && (d.format == Format::ICON || d.format == Format::CURSOR);
}

// decode_best; the sink hears next_choice(tag) before each try, or
// next_choice(place) when tag is negative.
Best best_of(Source* stream, const Description& d, i32 frame, const Choice& choice, ImageSink* sink, Budget* budget,
             i64 tag) {
    Best best;
    if (!frame_exists(d, frame)) {
        best.result = fail(Reason::NO_SUCH_FRAME);
        best.result.frame = frame;
        return best;
    }
    u32 count = 0;
    const ImageDescription* images = images_of(d, frame, &count);
    // Places in `images` count from the frame's first image. Adding this base gives the place in
    // d.frameImages: firstImage 5 and place 2 make entry 7.
    const u32 first = frame < 0 ? 0 : d.frames.data[frame].firstImage;
    gen::array<u32> order(0, 0);
    Result passedOver;
    // Ordering allocates, so it runs guarded. Candidates are judged by the budget's own limits,
    // the ones its decoding is held to.
    best.result = guarded([&] {
        order_candidates(images, count, frame, choice, budget->limits(), &order, &passedOver);
        return Result();
    });
    if (!best.result.ok()) return best;
    if (order.count == 0) {
        best.result = no_candidate(d, frame, passedOver);
        return best;
    }
    Result firstFailure;
    for (u32 k = 0; k < order.count; ++k) {
        const u32 place = order.data[k];
        const ImageDescription& e = images[place];
        sink->next_choice(tag >= 0 ? static_cast<u32>(tag) : place);
        // Each try is guarded by itself, so that an exception becomes this image's result and
        // passes through the same handling as an ordinary failure.
        Result r = guarded([&] { return decode_one(stream, d, frame, e, sink, budget); });
        if (r.ok()) {
            best.image = e.index;
            best.entry = first + place;
            best.result = Result();
            return best;
        }
        r = at(r, frame, e.index);
        // The failure reported is that of the best candidate, not of the last fallback tried.
        if (firstFailure.ok()) firstFailure = r;
        if (ends_call(r.reason)) break;
    }
    best.result = firstFailure;
    return best;
}

}  // namespace

// One pass with the same tests and comparison as order_candidates, so the answer equals the first
// place of its order without allocating. `chosen == count` means none found yet, and a tie keeps
// the earlier image.
u32 choose(const Description& d, i32 frame, const Choice& choice, const Limits& limits) {
    u32 count = 0;
    const ImageDescription* images = images_of(d, frame, &count);
    u32 chosen = count;
    for (u32 i = 0; i < count; ++i) {
        if (!passed_over(images[i], frame, choice, limits).ok()) continue;
        if (chosen == count || better_for(images[i], images[chosen], choice.size)) chosen = i;
    }
    return chosen;
}

Best decode_best(Source* stream, const Description& d, i32 frame, const Choice& choice, ImageSink* sink,
                 Budget* budget) {
    return best_of(stream, d, frame, choice, sink, budget, -1);
}

Result decode_best_frames(Source* stream, const Description& d, const Choice& choice, const bool* wanted,
                          ImageSink* sink, Budget* budget, Best* out) {
    const u32 frames = d.frames.count;
    // Every element of out is set before the first return, so the caller can read them all even
    // when the format is wrong or memory runs out.
    for (u32 f = 0; f < frames; ++f) {
        out[f] = Best();
        out[f].result = fail(Reason::NOT_REACHED);
        out[f].result.frame = static_cast<i32>(f);
    }
    if (d.format != Format::ANIMATED_CURSOR) return fail(Reason::NOT_ANIMATED_CURSOR);
    // Without a list, the frames a step shows.
    gen::array<u8> shown(0, 0);
    if (wanted == nullptr) {
        const Result made = guarded([&] {
            make_room(&shown, frames);
            for (u32 f = 0; f < frames; ++f) shown.add(0);
            // Marking frames, not walking steps, decodes a repeated frame once: steps 0, 2, 0 over
            // three frames decode 0 and 2 and leave 1 NOT_REACHED.
            for (u32 s = 0; s < d.steps.count; ++s)
                if (d.steps.data[s].frame < frames) shown.data[d.steps.data[s].frame] = 1;
            return Result();
        });
        if (!made.ok()) return made;
    }
    Result first;
    for (u32 f = 0; f < frames; ++f) {
        if (wanted != nullptr ? !wanted[f] : shown.data[f] == 0) continue;  // not asked for: left NOT_REACHED
        out[f] = best_of(stream, d, static_cast<i32>(f), choice, sink, budget, f);
        if (out[f].result.ok()) continue;
        if (first.ok()) first = out[f].result;
        if (ends_call(out[f].result.reason)) break;
    }
    return first;
}

Result decode_chosen(Source* stream, ImageChoice* choices, u32 count, ImageSink* sink, OnFailure onFailure,
                     Budget* budget) {
    // The inner call marks every choice NOT_REACHED before decoding and stores a result only after
    // each one, so an exception leaves the choice in progress as the first still marked.
    const Result r = guarded([&] { return decode_chosen_within(stream, choices, count, sink, onFailure, budget); });
    // Thrown out of the choice being decoded: the first not reached.
    if (r.reason == Reason::NO_MEMORY || r.reason == Reason::BAD_INDEX)
        for (u32 i = 0; i < count; ++i)
            if (choices[i].result.reason == Reason::NOT_REACHED) {
                choices[i].result = r;
                break;
            }
    return r;
}

}  // namespace formats
