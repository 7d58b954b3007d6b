// The PNG decoder against libpng on random PNG streams: both must succeed,
// or both fail, and on success give the same pixels. libpng reads by the
// decoder's rules; pngkit::libpng_rows is the one place where the two are
// reconciled, and says why for each rule. Each input is tried as it is and
// again with the CRC of every whole chunk made to match, so that mutations
// reach past the CRC checks. Inflating is allowed the image's working
// memory and INFLATE_BUDGET units more: the units it reports must be those
// it took (png::work_meter) and never more than it was allowed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "formats/limits.h"
#include "formats/png/png.h"
#include "tests/kit/png_oracle.h"

namespace {

// Larger images are skipped: they would test the memory of the machine, not
// the decoders (the library limits sizes before it decodes).
const uint64_t MAX_PIXELS = uint64_t(1) << 22;
const uint64_t MAX_WORKING = uint64_t(64) << 20;
// A sixteenth of a load's budget: the accounting is the same at any
// allowance, and a whole budget of empty blocks takes seconds in this
// instrumented build, which would test the clock, not the decoder.
const uint64_t INFLATE_BUDGET = limits::MAX_LOAD_BYTES / 16;

[[noreturn]] void differ(const char* what, png::Error ours, const std::string& libpng) {
    std::fprintf(stderr, "the PNG decoders differ: %s (ours: result %d; libpng: %s)\n", what, static_cast<int>(ours),
                 libpng.empty() ? "decoded" : libpng.c_str());
    std::abort();
}

void compare(const uint8_t* data, size_t size) {
    png::Header h{};
    png::Error ours = png::check_header(data, size, &h);
    std::vector<uint32_t> have;
    if (ours == png::OK) {
        const uint64_t working = png::working_size(h);
        if (uint64_t(h.width) * h.height > MAX_PIXELS || working == 0 || working > MAX_WORKING) return;
        have.assign(size_t(h.width) * h.height, 0);
        png::Work work = {working + INFLATE_BUDGET, 0};
        const uint64_t before = png::work_meter().units;
        ours = png::decode(data, size, h, have.data(), &work);
        if (work.used > work.allowance || png::work_meter().units - before != work.used) {
            std::fprintf(stderr, "inflating took %llu units, reported %llu, allowed %llu\n",
                         static_cast<unsigned long long>(png::work_meter().units - before),
                         static_cast<unsigned long long>(work.used), static_cast<unsigned long long>(work.allowance));
            std::abort();
        }
    }
    // Refused for its work, as a load refuses it: libpng has no such limit.
    if (ours == png::NO_MEMORY || ours == png::TOO_MUCH_WORK) return;

    std::vector<uint32_t> want;
    std::string error;
    const bool theirs = pngkit::libpng_rows(pngkit::Bytes(data, data + size), &want, &error);
    if (theirs != (ours == png::OK)) differ(theirs ? "only libpng decodes it" : "only ours decodes it", ours, error);
    if (theirs) {
        if (want.size() != have.size()) differ("the sizes differ", ours, error);
        for (size_t i = 0; i < have.size(); ++i)
            if (have[i] != want[i]) {
                std::fprintf(stderr, "pixel (%zu, %zu): ours 0x%08x, libpng 0x%08x\n", i % h.width, i / h.width,
                             have[i], want[i]);
                differ("the pixels differ", ours, error);
            }
    }
}

// The input with every whole chunk's CRC recomputed; false when that
// changes nothing.
bool with_crcs_fixed(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    out->assign(data, data + size);
    bool changed = false;
    for (size_t at = 8; size >= 12 && at <= size - 12;) {
        const uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
                                data[at + 3];
        if (length > size - at - 12) break;
        const uint32_t crc = uint32_t(crc32(0, data + at + 4, uInt(length) + 4));
        uint8_t* stored = out->data() + at + 8 + length;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = uint8_t(crc >> (24 - 8 * i));
            changed |= stored[i] != b;
            stored[i] = b;
        }
        at += 12 + size_t(length);
    }
    return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    compare(data, size);
    std::vector<uint8_t> fixed;
    if (with_crcs_fixed(data, size, &fixed)) compare(fixed.data(), fixed.size());
    return 0;
}
