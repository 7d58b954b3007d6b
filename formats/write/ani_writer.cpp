/*
 * Turns an animation in memory into the bytes of a RIFF "ACON" file. Checking and writing both
 * start from one layout decision, which settles whether a sequence and rates are stored or the
 * frames are repeated step by step. The layout reads the times through the sequence's frame
 * numbers, so it may be computed only after those numbers have been checked. RIFF sizes precede
 * their contents and the output can only append, so the sizes are added up before the first byte
 * goes out. A refused animation leaves the output untouched, while a failure during writing leaves
 * a partial file.
 */
#include "formats/write/ani_writer.h"

namespace formats {
namespace write {
namespace {

const u32 ANIH_BYTES = 36;
const u32 AF_ICON = 1, AF_SEQUENCE = 2;

u32 steps_of(const Animation& a) { return a.sequence != nullptr ? a.stepCount : a.frameCount; }
u32 frame_of_step(const Animation& a, u32 step) { return a.sequence != nullptr ? a.sequence[step] : step; }

bool times_differ(const Animation& a) {
    for (u32 s = 1; s < steps_of(a); ++s)
        if (a.jiffies[s] != a.jiffies[0]) return true;
    return false;
}

// A sequence that merely lists 0, 1, 2... over all the frames counts as none, so no "seq " chunk
// is spent on it.
bool frames_in_order(const Animation& a) {
    if (a.sequence == nullptr) return true;
    if (a.stepCount != a.frameCount) return false;
    for (u32 s = 0; s < a.stepCount; ++s)
        if (a.sequence[s] != s) return false;
    return true;
}

// Whether both readings of "rate" give each step its own time: the value
// at a step's index and the value at its frame's index are the same.
bool rates_agree(const Animation& a) {
    // With no more frames than steps, a checked frame number is also a valid index into jiffies,
    // which holds one value per step.
    if (a.sequence == nullptr || a.frameCount > a.stepCount) return false;
    for (u32 s = 0; s < a.stepCount; ++s)
        if (a.jiffies[a.sequence[s]] != a.jiffies[s]) return false;
    return true;
}

// What goes into the file: which frame each stored frame is, and whether
// a sequence and rates are written.
struct Layout {
    bool expand = false;  // frames stored once per step, in step order
    bool sequence = false;
    bool rates = false;
    u32 storedFrames = 0;
    u32 stored(const Animation& a, u32 i) const { return expand ? frame_of_step(a, i) : i; }
};

Layout layout_of(const Animation& a) {
    Layout l;
    const bool inOrder = frames_in_order(a);
    l.rates = times_differ(a);
    // For sequence 0, 1, 0 over two frames, times 5, 10, 5 agree and both chunks are written.
    // Times 5, 10, 7 do not, as step 2 shows frame 0, whose index holds 5; frames 0, 1, 0 are then
    // stored as three.
    l.expand = l.rates && !inOrder && !rates_agree(a);
    l.sequence = !inOrder && !l.expand;
    l.storedFrames = l.expand ? a.stepCount : a.frameCount;
    return l;
}

u64 padded(u64 size) { return size + (size & 1); }
// The 64-bit sum keeps the terminator from wrapping a huge size to 0.
u64 text_chunk(u32 size) { return size == 0 ? 0 : 8 + padded(u64(size) + 1); }

void text(FieldWriter* w, const char (&id)[5], const u8* data, u32 size) {
    if (size == 0) return;
    w->id(id);
    w->u32_(size + 1);
    w->bytes(data, size);
    // The terminator, counted in the chunk's size, then the pad byte, which is not: 4 characters
    // give a size of 5 and two zeros, 14 bytes with the header, as text_chunk says.
    w->zeros(1 + ((size + 1) & 1));
}

}  // namespace

u32 jiffies_of_ms(u32 ms) {
    // Adding 500 rounds to the nearest: 25 ms gives 2000 / 1000 = 2 jiffies.
    const u64 j = (u64(ms) * 60 + 500) / 1000;
    return j == 0 ? 1 : j > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(j);
}

Status check_animation(const Animation& a) {
    if (a.frameCount == 0 || steps_of(a) == 0 || a.frames == nullptr || a.jiffies == nullptr) return Status::NO_IMAGES;
    if (a.frameCount > MAX_FRAMES || steps_of(a) > MAX_FRAMES) return Status::TOO_MANY_IMAGES;
    for (u32 s = 0; s < steps_of(a); ++s) {
        if (frame_of_step(a, s) >= a.frameCount) return Status::SEQUENCE_OUTSIDE;
        if (a.jiffies[s] == 0) return Status::ZERO_DELAY;
    }
    for (u32 f = 0; f < a.frameCount; ++f) {
        const Status s = check_icon(a.frameType, a.frames[f].images, a.frames[f].count);
        if (s != Status::OK) return s;
    }
    // Safe to index by the sequence only now that the loop above has bounded it.
    const Layout l = layout_of(a);
    u64 size = 4 + 8 + ANIH_BYTES + 8 + 4;  // "ACON", anih, LIST "fram"
    if (a.titleSize != 0 || a.authorSize != 0) size += 12 + text_chunk(a.titleSize) + text_chunk(a.authorSize);
    if (l.rates) size += 8 + 4 * u64(steps_of(a));
    if (l.sequence) size += 8 + 4 * u64(a.stepCount);
    for (u32 i = 0; i < l.storedFrames; ++i) {
        const Frame& f = a.frames[l.stored(a, i)];
        size += 8 + padded(icon_size(f.images, f.count));
    }
    // The sum leaves out the 8 bytes of the RIFF header itself, as the size field does.
    if (size > 0xFFFFFFFFu) return Status::TOO_LARGE;
    return Status::OK;
}

Status write_animation(const Animation& a, Output* out) {
    const Status checked = check_animation(a);
    if (checked != Status::OK) return checked;
    const Layout l = layout_of(a);
    const u32 steps = steps_of(a);

    u64 info = 0;
    if (a.titleSize != 0 || a.authorSize != 0) info = 12 + text_chunk(a.titleSize) + text_chunk(a.authorSize);
    // Starts with the "fram" type; the list's own 8-byte header is added in riff.
    u64 frames = 4;
    for (u32 i = 0; i < l.storedFrames; ++i) {
        const Frame& f = a.frames[l.stored(a, i)];
        frames += 8 + padded(icon_size(f.images, f.count));
    }
    const u64 riff = 4 + info + 8 + ANIH_BYTES + (l.rates ? 8 + 4 * u64(steps) : 0) +
                     (l.sequence ? 8 + 4 * u64(steps) : 0) + 8 + frames;

    FieldWriter w(out);
    w.id("RIFF");
    w.u32_(u32(riff));
    w.id("ACON");
    w.id("anih");
    w.u32_(ANIH_BYTES);
    // The header's first field repeats its size.
    w.u32_(ANIH_BYTES);
    w.u32_(l.storedFrames);
    w.u32_(l.expand ? l.storedFrames : steps);
    w.zeros(16);  // width, height, bit count, planes: the frames' own icons say
    // The default rate, which alone carries the time when all steps share it and no "rate" chunk
    // follows.
    w.u32_(a.jiffies[0]);
    w.u32_(AF_ICON | (l.sequence ? AF_SEQUENCE : 0));
    // After the header: some readers (GdkPixbuf's among them) refuse a file
    // whose first chunk is not "anih".
    if (info != 0) {
        w.id("LIST");
        w.u32_(u32(info - 8));
        w.id("INFO");
        text(&w, "INAM", a.title, a.titleSize);
        text(&w, "IART", a.author, a.authorSize);
    }
    if (l.rates) {
        w.id("rate");
        w.u32_(4 * steps);
        for (u32 s = 0; s < steps; ++s) w.u32_(a.jiffies[s]);
    }
    if (l.sequence) {
        w.id("seq ");
        w.u32_(4 * steps);
        for (u32 s = 0; s < steps; ++s) w.u32_(a.sequence[s]);
    }
    w.id("LIST");
    w.u32_(u32(frames));
    w.id("fram");
    for (u32 i = 0; i < l.storedFrames && w.ok(); ++i) {
        const Frame& f = a.frames[l.stored(a, i)];
        const u64 size = icon_size(f.images, f.count);
        w.id("icon");
        w.u32_(u32(size));
        // The icon goes straight to out, past w, so its failure shows only in this status.
        const Status s = write_icon(a.frameType, f.images, f.count, out);
        if (s != Status::OK) return s;
        w.zeros(u32(size & 1));
    }
    return w.ok() ? Status::OK : Status::OUTPUT_FAILED;
}

}  // namespace write
}  // namespace formats
