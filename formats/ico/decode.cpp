// Decoding of icon and cursor files: the directory, the images to decode,
// and each one from its own bytes.
//
// Every size that comes from a header is checked once, where it enters
// (plan_image, decode_png), with the arithmetic done in 64 bits; everything
// after that works on sizes known to fit, and on bytes clamped to what the
// stream holds.
//
// An image is a bitmap (header, colour table, colour bitmap, mask) or a
// complete PNG stream; both end in the same 32-bit pixels through the same
// sink.
#include "formats/ico/decode.h"
#include "formats/quirks.h"

#include "formats/decode.h"
#include "formats/ico/bitmap.h"
#include "formats/ico/image_bytes.h"
#include "formats/ico/image_header.h"
#include "formats/ico/layout.h"
#include "formats/ico/png_image.h"
#include "gen/array.h"
#include "platform/platform.h"
#include "formats/source.h"

using formats::fail;
using formats::Reason;
using formats::Result;
using ico::ICONDIR;
using ico::ICONDIRENTRY;

namespace ico {

namespace {

// The directory entries in file order. Most icons hold a handful of images
// and most loads want one, so a small directory lives on the stack; only a
// larger one costs a heap block, of the room asked for.
class Directory {
public:
    explicit Directory(u32 room) : heap_(0, 32), inHeap_(false), count_(0) {
        if (room > LOCAL) to_heap(room);
    }

    // Grows as the entries arrive, even past the room asked for.
    void add(const ICONDIRENTRY& entry) {
        if (!inHeap_ && count_ == LOCAL) to_heap(2 * LOCAL);
        if (inHeap_)
            heap_.add(entry);
        else
            local_[count_] = entry;
        ++count_;
    }

    const ICONDIRENTRY& at(u32 i) const { return inHeap_ ? heap_.data[i] : local_[i]; }
    u32 count() const { return count_; }

private:
    static const u32 LOCAL = 16;

    void to_heap(u32 room) {
        heap_.set_size(room);
        for (u32 i = 0; i < count_; ++i) heap_.add(local_[i]);
        inHeap_ = true;
    }

    ICONDIRENTRY local_[LOCAL];
    gen::array<ICONDIRENTRY> heap_;
    bool inHeap_;
    u32 count_;
};

// How near an image is to the size asked for: |width + rows - 2 x size|,
// whichever header the image has. Among equal distances an image of exactly
// size x size wins, then the one of more bits per pixel, then the earliest:
// the earliest alone once chose a 16-colour alternative over the true-colour
// picture beside it, and a 64 x 32 strip over a 48 x 48 icon.
struct Nearness {
    int distance = 0x7FFFFFFF;
    bool exact = false;
    u32 bits = 0;

    // Strictly better: on a full tie the earlier image stays.
    bool beats(const Nearness& o) const {
        if (distance != o.distance) return distance < o.distance;
        if (exact != o.exact) return exact;
        return bits > o.bits;
    }
};

Nearness nearness(const ImageHeader& h, u32 preferredSize) {
    Nearness n;
    i64 d = static_cast<i64>(h.width()) + h.rows() - 2 * static_cast<i64>(preferredSize);
    if (d < 0) d = -d;
    n.distance = d > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(d);
    n.exact = static_cast<i64>(h.width()) == preferredSize && static_cast<i64>(h.rows()) == preferredSize;
    n.bits = h.bitsPerPixel();
    return n;
}

Result at_image(Result r, u32 index) {
    r.image = static_cast<i32>(index);
    return r;
}

// Reads the image header of an entry, at the icon start plus its offset.
Reason read_entry_header(formats::Source* stream, i64 at, ImageHeader* header) {
    if (!stream->seek(at)) return Reason::OFFSET_PAST_END;
    if (!read_image_header(stream, header)) return Reason::TRUNCATED_IMAGE_HEADER;
    return Reason::OK;
}

Result decode_image(formats::Source* stream, i64 at, const ICONDIRENTRY& entry, formats::ImageSink* sink,
                    PixelBudget* budget) {
    ImageHeader header;
    Reason read = read_entry_header(stream, at, &header);
    if (read != Reason::OK) return fail(read);
    if (header.isPng) return decode_png(stream, at, header, entry.dwBytesInRes, sink, budget);

    Reason why;
    const ImagePlan plan = plan_image(header.bitmap, &why);
    if (why != Reason::OK) return fail(why);
    // The parts follow the whole header, whose bytes past the first 40 are
    // not read: shared by every entry, they would be read once per entry.
    const i64 after = at + static_cast<i64>(sizeof header.bitmap);
    if (stream->available(after) < plan.extraHeaderBytes()) return fail(Reason::TRUNCATED_DATA);
    ImageBytes bytes;
    why = bytes.take(stream, after + static_cast<i64>(plan.extraHeaderBytes()), plan.end());
    if (why != Reason::OK) return fail(why);
    return formats::result_of(decode_bitmap(header.bitmap, plan, bytes, sink, budget));
}

}  // namespace

Result decode_icon(formats::Source* stream, i64 start, formats::ImageSink* sink, u32 preferredSize, PixelBudget* budget) {
    ICONDIR dir;
    if (stream->read(&dir, sizeof dir, 1) != 1) return fail(Reason::TRUNCATED_HEADER);
    if (dir.idReserved != 0 || !ico::is_icon_or_cursor(dir)) return fail(Reason::NOT_ICON_OR_CURSOR);
    return decode_after_header(stream, start, dir.idCount, sink, preferredSize, budget);
}

Result decode_after_header(formats::Source* stream, i64 start, u16 idCount, formats::ImageSink* sink,
                           u32 preferredSize, PixelBudget* budget) {
    // Room for every entry the stream can still hold, at once: growing by
    // the array's step would copy a directory of 65535 entries 2000 times.
    const u64 fit = stream->available(start + static_cast<i64>(sizeof(ICONDIR))) / sizeof(ICONDIRENTRY);
    const u32 room = static_cast<u32>(idCount < fit ? idCount : fit);
    // The frames of an animated cursor may each claim 65535 entries over the
    // data that follow them: every directory read is charged.
    if (!budget->take(static_cast<u64>(room) * sizeof(ICONDIRENTRY))) return fail(Reason::OVER_BUDGET);
    Directory entries(room);
    // From memory the whole directory is copied at once; otherwise, or when
    // the stream holds fewer entries than the header claims, one by one, so
    // that a short directory fails at the first entry it lacks.
    const u8* whole = stream->view(static_cast<u32>(idCount) * sizeof(ICONDIRENTRY));
    for (u32 i = 0; whole != nullptr && i < idCount; ++i) {
        ICONDIRENTRY entry;
        plat::memcpy(&entry, whole + i * sizeof entry, sizeof entry);
        entries.add(entry);
    }
    for (u32 i = whole != nullptr ? idCount : 0; i < idCount; ++i) {
        ICONDIRENTRY entry;
        if (stream->read(&entry, sizeof entry, 1) != 1) return at_image(fail(Reason::TRUNCATED_DIRECTORY), i);
        entries.add(entry);
    }

    u32 first = 0;
    if (preferredSize != formats::ALL_IMAGES && entries.count() >= 2) {
        // Every entry is looked at, and any that cannot be fails the load.
        Nearness best;
        for (u32 i = 0; i < entries.count(); ++i) {
            ImageHeader header;
            Reason read = read_entry_header(stream, start + entries.at(i).dwImageOffset, &header);
            if (read != Reason::OK) return at_image(fail(read), i);
            const Nearness n = nearness(header, preferredSize);
            if (n.beats(best)) {
                best = n;
                first = i;
            }
        }
    }

    for (u32 i = first; i < entries.count(); ++i) {
        const ICONDIRENTRY& entry = entries.at(i);
        Result r = decode_image(stream, start + entry.dwImageOffset, entry, sink, budget);
        if (!r.ok()) return at_image(r, i);
        if (preferredSize != formats::ALL_IMAGES) break;  // the one image wanted
        if (quirks::EMBEDDED_ICON_FIRST_IMAGE_ONLY && i == 0 && start != 0) break;
    }
    return Result();
}

Result decode_entry(formats::Source* stream, i64 start, u32 index, formats::ImageSink* sink, PixelBudget* budget) {
    if (!stream->seek(start)) return fail(Reason::TRUNCATED_HEADER);
    ICONDIR dir;
    if (!stream->read_one(&dir, sizeof dir)) return fail(Reason::TRUNCATED_HEADER);
    if (dir.idReserved != 0 || !ico::is_icon_or_cursor(dir)) return fail(Reason::NOT_ICON_OR_CURSOR);
    if (index >= dir.idCount) return at_image(fail(Reason::NO_SUCH_IMAGE), index);
    // The header and the one entry read, every time: a caller may choose
    // one image many times over.
    if (!budget->take(sizeof dir + sizeof(ICONDIRENTRY))) return at_image(fail(Reason::OVER_BUDGET), index);
    ICONDIRENTRY entry;
    if (!stream->seek(start + sizeof dir + static_cast<i64>(index) * sizeof entry) || !stream->read_one(&entry, sizeof entry))
        return at_image(fail(Reason::TRUNCATED_DIRECTORY), index);
    return at_image(decode_image(stream, start + entry.dwImageOffset, entry, sink, budget), index);
}

}  // namespace ico
