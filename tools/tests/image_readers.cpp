/*
 * Reads finished PNG and WebP files back through libpng and libwebp, so that tests can compare
 * pixels and timing. Each reader starts from a result whose ok is false and sets it only at the
 * end, so callers check ok before trusting the other fields. The WebP reader passes over the same
 * bytes twice, first for the container's fields and durations, then for the composed canvases.
 */
#include "tools/tests/image_readers.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <png.h>
#include <webp/demux.h>

namespace clitest {

Png read_png(const std::string& path) {
    Png png;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return png;
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = read != nullptr ? png_create_info_struct(read) : nullptr;
    // Declared before setjmp, so a libpng error jumping back does not skip its destructor.
    std::vector<png_bytep> rows;
    if (info != nullptr && setjmp(png_jmpbuf(read)) == 0) {
        png_init_io(read, f);
        png_read_info(read, info);
        png.width = png_get_image_width(read, info);
        png.height = png_get_image_height(read, info);
        png.bitDepth = png_get_bit_depth(read, info);
        png.colorType = png_get_color_type(read, info);
        // No transforms are requested, so pixels stay packed: 8 pixels at 4 bits make a 4-byte
        // row.
        const size_t rowBytes = png_get_rowbytes(read, info);
        png.bytes.resize(rowBytes * png.height);
        rows.resize(png.height);
        for (uint32_t y = 0; y < png.height; ++y) rows[y] = &png.bytes[y * rowBytes];
        png_read_image(read, rows.data());
        png_read_end(read, nullptr);
        png.ok = true;
    }
    // Success, a libpng error and a failed creation all arrive here, so the structs and the file
    // are released once.
    png_destroy_read_struct(&read, info != nullptr ? &info : nullptr, nullptr);
    std::fclose(f);
    return png;
}

Webp read_webp(const std::string& path) {
    Webp webp;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return webp;
    // Only points into bytes, which must outlive both the demuxer and the decoder.
    WebPData data = {bytes.data(), bytes.size()};

    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return webp;
    webp.width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    webp.height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    webp.loopCount = WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT);
    webp.frameCount = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
    WebPIterator it;
    // Frame numbers start at 1.
    if (WebPDemuxGetFrame(demux, 1, &it)) {
        do webp.durations.push_back(it.duration);
        while (WebPDemuxNextFrame(&it));
        WebPDemuxReleaseIterator(&it);
    }
    WebPDemuxDelete(demux);

    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return webp;
    options.color_mode = MODE_BGRA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) return webp;
    const size_t canvasBytes = size_t(webp.width) * webp.height * 4;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) break;
        // The decoder owns the canvas and reuses it for the next frame, hence the copy; a 24 x 24
        // canvas takes 2304 bytes.
        webp.canvases.emplace_back(canvas, canvas + canvasBytes);
    }
    WebPAnimDecoderDelete(decoder);
    // A decoding error leaves the loop early, so fewer canvases than the demuxer counted means
    // failure.
    webp.ok = webp.canvases.size() == webp.frameCount;
    return webp;
}

}  // namespace clitest
