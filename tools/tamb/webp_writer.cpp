#include "tools/tamb/webp_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <webp/encode.h>
#include <webp/mux.h>

namespace tamb {
namespace {

// The container stores a frame's duration in 24 bits.
const int32_t kMaxDuration = 0xFFFFFF;

struct EncoderDeleter {
    void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
};

std::string encoder_error(WebPAnimEncoder* encoder) {
    const char* text = WebPAnimEncoderGetError(encoder);
    return text != nullptr && text[0] != 0 ? text : "the WebP encoder failed";
}

}  // namespace

bool encode_webp(const std::vector<Frame>& frames, const std::function<bool()>& stop, std::vector<uint8_t>* out,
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

    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) {
        *error = "the WebP library does not match its headers";
        return false;
    }
    options.anim_params.loop_count = 0;  // forever, as a cursor plays
    options.anim_params.bgcolor = 0;     // transparent
    config.lossless = 1;
    config.exact = 1;  // keep the colour of transparent pixels, as the PNG files do

    std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(
        WebPAnimEncoderNew(static_cast<int>(width), static_cast<int>(height), &options));
    if (!encoder) {
        *error = "the WebP encoder cannot start";
        return false;
    }

    std::vector<uint8_t> canvas(size_t(width) * height * 4);
    int64_t timestamp = 0;
    for (const Frame& f : frames) {
        if (stop()) {
            *error = "interrupted";
            return false;
        }
        std::fill(canvas.begin(), canvas.end(), 0);
        for (uint32_t y = 0; y < f.height; ++y)
            std::memcpy(&canvas[size_t(y) * width * 4], f.bgra + size_t(y) * f.width * 4, size_t(f.width) * 4);

        WebPPicture picture;
        if (!WebPPictureInit(&picture)) {
            *error = "the WebP library does not match its headers";
            return false;
        }
        picture.use_argb = 1;
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
        bool ok = WebPPictureImportBGRA(&picture, canvas.data(), static_cast<int>(width * 4)) &&
                  WebPAnimEncoderAdd(encoder.get(), &picture, static_cast<int>(timestamp), &config);
        WebPPictureFree(&picture);
        if (!ok) {
            *error = encoder_error(encoder.get());
            return false;
        }
        timestamp += std::clamp(f.delay, 0, kMaxDuration);
        if (timestamp > INT_MAX) {
            *error = "the animation is too long for a WebP file";
            return false;
        }
    }
    // The closing timestamp gives the last frame its duration.
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, static_cast<int>(timestamp), nullptr) ||
        !WebPAnimEncoderAssemble(encoder.get(), &data)) {
        *error = encoder_error(encoder.get());
        return false;
    }
    out->assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return true;
}

}  // namespace tamb
