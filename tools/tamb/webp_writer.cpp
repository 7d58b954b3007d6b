/*
 * Builds an animated, lossless WebP file from a list of BGRA frames. encode_webp first lays every
 * frame on a canvas of the largest width and height, merging repeats, then encodes each canvas
 * with encode_frame and pushes it into a mux, which is assembled last. The output is written only
 * once all of that has succeeded; each failure returns false with the error set.
 */
#include "tools/tamb/webp_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <webp/encode.h>
#include <webp/mux.h>

namespace tamb {
namespace {

// The container stores a frame's duration in 24 bits.
const int32_t kMaxDuration = 0xFFFFFF;

// Lets unique_ptr free the mux on every return, including an interruption halfway through.
struct MuxDeleter {
    void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};

// One canvas-sized frame, losslessly, with the encoder's quickest effort:
// cursor frames are small and mostly flat, and a run over many files
// spends most of its time here otherwise.
bool encode_frame(const std::vector<uint8_t>& canvas, uint32_t width, uint32_t height, WebPMemoryWriter* out,
                  std::string* error) {
    WebPConfig config;
    WebPPicture picture;
    // The init functions fail when the library's ABI does not fit the headers compiled against.
    // Nothing has been allocated yet, so returning here leaks nothing.
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 0) || !WebPPictureInit(&picture)) {
        *error = "the WebP library does not match its headers";
        return false;
    }
    config.exact = 1;  // keep the colour of transparent pixels, as the PNG files do
    // Must be set before the import: without it the pixels would be converted to YUV, which loses
    // colour.
    picture.use_argb = 1;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.writer = WebPMemoryWrite;
    // WebPMemoryWrite finds its buffer through this pointer. The buffer stays the caller's to
    // clear, whether or not the encoding succeeds.
    picture.custom_ptr = out;
    bool ok = WebPPictureImportBGRA(&picture, canvas.data(), static_cast<int>(width * 4)) &&
              WebPEncode(&config, &picture);
    if (!ok) *error = "the WebP encoder failed (error " + std::to_string(picture.error_code) + ")";
    WebPPictureFree(&picture);
    return ok;
}

}  // namespace

bool encode_webp(const std::vector<Frame>& frames, const std::function<bool()>& stop, WebpFile* out,
                 std::string* error) {
    if (frames.empty()) {
        *error = "no frames";
        return false;
    }
    uint32_t width = 0, height = 0;
    for (const Frame& f : frames) {
        width = std::max(width, f.width);
        height = std::max(height, f.height);
    }
    // Only the largest edges count here: a single empty frame among others passes and becomes a
    // transparent canvas.
    if (width == 0 || height == 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        *error = "the frames are too large for a WebP file";
        return false;
    }

    // Each frame replaces the whole canvas; a frame identical to the one
    // before lengthens it instead.
    std::vector<std::vector<uint8_t>> canvases;
    std::vector<int32_t> durations;
    std::vector<uint8_t> canvas(size_t(width) * height * 4);
    for (const Frame& f : frames) {
        // Clearing first keeps the previous frame's pixels from showing around a smaller one. A
        // 16x16 frame on a 32x32 canvas fills the top left corner: its row 1 is read from byte 64
        // and written at byte 128.
        std::fill(canvas.begin(), canvas.end(), 0);
        for (uint32_t y = 0; y < f.height; ++y)
            std::memcpy(&canvas[size_t(y) * width * 4], f.bgra + size_t(y) * f.width * 4, size_t(f.width) * 4);
        // A negative delay becomes 0, and one too long for the container is cut to the longest it
        // can store.
        const int32_t delay = std::clamp(f.delay, 0, kMaxDuration);
        // Two equal canvases of 100 each become one of 200. When the sum would pass the limit, the
        // canvas is stored again instead: after 0xFFFFF0, a delay of 0x20 starts a new entry.
        if (!canvases.empty() && canvases.back() == canvas && durations.back() <= kMaxDuration - delay) {
            durations.back() += delay;
            continue;
        }
        canvases.push_back(canvas);
        durations.push_back(delay);
    }

    std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
    if (!mux) {
        *error = "out of memory";
        return false;
    }
    for (size_t i = 0; i < canvases.size(); ++i) {
        // Asked before each encode, the slow step, so an interruption waits for one frame at most.
        if (stop()) {
            *error = "interrupted";
            return false;
        }
        WebPMemoryWriter encoded;
        WebPMemoryWriterInit(&encoded);
        bool ok = encode_frame(canvases[i], width, height, &encoded, error);
        if (ok) {
            WebPMuxFrameInfo frame;
            std::memset(&frame, 0, sizeof frame);
            frame.bitstream.bytes = encoded.mem;
            frame.bitstream.size = encoded.size;
            frame.id = WEBP_CHUNK_ANMF;
            frame.duration = durations[i];
            frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
            frame.blend_method = WEBP_MUX_NO_BLEND;
            // The 1 makes the mux copy the bitstream, which is why the encoder's buffer can be
            // cleared just below.
            ok = WebPMuxPushFrame(mux.get(), &frame, 1) == WEBP_MUX_OK;
            if (!ok) *error = "the WebP container cannot take the frame";
        }
        // Runs before the check of ok, so that a failed frame's buffer is freed too.
        WebPMemoryWriterClear(&encoded);
        if (!ok) return false;
    }
    WebPMuxAnimParams params;
    params.bgcolor = 0;     // transparent
    params.loop_count = 0;  // forever, as a cursor plays
    WebPData data;
    WebPDataInit(&data);
    if (WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK ||
        WebPMuxSetCanvasSize(mux.get(), static_cast<int>(width), static_cast<int>(height)) != WEBP_MUX_OK ||
        WebPMuxAssemble(mux.get(), &data) != WEBP_MUX_OK) {
        // WebPDataInit left data empty, so clearing it is valid even when assembling was never
        // reached.
        WebPDataClear(&data);
        *error = "the WebP container cannot be assembled";
        return false;
    }
    out->bytes.assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    out->width = width;
    out->height = height;
    // One duration per stored canvas, so there may be fewer than the frames passed in.
    out->durations = durations;
    return true;
}

}  // namespace tamb
