/*
 * Measures the inflate step of PNG decoding by itself and adds libspng as a whole-image peer.
 * png_stream takes a case apart into its PNG, its joined zlib data and the inflated size;
 * registration shares that result with the benchmark bodies, and inflate_table later finds the
 * timings by the same names, "inflate/" or "libdeflate/" plus the case id. Registration and table
 * must therefore keep those names in step.
 */
#include "bench/png_rows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "formats/png/png.h"
#include "tests/kit/png_oracle.h"

#if TAMB_BENCH_SPNG
#include <spng.h>
#endif
#if TAMB_BENCH_DEFLATE
#include <libdeflate.h>
#endif

namespace bench {
namespace {

// The PNG stream of the case's first image and the zlib stream of its IDAT
// chunks, joined; false when the case has none.
struct PngStream {
    kit::Bytes png, zlib;
    // Counts the filter byte in front of each row as well as the packed pixels.
    size_t inflated = 0;  // bytes the zlib stream holds
};

bool png_stream(const Case& c, PngStream* out) {
    if (!embedded_png(c, &out->png)) return false;
    png::Header h{};
    // Interlaced images are turned away because the size formula below holds only for a single
    // pass over full rows.
    if (!png::read_header(out->png.data(), out->png.size(), &h) || h.interlace) return false;
    // The zlib stream may be split between IDAT chunks at any byte, so the bodies are joined in
    // file order before anything is inflated. They are appended, so the caller passes an empty
    // record.
    for (const pngkit::Chunk& chunk : pngkit::parse_chunks(out->png))
        if (chunk.type == "IDAT") out->zlib.insert(out->zlib.end(), chunk.body.begin(), chunk.body.end());
    // Each row is rounded up to whole bytes and gets one filter byte: 32 x 32 at 32 bits is 128 *
    // 32 + 32 = 4128, and a row 3 pixels wide at 1 bit takes (3 + 7) / 8 = 1 byte plus its filter
    // byte.
    out->inflated = (size_t(h.width) * h.bitsPerPixel() + 7) / 8 * h.height + h.height;
    return !out->zlib.empty();
}

#if TAMB_BENCH_SPNG

// libspng into RGBA, 8 bits a sample, transparency applied: the nearest of
// its formats to our BGRA (the swap of red and blue costs next to nothing).
bool spng_pixels(const Case& c, std::vector<uint8_t>* rgba, uint32_t* width, uint32_t* height) {
    kit::Bytes png;
    if (!embedded_png(c, &png)) return false;
    spng_ctx* ctx = spng_ctx_new(0);
    if (ctx == nullptr) return false;
    size_t size = 0;
    struct spng_ihdr ihdr {};
    // The order matters: the context needs its input before it can give the header or the decoded
    // size. The context refers to the png buffer, which has to live until the context is freed.
    bool ok = spng_set_png_buffer(ctx, png.data(), png.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
              spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok) {
        rgba->resize(size);
        ok = spng_decode_image(ctx, rgba->data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
        *width = ihdr.width;
        *height = ihdr.height;
    }
    spng_ctx_free(ctx);
    return ok;
}

bool spng_decode(const Case& c) {
    std::vector<uint8_t> rgba;
    uint32_t w, h;
    return spng_pixels(c, &rgba, &w, &h);
}

PeerCheck spng_compare(const Case& c) {
    PeerCheck result;
    std::vector<uint8_t> rgba;
    // The test for empty pages comes first, so pages[0] below exists whenever this passes.
    if (c.pages.empty() || !spng_pixels(c, &rgba, &result.width, &result.height)) {
        result.differs = "could not be decoded again";
        return result;
    }
    const Page& want = c.pages[0];
    if (result.width != want.width || result.height != want.height) {
        result.differs = "an image of another size";
        return result;
    }
    for (size_t i = 0; i < want.expected.size(); ++i) {
        const uint8_t* p = &rgba[4 * i];
        // Bytes R 0x10, G 0x20, B 0x30, A 0xFF become 0xFF102030, the layout of the expected
        // pixels. The comparison is exact, with no tolerance for rounding.
        uint32_t bgra = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
        if (bgra != want.expected[i]) {
            result.differs = "other pixels than ours from pixel " + std::to_string(i);
            break;
        }
    }
    return result;
}

const bool kSpng = true;

#else

bool spng_decode(const Case&) { return false; }
PeerCheck spng_compare(const Case&) { return PeerCheck(); }
const bool kSpng = false;

#endif

// The benchmark runs after the registering function has returned; the shared pointer keeps the
// stream alive until then. The output buffer is made once, outside the timed loop.
void bm_inflate(benchmark::State& state, std::shared_ptr<PngStream> s) {
    std::vector<uint8_t> out(s->inflated);
    for (auto _ : state) {
        png::Error r = png::inflate_zlib(s->zlib.data(), s->zlib.size(), out.data(), out.size());
        benchmark::DoNotOptimize(r);
        // Makes the compiler treat the output buffer as observed, so the writes to it cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
}

#if TAMB_BENCH_DEFLATE
void bm_libdeflate(benchmark::State& state, std::shared_ptr<PngStream> s) {
    std::vector<uint8_t> out(s->inflated);
    // One decompressor serves all iterations, so its allocation is not part of the time measured.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t got = 0;
        libdeflate_result r = libdeflate_zlib_decompress(d, s->zlib.data(), s->zlib.size(), out.data(), out.size(), &got);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    libdeflate_free_decompressor(d);
}

bool libdeflate_agrees(const PngStream& s) {
    std::vector<uint8_t> ours(s.inflated), theirs(s.inflated);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t got = 0;
    // Given a place to store the count, libdeflate reports success even when the output is shorter
    // than the buffer, so the count is checked separately.
    bool ok = libdeflate_zlib_decompress(d, s.zlib.data(), s.zlib.size(), theirs.data(), theirs.size(), &got) ==
                  LIBDEFLATE_SUCCESS &&
              got == s.inflated;
    libdeflate_free_decompressor(d);
    return ok && png::inflate_zlib(s.zlib.data(), s.zlib.size(), ours.data(), ours.size()) == png::OK && ours == theirs;
}
#endif

std::string fixed(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

}  // namespace

const Peer& spng_peer() {
    static const Peer p{"libspng", "spng", kSpng, spng_decode, spng_compare};
    return p;
}

void register_inflate_benchmarks(const std::vector<const Case*>& cases) {
    for (const Case* c : cases) {
        auto s = std::make_shared<PngStream>();
        if (!png_stream(*c, s.get())) continue;
        benchmark::RegisterBenchmark(("inflate/" + c->id).c_str(), bm_inflate, s)->Unit(benchmark::kMicrosecond);
#if TAMB_BENCH_DEFLATE
        // By now our own benchmark is registered, so a disagreement drops only the libdeflate one
        // and the table shows n/a for it.
        if (!libdeflate_agrees(*s)) {
            std::fprintf(stderr, "warning: %s: libdeflate and our inflate disagree on the zlib stream\n", c->id.c_str());
            continue;
        }
        benchmark::RegisterBenchmark(("libdeflate/" + c->id).c_str(), bm_libdeflate, s)
            ->Unit(benchmark::kMicrosecond);
#endif
    }
}

std::string inflate_table(const std::vector<const Case*>& cases, const std::map<std::string, double>& micros) {
    std::ostringstream o;
    bool any = false;
    for (const Case* c : cases) {
        auto ours = micros.find("inflate/" + c->id);
        // A case without a timing of ours, such as one that was not registered, gets no row.
        if (ours == micros.end()) continue;
        PngStream s;
        png_stream(*c, &s);
        // The heading is written with the first row, so the result is an empty string when there
        // are no rows.
        if (!any) {
            o << "\n## Inflate alone\n\n"
                 "The zlib stream of the PNG image's IDAT chunks inflated into a buffer of its size, Adler-32 "
                 "checked, by our inflate and by libdeflate (goal: no slower than libdeflate).\n\n"
                 "| Case | zlib bytes | Inflated bytes | Ours µs | Ours MB/s | libdeflate µs | Ours ÷ libdeflate |\n"
                 "|---|--:|--:|--:|--:|--:|--:|\n";
            any = true;
        }
        // Bytes per microsecond equal megabytes per second: 4128 bytes in 2 µs print as 2064.
        o << "| " << c->label << " | " << s.zlib.size() << " | " << s.inflated << " | " << fixed(ours->second, 1)
          << " | " << fixed(double(s.inflated) / ours->second, 0);
        auto theirs = micros.find("libdeflate/" + c->id);
        if (theirs == micros.end()) {
            o << " | n/a | n/a |\n";
            continue;
        }
        // The goal is judged on the unrounded ratio, so 1.004 prints as 1.00 and still counts as
        // not met.
        double ratio = ours->second / theirs->second;
        o << " | " << fixed(theirs->second, 1) << " | " << fixed(ratio, 2) << (ratio <= 1.0 ? " (met)" : " (**not met**)")
          << " |\n";
    }
    return o.str();
}

}  // namespace bench
