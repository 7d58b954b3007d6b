// The PNG decoder's vector forms (formats/png/kernels.h) against its
// portable ones, byte for byte, on random data: every row filter at every
// pixel size for rows of 1 to 70 pixels, and CRC-32 and Adler-32 (also
// against zlib's) at every length around their block sizes. The buffers are
// exactly sized, so the sanitizers see any access outside them. And the
// processor features that choose the forms (formats/cpu.h) against the
// compiler's own reading of the processor.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "formats/cpu.h"
#include "formats/png/kernels.h"
#include "tests/kit/expect.h"
#include "tests/kit/png_oracle.h"

namespace {

typedef std::vector<uint8_t> Bytes;

std::unique_ptr<uint8_t[]> random_bytes(pngkit::Random& rng, size_t n) {
    std::unique_ptr<uint8_t[]> b(new uint8_t[n ? n : 1]);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(rng.next() >> 7);
    return b;
}

// The features this processor has; the vector forms are tested where it has them.
uint32_t features() {
    uint32_t f = cpu::features();
    if (f == 0) ADD_FAILURE() << "no vector feature on this processor: only the portable forms run";
    return f;
}

// Each feature bit read from its own register and bit: a wrong one would
// leave a vector form unused, or use it where the processor lacks it.
TEST(CpuFeatures, MatchTheCompilersDetection) {
    const uint32_t f = cpu::query_features();
    EXPECT_EQ(cpu::features(), f) << "the answer kept for the process";
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    const struct {
        uint32_t bit;
        bool has;
        const char* name;
    } features[] = {
        {cpu::SSE2, __builtin_cpu_supports("sse2") != 0, "SSE2"},
        {cpu::SSSE3, __builtin_cpu_supports("ssse3") != 0, "SSSE3"},
        {cpu::SSE41, __builtin_cpu_supports("sse4.1") != 0, "SSE4.1"},
        {cpu::AVX2, __builtin_cpu_supports("avx2") != 0, "AVX2"},
        {cpu::PCLMUL, __builtin_cpu_supports("pclmul") != 0, "PCLMUL"},
    };
    for (const auto& feature : features) EXPECT_EQ((f & feature.bit) != 0, feature.has) << feature.name;
#else
    EXPECT_EQ(f, 0u);
#endif
}

TEST(PngKernels, UnfilterVectorFormsMatchThePortableOnes) {
    const uint32_t f = features();
    pngkit::Random rng{2024};
    for (uint32_t bits : {8u, 16u, 24u, 32u, 48u, 64u}) {
        png::Unfilter fast = png::pick_unfilter(bits, f), portable = png::pick_unfilter(bits, 0);
        for (uint32_t width = 1; width <= 70; ++width)
            for (uint32_t type = 0; type <= 5; ++type) {
                const size_t n = size_t(width) * bits / 8;
                auto prior = random_bytes(rng, n), row = random_bytes(rng, n);
                std::unique_ptr<uint8_t[]> copy(new uint8_t[n]);
                std::copy(row.get(), row.get() + n, copy.get());
                fast(type, row.get(), prior.get(), n);
                portable(type, copy.get(), prior.get(), n);
                if (!std::equal(row.get(), row.get() + n, copy.get())) {
                    ADD_FAILURE() << bits << " bits, " << width << " pixels, filter " << type
                                  << ": the vector form gives other bytes than the portable one";
                    return;
                }
            }
    }
}

TEST(PngKernels, ChecksumsMatchThePortableOnesAndZlib) {
    const uint32_t f = features();
    pngkit::Random rng{7};
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    // Around the portable and SSE2 block (5552) and the AVX2 one (2048 steps
    // of 32 bytes), each with odd tails.
    for (size_t n : {5551u, 5552u, 5553u, 5568u, 11104u, 11105u, 65504u, 65535u, 65536u, 65537u, 65567u, 65568u,
                     65600u, 131072u, 131103u, 262400u})
        lengths.push_back(n);
    // The AVX2 form alone, the SSE2 form alone (AVX2 masked off), the portable one.
    const uint32_t forms[] = {f, f & ~uint32_t(cpu::AVX2), 0};
    for (size_t n : lengths) {
        auto data = random_bytes(rng, n);
        if (n >= 65536) std::fill(data.get(), data.get() + n, 0xFF);  // the largest sums
        const uint32_t crc = uint32_t(::crc32(0, data.get(), uInt(n)));
        EXPECT_HAVE_WANT(png::crc32(data.get(), n, f), crc);
        EXPECT_HAVE_WANT(png::crc32(data.get(), n, 0), crc);
        // Unaligned starts too: the vector forms load from any address.
        for (size_t skip : {0u, 1u, 7u, 31u}) {
            if (skip > n) break;
            const uint32_t adler = uint32_t(::adler32(1, data.get() + skip, uInt(n - skip)));
            for (uint32_t form : forms) EXPECT_HAVE_WANT(png::adler32(data.get() + skip, n - skip, form), adler);
        }
        if (HasFailure()) {
            ADD_FAILURE() << "at " << n << " bytes";
            return;
        }
    }
}

}  // namespace
