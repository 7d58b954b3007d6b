// Description records: defaults, and destruction through any of the three
// types releasing the blocks the record owns.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gen/heap.h"
#include "glib/info.h"
#include "platform/linux/accounting.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAMB_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMB_TEST_ASAN 1
#endif
#endif

#if defined(TAMB_TEST_ASAN)
// From the sanitizer runtime; its header is not always installed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "tests/kit/expect.h"

namespace {

// The host destroys records through whichever of the three types it holds.
static_assert(std::has_virtual_destructor<glib::BaseFormatDesc>::value, "records die through the base");
static_assert(std::is_base_of<glib::BaseFormatDesc, glib::ImageInfo>::value, "ImageInfo is a BaseFormatDesc");
static_assert(std::is_base_of<glib::ImageInfo, glib::ANIInfo>::value, "ANIInfo is an ImageInfo");

// Bytes in use on the heap the global allocation function draws from; only
// differences mean anything.
size_t heap_in_use() {
#if defined(TAMB_TEST_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Big enough that the C library returns it to its free lists at once
// instead of keeping it in a per-thread cache that the count ignores.
const size_t kBlock = 8192;

char* new_name(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(plat::alloc_object(n < kBlock ? kBlock : n));
    std::memcpy(p, text, n);
    return p;
}

TEST(InfoTest, AniInfoDefaults) {
    glib::ANIInfo r;
    const struct {
        const char* member;
        int64_t have, want;
    } cases[] = {
        {"formatId", r.formatId, 0x32414E49},  // '2ANI'
        {"width", r.width, 0},
        {"height", r.height, 0},
        {"bitsPerPixel", r.bitsPerPixel, 0},
        {"imageCount", r.imageCount, 1},
        {"infoValue2", r.infoValue2, 0},
        {"infoValue3", r.infoValue3, 0},
        {"infoValue4", r.infoValue4, 0},
        {"infoValue5", r.infoValue5, 0},
        {"infoValue6", r.infoValue6, 0},
        {"infoValue7", r.infoValue7, -1},
        {"infoFlag1", r.infoFlag1, 1},
        {"infoFlag2", r.infoFlag2, 0},
        {"infoFlag3", r.infoFlag3, 0},
        {"infoValue8", r.infoValue8, 8},
        {"infoValue9", r.infoValue9, 0},
        {"infoValue10", r.infoValue10, 0},
        {"infoFlag4", r.infoFlag4, 0},
    };
    for (const auto& c : cases)
        if (c.have != c.want) ADD_FAILURE() << c.member << ": have " << c.have << ", want " << c.want;
    EXPECT_HAVE_WANT(r.formatName, static_cast<char*>(nullptr));
    EXPECT_HAVE_WANT(r.extraData, static_cast<void*>(nullptr));
}

// The defaults live in the bases: a record made as one of them reads the same.
TEST(InfoTest, BasesCarryTheSharedDefaults) {
    glib::BaseFormatDesc base;
    glib::ImageInfo image;
    const glib::BaseFormatDesc* records[] = {&base, &image};
    for (const glib::BaseFormatDesc* r : records) {
        EXPECT_HAVE_WANT(r->formatId, 0x32414E49u);
        EXPECT_HAVE_WANT(r->imageCount, 1u);
        EXPECT_HAVE_WANT(r->infoValue7, -1);
        EXPECT_HAVE_WANT(r->infoFlag1, u8{1});
        EXPECT_HAVE_WANT(r->infoValue8, 8u);
    }
    EXPECT_HAVE_WANT(image.formatName, static_cast<char*>(nullptr));
    EXPECT_HAVE_WANT(image.extraData, static_cast<void*>(nullptr));
}

// Destroying a heap record through any of the three pointer types frees the
// record and whatever name and extra block it holds, and nothing else.
TEST(InfoTest, DestroyReleasesOwnedBlocksThroughAnyPointer) {
    {
        // Under a replaced allocator (valgrind's) the count does not move.
        const size_t start = heap_in_use();
        void* probe = plat::alloc_object(kBlock);
        const bool measurable = heap_in_use() - start >= kBlock;
        plat::free_object(probe);
        if (!measurable) GTEST_SKIP() << "heap use cannot be measured here";
    }
    enum Via { Base, Image, Ani };
    const char* viaName[] = {"BaseFormatDesc*", "ImageInfo*", "ANIInfo*"};
    const struct {
        bool name, extra;
    } holds[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (Via via : {Base, Image, Ani}) {
        for (const auto& h : holds) {
            SCOPED_TRACE(testing::Message() << "through " << viaName[via] << ", name " << h.name << ", extra "
                                            << h.extra);
            glib::ANIInfo* r = gen::make<glib::ANIInfo>();
            ASSERT_NE(r, nullptr);
            if (h.name) r->formatName = new_name("Windows animated cursor");
            if (h.extra) r->extraData = plat::alloc_object(kBlock);
            const size_t owned = (h.name ? kBlock : 0) + (h.extra ? kBlock : 0);

            const size_t before = heap_in_use();
            switch (via) {
                case Base: gen::destroy(static_cast<glib::BaseFormatDesc*>(r)); break;
                case Image: gen::destroy(static_cast<glib::ImageInfo*>(r)); break;
                case Ani: gen::destroy(r); break;
            }
            const size_t freed = before - heap_in_use();
            // The record's own small block may sit in the C library's cache and
            // not be counted (the sanitizer build sees it leak if it is not
            // freed); bookkeeping adds a little, never a whole block.
            if (freed < owned || freed >= owned + kBlock)
                ADD_FAILURE() << "bytes freed: have " << freed << ", want " << owned << " and a little";
        }
    }
}

}  // namespace
