/*
 * Shrinks BGRA pictures by area averaging. fitted_size picks the new edges, taps works out for
 * each axis which source cells a destination cell covers and with what weight, and fit_within
 * multiplies the two axes' weights for each pixel. Both public functions leave a picture that
 * already fits at its own size, so nothing is ever enlarged.
 */
#include "tools/tamb/writing/scale.h"

#include <algorithm>
#include <cmath>

namespace tamb {
namespace {

struct Tap {
    uint32_t from;  // source index
    double weight;
};

// For each of `out` destination cells along one axis of `in` source cells,
// the source cells it covers and how much of each (the weights sum to 1).
std::vector<std::vector<Tap>> taps(uint32_t in, uint32_t out) {
    // For 3 cells into 2 the step is 1.5: cell 0 takes source 0 at 2/3 and source 1 at 1/3, and
    // cell 1 takes source 1 at 1/3 and source 2 at 2/3.
    std::vector<std::vector<Tap>> all(out);
    const double step = double(in) / out;
    for (uint32_t d = 0; d < out; ++d) {
        const double start = d * step, end = start + step;
        // The bound on s keeps rounding in end from reaching past the last source cell.
        for (uint32_t s = static_cast<uint32_t>(start); s < in && s < end; ++s) {
            const double covered = std::min(end, s + 1.0) - std::max(start, double(s));
            if (covered > 0) all[d].push_back({s, covered / step});
        }
    }
    return all;
}

}  // namespace

void fitted_size(uint32_t width, uint32_t height, uint32_t size, uint32_t* outWidth, uint32_t* outHeight) {
    if (width <= size && height <= size) {
        *outWidth = width;
        *outHeight = height;
        return;
    }
    // The longer edge sets the scale for both: 300 by 100 at size 64 becomes 64 by 21. The clamp
    // keeps a thin image visible, as 1000 by 1 at size 48 would otherwise round to a height of 0.
    const double scale = double(size) / std::max(width, height);
    *outWidth = std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(width * scale)), 1, size);
    *outHeight = std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(height * scale)), 1, size);
}

Picture fit_within(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t size) {
    Picture p;
    if (width <= size && height <= size) {
        p.width = width;
        p.height = height;
        p.bgra.assign(bgra, bgra + size_t(width) * height * 4);
        return p;
    }
    fitted_size(width, height, size, &p.width, &p.height);
    p.bgra.resize(size_t(p.width) * p.height * 4);

    const auto across = taps(width, p.width), down = taps(height, p.height);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            double b = 0, g = 0, r = 0, a = 0;
            for (const Tap& ty : down[y])
                for (const Tap& tx : across[x]) {
                    const uint8_t* s = bgra + (size_t(ty.from) * width + tx.from) * 4;
                    // Colours are summed times weight and alpha, then divided by the summed alpha.
                    // An opaque red pixel and a transparent one in equal parts give red 255 with
                    // alpha 128, not a darkened red.
                    const double w = ty.weight * tx.weight, wa = w * s[3];
                    b += wa * s[0];
                    g += wa * s[1];
                    r += wa * s[2];
                    a += wa;
                }
            uint8_t* d = &p.bgra[(size_t(y) * p.width + x) * 4];
            // With no alpha in the whole area there is nothing to divide by, so the pixel becomes
            // transparent black.
            if (a > 0) {
                d[0] = static_cast<uint8_t>(std::lround(std::min(255.0, b / a)));
                d[1] = static_cast<uint8_t>(std::lround(std::min(255.0, g / a)));
                d[2] = static_cast<uint8_t>(std::lround(std::min(255.0, r / a)));
            } else {
                d[0] = d[1] = d[2] = 0;
            }
            d[3] = static_cast<uint8_t>(std::lround(std::min(255.0, a)));
        }
    return p;
}

}  // namespace tamb
