// Writes the files of samples/ with the tests' file builder: icons of
// several depths and sizes, a cursor, and an animated cursor with rates
// and a sequence. The pictures are drawn here so that they are worth
// looking at once extracted.
//
//   tamb_make_samples DIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kit/builder.h"

using kit::Bytes;
using kit::Image;

namespace {

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

uint32_t bgr(Rgb c) {
    auto byte = [](double v) { return uint32_t(std::clamp(std::lround(v * 255), 0L, 255L)); };
    return byte(c.b) | (byte(c.g) << 8) | (byte(c.r) << 16);
}

// A badge: a disc shaded from blue at the rim to cyan at the centre, with
// a white ring. Gives the colour at a pixel centre, its shade (0 centre,
// 1 rim) and its coverage (anti-aliased edge).
struct BadgePixel {
    Rgb colour;
    double shade;
    double coverage;
};

BadgePixel badge_at(int32_t x, int32_t y, int32_t size, double radiusScale = 1.0) {
    const double c = size / 2.0, radius = size / 2.0 * radiusScale - 0.5;
    const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
    BadgePixel p;
    p.shade = std::min(d / radius, 1.0);
    p.coverage = std::clamp(radius - d + 0.5, 0.0, 1.0);
    p.colour = mix({0.45, 0.95, 1.0}, {0.05, 0.2, 0.7}, p.shade);
    const double ring = std::abs(d - radius * 0.72);
    if (ring < std::max(0.8, size / 24.0)) p.colour = {1, 1, 1};
    return p;
}

Image blank(int32_t size, uint16_t bits) {
    Image im;
    im.width = im.rows = size;
    im.bitCount = bits;
    return im;
}

// The badge at any depth the format has.
Image badge(int32_t size, uint16_t bits, double radiusScale = 1.0) {
    Image im = blank(size, bits);
    const uint32_t levels = bits <= 8 ? (1u << bits) : 0;
    if (bits == 1) {
        im.palette = {0x000000, 0xFFFFFF};
    } else if (levels != 0) {
        // A ramp of the badge's shades; the last entry is the ring's white.
        for (uint32_t i = 0; i + 1 < levels; ++i)
            im.palette.push_back(bgr(mix({0.45, 0.95, 1.0}, {0.05, 0.2, 0.7}, double(i) / (levels - 2))));
        im.palette.push_back(0xFFFFFF);
    }
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            BadgePixel p = badge_at(x, y, size, radiusScale);
            const bool inside = p.coverage >= 0.5;
            const bool white = p.colour.r == 1 && p.colour.g == 1 && p.colour.b == 1;
            uint32_t v = 0;
            switch (bits) {
                case 1: v = white ? 1 : 0; break;
                case 4: case 8: v = white ? levels - 1 : uint32_t(std::lround(p.shade * (levels - 2))); break;
                case 16: {
                    auto five = [](double c) { return uint32_t(std::lround(c * 31)); };
                    v = five(p.colour.b) | (five(p.colour.g) << 5) | (five(p.colour.r) << 10);
                    break;
                }
                case 24: v = bgr(p.colour); break;
                default: v = bgr(p.colour) | (uint32_t(std::lround(p.coverage * 255)) << 24); break;
            }
            im.values.push_back(inside || bits == 32 ? v : 0);
            im.transparent.push_back(bits == 32 ? p.coverage == 0 : !inside);
        }
    return im;
}

// The classic arrow: X outline, . fill, the hot spot at its tip.
const char* const kArrow[] = {
    "X",          "XX",          "X.X",         "X..X",        "X...X",       "X....X",      "X.....X",
    "X......X",   "X.......X",   "X........X",  "X.....XXXXX", "X..X..X",     "X.X X..X",    "XX  X..X",
    "X    X..X",  "     X..X",   "      X..X",  "      X..X",  "       XX",
};

char arrow_at(int32_t x, int32_t y) {
    const int32_t n = int32_t(sizeof kArrow / sizeof kArrow[0]);
    if (y < 0 || y >= n || x < 0) return ' ';
    const std::string row = kArrow[y];
    return x < int32_t(row.size()) ? row[size_t(x)] : ' ';
}

Image arrow(uint16_t bits) {
    Image im = blank(32, bits);
    im.wPlanes = 1;  // hot spot (1, 1), just inside the tip
    im.wBitCount = 1;
    if (bits == 1) im.palette = {0x000000, 0xFFFFFF};
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const char c = arrow_at(x - 1, y - 1);
            const bool shadow = c == ' ' && arrow_at(x - 2, y - 2) != ' ';
            if (bits == 1) {
                im.values.push_back(c == '.' ? 1 : 0);
                im.transparent.push_back(c == ' ');
            } else {
                im.values.push_back(c == 'X' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : shadow ? 0x60000000u : 0);
                im.transparent.push_back(c == ' ' && !shadow);
            }
        }
    return im;
}

Bytes text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

struct Sample {
    std::string name;
    Bytes bytes;
};

std::vector<Sample> samples() {
    std::vector<Sample> s;
    s.push_back({"badge.ico", kit::build_icon({badge(16, 4), badge(24, 8), badge(32, 24), badge(48, 32),
                                               badge(64, 32)})});
    s.push_back({"retro.ico", kit::build_icon({badge(32, 1), badge(32, 16)})});
    s.push_back({"arrow.cur", kit::build_icon({arrow(32), arrow(1)}, 2)});

    // A pulse: the badge grows over five frames and the sequence plays
    // them back and forth; the largest and smallest are held longer. The
    // header comes first and there is a rate per step, each the time at its
    // frame's index too, and the flags name the sequence, as every reader
    // expects.
    std::vector<Bytes> frames;
    for (double scale : {0.35, 0.5, 0.65, 0.8, 0.95}) frames.push_back(kit::build_icon({badge(32, 32, scale)}));
    s.push_back({"pulse.ani",
                 kit::riff({kit::anih(5, 8, 0, 0, 0, 6, 3), kit::list("INFO", kit::chunk("INAM", text("Pulse"))),
                            kit::chunk("rate", kit::u32s({15, 5, 5, 5, 15, 5, 5, 5})),
                            kit::chunk("seq ", kit::u32s({0, 1, 2, 3, 4, 3, 2, 1})), kit::frame_list(frames)})});
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tamb_make_samples DIR\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    for (const Sample& sample : samples()) {
        const std::string path = std::string(argv[1]) + "/" + sample.name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(sample.bytes.data()), std::streamsize(sample.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
