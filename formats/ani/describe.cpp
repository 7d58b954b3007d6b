// Describing an animated cursor: the chunk walk the loader takes, reading
// every frame's icon header and first image header instead of decoding it.
#include "formats/ani/describe.h"
#include "formats/quirks.h"

#include "formats/ani/first_frame.h"
#include "formats/ani/timing_values.h"
#include "formats/ani/walk.h"
#include "formats/grow.h"
#include "formats/ico/describe.h"
#include "formats/ico/image_header.h"
#include "formats/sink.h"
#include "formats/source.h"

using formats::Description;
using formats::fail;
using formats::FrameDescription;
using formats::Reason;
using formats::Result;
using ico::ICONDIR;
using ico::ICONDIRENTRY;

namespace ani {

namespace {

const u32 ID_INAM = 0x4D414E49;  // "INAM"
const u32 ID_IART = 0x54524149;  // "IART"

Result at_frame(Reason reason, u32 frame) {
    Result r = fail(reason);
    r.frame = static_cast<i32>(frame);
    return r;
}

class Describer : public ChunkReader {
public:
    Describer(formats::Outline* out, Description* full)
        : summaryOnly_(full == nullptr), out_(out), full_(full) {}

    Step header(const AniHeader& h) override {
        out_->hasHeader = true;
        formats::AnimationHeader& a = out_->header;
        a.frames = h.frameCount;
        a.steps = h.stepCount;
        a.width = h.width;
        a.height = h.height;
        a.bitCount = h.bitCount;
        a.planes = h.planes;
        a.defaultRate = h.defaultRate;
        a.iconFrames = (h.flags & ani::FLAG_ICON_FRAMES) != 0;
        if (!summaryOnly_) return GO_ON;
        formats::Summary& s = out_->summary;
        s.imageCount = h.frameCount;
        if (h.width != 0) s.width = static_cast<i32>(h.width);
        if (h.height != 0) s.height = static_cast<i32>(h.height);
        if (h.bitCount != 0) s.bitsPerPixel = h.bitCount;
        return GO_ON;
    }

    bool values(formats::Source* stream, u32 id, u32 size) override {
        if (summaryOnly_) {
            if (id == ID_SEQ) out_->summary.imageCount = size / 4;
            return stream->skip(size);
        }
        values_.read(stream, id, size);
        // Every step is a page of a load: a longer sequence is refused there.
        if (values_.step_count() > limits::MAX_LOAD_PAGES) tooMany = true;
        return true;
    }

    u32 slots(u32 frameCount) override {
        if (summaryOnly_) return frameCount != 0 ? 1 : 0;
        return frameCount;
    }

    // Frame slots count against the same limit as a load's: a frame list
    // declared short is read slot by slot past its end, and the walk then
    // goes back to that end, so lists repeated would cost the square of the
    // file. (The summary reads one slot of a list, which costs its bytes.)
    Slot before_slot(u32) override {
        if (summaryOnly_ || slots_.take_slot()) return Slot::READ;
        failed = fail(Reason::TOO_MANY_PAGES);
        return Slot::STOP;
    }

    Step icon(formats::Source* stream, i64 at, u32 size) override {
        if (full_ != nullptr && full_->frames.count == formats::MAX_DESCRIBED_FRAMES) {
            tooMany = true;
            return STOP;
        }
        FrameDescription frame;
        frame.frame = full_ != nullptr ? full_->frames.count : 0;
        frame.offset = static_cast<u64>(at);
        frame.bytes = size;
        frame.icon = read_icon(stream, at, &frame);
        if (!summaryOnly_) {
            if (quirks::EMPTY_FRAME_IS_NO_FRAME && frame.icon.ok() && frame.count == 0) return GO_ON;
            formats::push(&full_->frames, frame);
            return GO_ON;
        }
        if (frame.icon.ok()) frame.icon = first_frame(stream, at, frame.type);
        if (!frame.icon.ok()) {
            failed = frame.icon;
            return STOP;
        }
        return GO_ON;
    }

    void info(formats::Source* stream, i64 end) override {
        if (summaryOnly_) return;
        for (;;) {
            i64 here = stream->tell();
            u32 head[2];
            if (here < 0 || here + 8 > end || stream->read(head, sizeof head, 1) != 1) return;
            const i64 next = here + 8 + head[1];
            if (head[0] == ID_INAM || head[0] == ID_IART)
                read_text(stream, head[0] == ID_INAM ? &full_->title : &full_->author, head[1]);
            // Texts are padded to even lengths; a file that does not pad goes on at once.
            i64 after = next;
            if ((head[1] & 1u) != 0 && stream->seek(next)) {
                u8 pad = 1;
                if (stream->read(&pad, 1, 1) == 1 && pad == 0) after = next + 1;
            }
            if (!stream->seek(after)) return;
        }
    }

    bool summaryOnly_;
    formats::Outline* out_;
    Description* full_;  // null for the summary alone
    TimingValues values_;
    PixelBudget slots_;  // only its slot count is used
    bool tooMany = false;
    Result failed;

private:
    // The frame's icon header and first directory entry, and when describing
    // every image the header of the image that entry points at.
    Result read_icon(formats::Source* stream, i64 at, FrameDescription* frame) {
        ICONDIR dir;
        if (stream->read(&dir, sizeof dir, 1) != 1) return at_frame(Reason::TRUNCATED_HEADER, frame->frame);
        if (dir.idReserved != 0 || !ico::is_icon_or_cursor(dir))
            return at_frame(Reason::NOT_ICON_OR_CURSOR, frame->frame);
        frame->type = dir.idType;
        frame->count = dir.idCount;
        if (!summaryOnly_ && dir.idCount == 0) return Result();
        if (stream->read(&entry_, sizeof entry_, 1) != 1) return at_frame(Reason::TRUNCATED_DIRECTORY, frame->frame);
        if (summaryOnly_) return Result();
        return read_images(stream, at, dir, frame);
    }

    // Every entry of the frame's directory into the description's list of
    // frame images, as far as the directory is whole. The list is capped
    // for the whole file: directories of frames may overlap the data after
    // them, and each claims up to 65535 entries.
    Result read_images(formats::Source* stream, i64 at, const ICONDIR& dir, FrameDescription* frame) {
        gen::array<formats::ImageDescription>& list = full_->frameImages;
        frame->firstImage = list.count;
        const u64 whole = stream->available(at + sizeof dir) / sizeof(ICONDIRENTRY);
        const u32 entries = static_cast<u32>(dir.idCount < whole ? dir.idCount : whole);
        if (entries > formats::MAX_DESCRIBED_IMAGES - list.count) {
            tooMany = true;
            return Result();
        }
        formats::make_room(&list, entries);
        for (u32 i = 0; i < entries; ++i) {
            ICONDIRENTRY entry = entry_;
            if (i != 0 && (!stream->seek(at + sizeof dir + static_cast<i64>(i) * sizeof entry) ||
                           !stream->read_one(&entry, sizeof entry)))
                break;
            formats::ImageDescription image;
            ico::describe_entry(stream, at, entry, dir.idType, i, &image);
            ico::describe_png_palette(stream, at, &image);
            image.frame = static_cast<i32>(frame->frame);
            image.header.frame = image.frame;
            list.add(image);
            ++frame->imageCount;
        }
        frame->image = list.data[frame->firstImage];
        return Result();
    }

    // The summary of the first slot, as the file information gives it.
    Result first_frame(formats::Source* stream, i64 at, u16 type) {
        formats::Summary& s = out_->summary;
        FrameSummary known = {s.width, s.height, s.bitsPerPixel};
        Reason reason = summarise_first_frame(stream, at, type, entry_, &known);
        if (reason != Reason::OK) return at_frame(reason, 0);
        s.width = known.width;
        s.height = known.height;
        s.bitsPerPixel = known.bitsPerPixel;
        return Result();
    }

    void read_text(formats::Source* stream, gen::string* text, u32 size) {
        char buffer[formats::MAX_DESCRIBED_TEXT];
        u32 n = size < sizeof buffer ? size : static_cast<u32>(sizeof buffer);
        if (n != 0 && stream->read(buffer, n, 1) != 1) return;
        u32 length = 0;
        while (length < n && buffer[length] != 0) ++length;
        text->assign(buffer, length);
    }

    ICONDIRENTRY entry_ = {};
};

void make_steps(const Describer& reader, Description* out) {
    const formats::Timing timing = reader.values_.timing(out->hasHeader ? out->header.defaultRate : 0);

    const u32 frames = out->frames.count;
    out->sequenced = timing.stepCount != 0;
    if (frames == 0) return;
    const u32 steps = out->sequenced ? timing.stepCount : frames;
    out->steps.set_size(steps);
    for (u32 s = 0; s < steps; ++s) {
        formats::StepDescription step;
        step.frame = out->sequenced ? formats::step_frame(timing, s, frames) : s;
        step.delayMs = formats::frame_delay_ms(timing, step.frame);
        out->steps.add(step);
    }
}

}  // namespace

Result describe_animation(formats::Source* stream, formats::Outline* out, Description* full) {
    out->format = formats::Format::ANIMATED_CURSOR;
    Describer reader(out, full);
    const WalkEnd walked = walk_chunks(stream, &reader);
    if (reader.tooMany) return fail(Reason::TOO_MANY_FRAMES);
    if (!reader.failed.ok()) return reader.failed;
    if (walked == WalkEnd::FRAME_PAST_END) {
        // The one failure of the walk itself: a frame's chunk runs past the
        // end of the data. The loader stops there too.
        if (full == nullptr) return at_frame(Reason::FRAME_PAST_END, 0);
        gen::array<FrameDescription>& frames = full->frames;
        Result past = at_frame(Reason::FRAME_PAST_END, frames.count != 0 ? frames.count - 1 : 0);
        if (frames.count != 0 && frames.data[frames.count - 1].icon.ok()) frames.data[frames.count - 1].icon = past;
    }
    if (full != nullptr) make_steps(reader, full);
    return Result();
}

}  // namespace ani
