// Writing icons, cursors and animated cursors through the encoders of
// formats/write/, refusing what the decoder would refuse to read back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capi/src/context.h"
#include "formats/write/ani_writer.h"
#include "formats/write/icon_writer.h"

using namespace capi;
namespace fw = formats::write;

namespace {

// The file in one growing block of the heap, refused past the limit.
class BufferOutput : public fw::Output {
public:
    explicit BufferOutput(u64 limit) : limit_(limit) {}
    ~BufferOutput() override { std::free(data_); }
    bool put(const void* data, u32 size) override {
        // The limit is tested by subtraction so that no sum can wrap. With a limit of 1000 and 900
        // bytes held, 200 more are refused since 900 > 1000 - 200. The test of size alone goes
        // first, or that difference could itself wrap.
        if (size > limit_ || size_ > limit_ - size) {
            over_ = true;
            return false;
        }
        if (size_ + size > capacity_) {
            // Doubling from 4096 keeps reallocations few: a first piece of 5000 bytes gets a block
            // of 8192, and 4000 more move it to 16384.
            size_t want = capacity_ != 0 ? capacity_ : 4096;
            while (want < size_ + size) want *= 2;
            void* grown = std::realloc(data_, want);
            // A failed realloc leaves the old block valid, so data_ stays for the destructor to
            // free. over_ stays false, which is how write_out tells lack of memory from the limit.
            if (grown == nullptr) return false;
            data_ = static_cast<u8*>(grown);
            capacity_ = want;
        }
        std::memcpy(data_ + size_, data, size);
        size_ += size;
        return true;
    }
    // Hands the block to the caller, who releases it with tamb_free_buffer. Clearing data_ keeps
    // the destructor from freeing it as well; size_ and capacity_ keep their values, so this must
    // be the last call on the object.
    void give(void** out, size_t* size) {
        *out = data_;
        *size = size_;
        data_ = nullptr;
    }
    bool over() const { return over_; }

private:
    u64 limit_;
    u8* data_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
    bool over_ = false;
};

// The images as the encoder takes them: BGRA copies of the caller's RGBA.
struct Converted {
    // The bgra pointers in images lead into these inner vectors, so both must live until the
    // encoder is done. A PNG adds no entry here, so the two vectors' indexes need not match.
    std::vector<std::vector<u8>> pixels;
    std::vector<fw::Image> images;
};

int refuse(tamb_ctx* ctx, fw::Status s) { return answer(ctx, TAMB_ERROR_CANNOT_WRITE, fw::status_text(s)); }

int too_many(tamb_ctx* ctx, const char* what) {
    char words[96];
    std::snprintf(words, sizeof words, "more %s than the %u a file may hold to be read back", what, ctx->limits.pages);
    return answer(ctx, TAMB_ERROR_LIMIT, words);
}

// Appends one fw::Image per input, in order. A PNG is passed by pointer into the caller's memory
// and wins over rgba when both are set; a bitmap is copied. An image with neither, or with an edge
// of 0 or above MAX_EDGE, goes on without its pixels being read, for the encoder to judge.
int convert(tamb_ctx* ctx, const tamb_write_image* in, u32 count, Converted* out) {
    for (u32 i = 0; i < count; ++i) {
        const tamb_write_image& s = in[i];
        fw::Image im;
        im.width = s.width;
        im.height = s.height;
        im.hotspotX = u16(s.hotspot_x > 0xFFFF ? 0xFFFF : s.hotspot_x);
        im.hotspotY = u16(s.hotspot_y > 0xFFFF ? 0xFFFF : s.hotspot_y);
        im.bits = s.bits == 0 ? 32 : s.bits;
        // A hot spot off the image is the encoder's to refuse, also one
        // past 16 bits that would otherwise wrap onto it.
        if (s.hotspot_x >= s.width || s.hotspot_y >= s.height) im.hotspotX = im.hotspotY = 0xFFFF;
        if (s.png != nullptr) {
            if (s.png_size > 0xFFFFFFFFu) return refuse(ctx, fw::Status::TOO_LARGE);
            im.png = true;
            im.pngData = s.png;
            im.pngSize = u32(s.png_size);
        } else if (s.rgba != nullptr && s.width != 0 && s.height != 0 && s.width <= fw::MAX_EDGE &&
                   s.height <= fw::MAX_EDGE) {
            const usize n = usize(s.width) * s.height;
            std::vector<u8> bgra(s.rgba, s.rgba + n * 4);
            // Red and blue trade places while green and alpha stay: 10, 20, 30, 255 becomes 30,
            // 20, 10, 255.
            for (usize p = 0; p < n; ++p) std::swap(bgra[p * 4], bgra[p * 4 + 2]);
            out->pixels.push_back(std::move(bgra));
            // Moving a vector keeps its heap block, so this pointer survives later growth of
            // pixels.
            im.bgra = out->pixels.back().data();
        }
        out->images.push_back(im);
    }
    return TAMB_OK;
}

// Both the limit and a failed allocation arrive as OUTPUT_FAILED, so over() must be asked first.
// The buffer is given away on success alone; otherwise its destructor frees what was written.
int write_out(tamb_ctx* ctx, fw::Status s, BufferOutput* output, void** out, size_t* size) {
    if (s == fw::Status::OUTPUT_FAILED && output->over()) {
        char words[96];
        std::snprintf(words, sizeof words, "the file would be larger than %llu bytes",
                      static_cast<unsigned long long>(ctx->limits.outputBytes));
        return answer(ctx, TAMB_ERROR_LIMIT, words);
    }
    if (s == fw::Status::OUTPUT_FAILED) return answer(ctx, TAMB_ERROR_NO_MEMORY, "memory ran out");
    if (s != fw::Status::OK) return refuse(ctx, s);
    output->give(out, size);
    return answer(ctx, TAMB_OK, "");
}

// Anything but the cursor format becomes an icon, so callers check the format beforehand.
fw::FileType type_of(int format) { return format == TAMB_FORMAT_CURSOR ? fw::FileType::CURSOR : fw::FileType::ICON; }

}  // namespace

extern "C" {

int tamb_write_icon(tamb_ctx* ctx, int format, const tamb_write_image* images, uint32_t count, void** out,
                    size_t* size) {
    return guarded(ctx, [&] {
        // Without a context there is nowhere to keep a reason, so the bare status returns.
        if (ctx == nullptr) return TAMB_ERROR_ARGUMENT;
        if (out == nullptr || size == nullptr || (images == nullptr && count != 0))
            return answer(ctx, TAMB_ERROR_ARGUMENT, "no images or output given");
        *out = nullptr;
        *size = 0;
        if (format != TAMB_FORMAT_ICON && format != TAMB_FORMAT_CURSOR)
            return answer(ctx, TAMB_ERROR_ARGUMENT, "an icon or cursor is written here");
        if (count > ctx->limits.pages) return too_many(ctx, "images");
        Converted c;
        if (const int s = convert(ctx, images, count, &c)) return s;
        BufferOutput output(ctx->limits.outputBytes);
        return write_out(ctx, fw::write_icon(type_of(format), c.images.data(), count, &output), &output, out, size);
    });
}

int tamb_write_animation(tamb_ctx* ctx, const tamb_animation* a, void** out, size_t* size) {
    return guarded(ctx, [&] {
        if (ctx == nullptr) return TAMB_ERROR_ARGUMENT;
        if (a == nullptr || out == nullptr || size == nullptr || (a->frames == nullptr && a->frame_count != 0))
            return answer(ctx, TAMB_ERROR_ARGUMENT, "no animation or output given");
        *out = nullptr;
        *size = 0;
        if (a->frame_format != TAMB_FORMAT_ICON && a->frame_format != TAMB_FORMAT_CURSOR)
            return answer(ctx, TAMB_ERROR_ARGUMENT, "the frames are icons or cursors");
        // Without a sequence each frame is one step, so delays_ms must then hold frame_count
        // entries.
        const u32 steps = a->sequence != nullptr ? a->step_count : a->frame_count;
        if (a->delays_ms == nullptr && steps != 0) return answer(ctx, TAMB_ERROR_ARGUMENT, "no delays given");
        if (a->frame_count > ctx->limits.pages) return too_many(ctx, "frames");
        if (steps > ctx->limits.pages) return too_many(ctx, "steps");
        // 64 bits, since the counts of many frames added up could wrap a u32 and slip under the
        // limit.
        u64 total = 0;
        for (u32 f = 0; f < a->frame_count; ++f) {
            if (a->frames[f].images == nullptr && a->frames[f].count != 0)
                return answer(ctx, TAMB_ERROR_ARGUMENT, "a frame without its images");
            total += a->frames[f].count;
        }
        if (total > ctx->limits.pages) return too_many(ctx, "images");

        // Sized once, before any pointer is taken: frames refers to the image arrays held in these
        // elements. data() is read after convert has finished adding to them.
        std::vector<Converted> converted(a->frame_count);
        std::vector<fw::Frame> frames(a->frame_count);
        for (u32 f = 0; f < a->frame_count; ++f) {
            if (const int s = convert(ctx, a->frames[f].images, a->frames[f].count, &converted[f])) return s;
            frames[f].images = converted[f].images.data();
            frames[f].count = a->frames[f].count;
        }
        std::vector<u32> jiffies(steps);
        // A delay of 0 stays 0 instead of being converted, which leaves it to the encoder to
        // refuse.
        for (u32 i = 0; i < steps; ++i) jiffies[i] = a->delays_ms[i] == 0 ? 0 : fw::jiffies_of_ms(a->delays_ms[i]);

        fw::Animation w;
        w.frameType = type_of(a->frame_format);
        w.frames = frames.data();
        w.frameCount = a->frame_count;
        w.sequence = a->sequence;
        w.stepCount = a->sequence != nullptr ? a->step_count : 0;
        w.jiffies = jiffies.data();
        if (a->title != nullptr) {
            w.title = reinterpret_cast<const u8*>(a->title);
            w.titleSize = u32(std::strlen(a->title));
        }
        if (a->author != nullptr) {
            w.author = reinterpret_cast<const u8*>(a->author);
            w.authorSize = u32(std::strlen(a->author));
        }
        BufferOutput output(ctx->limits.outputBytes);
        return write_out(ctx, fw::write_animation(w, &output), &output, out, size);
    });
}

// Pairs with the realloc in BufferOutput; a null buffer is fine, as it is for free.
void tamb_free_buffer(void* buffer) { std::free(buffer); }

}  // extern "C"
