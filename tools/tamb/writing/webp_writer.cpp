#include "tools/tamb/writing/webp_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <webp/encode.h>
#include <webp/mux.h>

namespace tamb {
namespace {

// The container stores a frame's duration in 24 bits.
const int32_t kMaxDuration = 0xFFFFFF;

struct MuxDeleter {
    void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};

// One frame at its own size, losslessly, with the encoder's quickest effort:
// cursor frames are small and mostly flat, and a run over many files
// spends most of its time here otherwise.
bool encode_frame(const Frame& f, WebPMemoryWriter* out, std::string* error) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 0) || !WebPPictureInit(&picture)) {
        *error = "the WebP library does not match its headers";
        return false;
    }
    config.exact = 1;  // keep the colour of transparent pixels, as the PNG files do
    picture.use_argb = 1;
    picture.width = static_cast<int>(f.width);
    picture.height = static_cast<int>(f.height);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = out;
    bool ok = WebPPictureImportBGRA(&picture, f.bgra, static_cast<int>(f.width * 4)) && WebPEncode(&config, &picture);
    if (!ok) *error = "the WebP encoder failed (error " + std::to_string(picture.error_code) + ")";
    WebPPictureFree(&picture);
    return ok;
}

bool same_picture(const Frame& a, const Frame& b) {
    if (a.width != b.width || a.height != b.height) return false;
    return a.bgra == b.bgra || std::memcmp(a.bgra, b.bgra, size_t(a.width) * a.height * 4) == 0;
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
    if (width == 0 || height == 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        *error = "the frames are too large for a WebP file";
        return false;
    }

    // Each frame is stored at its own size at the top left and cleared to
    // transparent once shown, so the canvas shows it alone: no canvas is
    // ever made, and the work and memory are those of the frames' own
    // pixels, whatever the largest frame (a canvas per step once held 2 GB
    // for a file of 10 KB). A frame identical to the one before lengthens
    // it instead.
    std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
    if (!mux) {
        *error = "out of memory";
        return false;
    }
    std::vector<int32_t> durations;
    auto push = [&](const Frame& f, int32_t duration) {
        if (stop()) {
            *error = "interrupted";
            return false;
        }
        WebPMemoryWriter encoded;
        WebPMemoryWriterInit(&encoded);
        bool ok = encode_frame(f, &encoded, error);
        if (ok) {
            WebPMuxFrameInfo frame;
            std::memset(&frame, 0, sizeof frame);
            frame.bitstream.bytes = encoded.mem;
            frame.bitstream.size = encoded.size;
            frame.id = WEBP_CHUNK_ANMF;
            frame.duration = duration;
            frame.dispose_method = WEBP_MUX_DISPOSE_BACKGROUND;
            frame.blend_method = WEBP_MUX_NO_BLEND;
            ok = WebPMuxPushFrame(mux.get(), &frame, 1) == WEBP_MUX_OK;
            if (!ok) *error = "the WebP container cannot take the frame";
        }
        WebPMemoryWriterClear(&encoded);
        if (ok) {
            durations.push_back(duration);
            out->pixelsEncoded += uint64_t(f.width) * f.height;
        }
        return ok;
    };
    const Frame* pending = nullptr;
    int32_t pendingDuration = 0;
    for (const Frame& f : frames) {
        const int32_t delay = std::clamp(f.delay, 0, kMaxDuration);
        if (pending != nullptr && same_picture(*pending, f) && pendingDuration <= kMaxDuration - delay) {
            pendingDuration += delay;
            continue;
        }
        if (pending != nullptr && !push(*pending, pendingDuration)) return false;
        pending = &f;
        pendingDuration = delay;
    }
    if (!push(*pending, pendingDuration)) return false;

    WebPMuxAnimParams params;
    params.bgcolor = 0;     // transparent
    params.loop_count = 0;  // forever, as a cursor plays
    WebPData data;
    WebPDataInit(&data);
    if (WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK ||
        WebPMuxSetCanvasSize(mux.get(), static_cast<int>(width), static_cast<int>(height)) != WEBP_MUX_OK ||
        WebPMuxAssemble(mux.get(), &data) != WEBP_MUX_OK) {
        WebPDataClear(&data);
        *error = "the WebP container cannot be assembled";
        return false;
    }
    out->bytes.assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    out->width = width;
    out->height = height;
    out->durations = durations;
    return true;
}

}  // namespace tamb
