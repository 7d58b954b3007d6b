// glib::IDEPage: defaults, the three image forms, who frees what, moving,
// duplicating and assigning pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gen/error.h"
#include "gen/heap.h"
#include "glib/page.h"
#include "platform/linux/accounting.h"

#include "tests/kit/expect.h"

namespace {

// A host object that counts itself, so a test can see the page destroy or
// clone it.
class CountedObject : public glib::PageObject {
public:
    // Every way of making one of these here, Clone() included, runs through this constructor, so
    // live rises once per object and falls once in the destructor.
    explicit CountedObject(int v) : value(v) { ++live; }
    ~CountedObject() override { --live; }
    // The attempt is counted before refusal is decided, so clones counts calls and not successes.
    // Returning null plays the host that cannot copy its object.
    glib::PageObject* Clone() override {
        ++clones;
        return refuseClone ? nullptr : new CountedObject(value);
    }

    int value;
    // The counters and the switch are static because the page makes and destroys objects out of
    // the test's sight. SetUp() puts them back for each test.
    static int live;
    static int clones;
    static bool refuseClone;
};
int CountedObject::live = 0;
int CountedObject::clones = 0;
bool CountedObject::refuseClone = false;

// Makes VirtualAlloc fail after `after` more successes, for one scope.
struct FailPixelsAfter {
    // The argument counts successes first: 0 makes the very next VirtualAlloc fail. The destructor
    // passes -1 to end the failing, also when an assertion leaves the test early.
    explicit FailPixelsAfter(long after) { plat::virtual_fail_after(after); }
    ~FailPixelsAfter() { plat::virtual_fail_after(-1); }
};

// Likewise for object storage.
struct FailObjectsAfter {
    // Object storage here is what gen::make takes for the page itself and what the page's string
    // and arrays reserve. Pixel blocks are not affected, since they come from VirtualAlloc.
    explicit FailObjectsAfter(long after) { plat::objects_fail_after(after); }
    ~FailObjectsAfter() { plat::objects_fail_after(-1); }
};

// The size is in bytes, not words: a 4 x 4 image at 32 bits needs 64. Blocks for a page to own
// must come from here, because the page and free_pixels() release them with VirtualFree.
u32* new_pixels(usize bytes) {
    return static_cast<u32*>(
        plat::VirtualAlloc(nullptr, bytes, plat::MEM_COMMIT | plat::MEM_RESERVE, plat::PAGE_READWRITE));
}

// A release with MEM_RELEASE takes size 0 and the block's base address. The result must be 1, so
// freeing a block a second time fails the test that did it.
void free_pixels(void* p) { EXPECT_EQ(plat::VirtualFree(p, 0, plat::MEM_RELEASE), 1) << "block not live"; }

// Gives every image-part and page field of `p` a value unlike its default,
// so a copy that skips a field shows.
void scribble(glib::IDEPage& p, u32 seed) {
    // The tests rely on these sums. Seed 5 gives 8 x 7, seed 1 gives 4 x 3 and seed 8 gives 11 x
    // 10. The image pointers, bitsPerPixel, ownsData, the text and the byte arrays are left for
    // the caller to set.
    p.width = 3 + seed;
    p.height = 2 + seed;
    // Entries differ from each other and between seeds: with seed 5 the last one is 5 * 1000 + 255
    // = 5255.
    for (u32 i = 0; i < 256; ++i) p.palette[i] = seed * 1000 + i;
    p.imageFlag1 = static_cast<u8>(seed + 10);
    p.imageFlag2 = static_cast<u8>(seed + 11);
    p.imageFlag3 = static_cast<u8>(seed + 12);
    p.imageFlag4 = static_cast<u8>(seed + 13);
    p.imageValue1 = seed + 20;
    p.imageValue2 = seed + 21;
    p.imageValue3 = seed + 22;
    p.imageValue4 = seed + 23;
    p.pageValue1 = seed + 30;
    // A flag cannot carry the seed, so two scribbled pages always agree on this field.
    p.unreferenced = true;
    p.pageValue2 = static_cast<i32>(seed) + 31;
    p.pageValue3 = seed + 32;
    p.pageValue4 = seed + 33;
    p.delay = static_cast<i32>(seed) + 40;
    p.resolutionX = 96.0 + seed;
    p.resolutionY = 120.0 + seed;
    p.quad.a = seed + 50;
    p.quad.b = seed + 51;
    p.quad.c = seed + 52;
    p.quad.d = seed + 53;
}

// The fields CopyImageFrom copies besides the image itself.
void expect_image_fields_equal(const glib::IDEPage& have, const glib::IDEPage& want) {
    // bitsPerPixel is left to the caller, because a successful duplicate of a metafile or object
    // sets it to 0 whatever the source says.
    EXPECT_HAVE_WANT(have.width, want.width);
    EXPECT_HAVE_WANT(have.height, want.height);
    // Ownership travels with the image fields: after a copy the target has the source's flag, not
    // the one it had before.
    EXPECT_HAVE_WANT(have.ownsData, want.ownsData);
    EXPECT_HAVE_WANT(std::memcmp(have.palette, want.palette, sizeof have.palette), 0);
    EXPECT_HAVE_WANT(have.imageFlag1, want.imageFlag1);
    EXPECT_HAVE_WANT(have.imageFlag2, want.imageFlag2);
    EXPECT_HAVE_WANT(have.imageFlag3, want.imageFlag3);
    EXPECT_HAVE_WANT(have.imageFlag4, want.imageFlag4);
    EXPECT_HAVE_WANT(have.imageValue1, want.imageValue1);
    EXPECT_HAVE_WANT(have.imageValue2, want.imageValue2);
    EXPECT_HAVE_WANT(have.imageValue3, want.imageValue3);
    EXPECT_HAVE_WANT(have.imageValue4, want.imageValue4);
}

// Names which of the page's three image pointers is in use: pixels, metafile or object.
enum class Form { Pixels, Metafile, Object };

const char* form_name(Form f) {
    switch (f) {
        case Form::Pixels: return "pixels";
        case Form::Metafile: return "metafile";
        case Form::Object: return "object";
    }
    // Reached only by a value outside the enum.
    return "?";
}

// Every test must leave pixel blocks, metafiles and host objects as it found
// them, and never release anything twice.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The platform counters are taken as a baseline and compared by difference, so whatever
        // was alive before the test is not held against it. The counters of CountedObject are
        // simply zeroed.
        v0_ = plat::virtual_stats();
        m0_ = plat::metafile_stats();
        CountedObject::live = 0;
        CountedObject::clones = 0;
        CountedObject::refuseClone = false;
    }
    void TearDown() override {
        // Ends a failure countdown that a test started directly and not through FailPixelsAfter,
        // so it cannot reach the next test.
        plat::virtual_fail_after(-1);
        plat::VirtualStats v = plat::virtual_stats();
        plat::MetafileStats m = plat::metafile_stats();
        // The pages local to the test body are destroyed before TearDown() runs, so anything still
        // alive here was freed by neither its page nor the test.
        EXPECT_HAVE_WANT(v.blocksLive - v0_.blocksLive, 0u);
        EXPECT_HAVE_WANT(v.badFrees - v0_.badFrees, 0u);
        EXPECT_HAVE_WANT(m.live - m0_.live, 0u);
        EXPECT_HAVE_WANT(m.badDeletes - m0_.badDeletes, 0u);
        EXPECT_HAVE_WANT(CountedObject::live, 0);
    }

    // The result is unsigned, so having fewer blocks than at the start gives a huge number and not
    // a small one, and fails any comparison with 0 or 1.
    u64 blocks_live() const { return plat::virtual_stats().blocksLive - v0_.blocksLive; }
    u64 bytes_live() const { return plat::virtual_stats().bytesLive - v0_.bytesLive; }
    // Counts blocks made, not blocks still alive, so freeing an image and making it anew shows
    // here even when blocks_live() is unchanged.
    u64 blocks_made() const { return plat::virtual_stats().allocations - v0_.allocations; }
    u64 metafiles_live() const { return plat::metafile_stats().live - m0_.live; }

    // Puts an image of the given form into `p` as a loader or host would.
    static void give(glib::IDEPage& p, Form f) {
        // Only the pointer for this form and bitsPerPixel are set. An older image is neither freed
        // nor cleared, so calls with different forms pile up on one page, and ownsData and the
        // size stay as the caller set them.
        switch (f) {
            case Form::Pixels:
                // The block is 16 bytes, room for 2 x 2 at 32 bits. A test that lets it be
                // duplicated must set a width and height that fit, or the copy would read past its
                // end.
                p.pixels = new_pixels(16);
                p.bitsPerPixel = 32;
                break;
            case Form::Metafile: {
                const char bytes[] = "EMF!";
                // The size counts the terminating zero, so the metafile holds 5 bytes.
                p.metafile = plat::metafile_create(bytes, sizeof bytes);
                p.bitsPerPixel = 0;
                break;
            }
            case Form::Object:
                p.object = new CountedObject(7);
                p.bitsPerPixel = 0;
                break;
        }
    }
    // Frees whatever image `p` holds, as its owner would, and forgets it.
    static void take_back(glib::IDEPage& p) {
        // Frees without looking at ownsData and handles a page holding several forms at once.
        if (p.pixels) free_pixels(p.pixels);
        if (p.metafile) {
            EXPECT_EQ(plat::DeleteEnhMetaFile(p.metafile), 1);
        }
        delete p.object;
        // The pointers are cleared so that the page's destructor finds nothing to free, even if
        // the page owns its data.
        p.pixels = nullptr;
        p.metafile = nullptr;
        p.object = nullptr;
    }
    // How many images of form f are alive beyond those before the test.
    u64 alive(Form f) const {
        // Pixels and metafiles are measured against the baseline from SetUp(). Objects need none,
        // since their counter started from zero.
        switch (f) {
            case Form::Pixels: return blocks_live();
            case Form::Metafile: return metafiles_live();
            case Form::Object: return static_cast<u64>(CountedObject::live);
        }
        return 0;
    }

private:
    plat::VirtualStats v0_;
    plat::MetafileStats m0_;
};

TEST_F(PageTest, ConstructorDefaults) {
    glib::IDEPage p;
    // A page without an image has -1 bits per pixel, the value ReleaseImage() returns it to.
    // Metafiles and objects use 0.
    EXPECT_HAVE_WANT(p.bitsPerPixel, -1);
    // Ownership starts off, so a page frees nothing until somebody sets the flag. Several tests
    // use plain pages as holders on the strength of this.
    EXPECT_HAVE_WANT(p.ownsData, false);
    EXPECT_HAVE_WANT(p.pixels, static_cast<u32*>(nullptr));
    EXPECT_HAVE_WANT(p.metafile, static_cast<plat::HENHMETAFILE>(nullptr));
    EXPECT_HAVE_WANT(p.object, static_cast<glib::PageObject*>(nullptr));
    EXPECT_HAVE_WANT(p.imageFlag1, u8{1});
    EXPECT_HAVE_WANT(p.imageFlag2, u8{0});
    EXPECT_HAVE_WANT(p.imageFlag3, u8{1});
    EXPECT_HAVE_WANT(p.imageFlag4, u8{0});
    EXPECT_HAVE_WANT(p.imageValue1, 0u);
    EXPECT_HAVE_WANT(p.imageValue2, 256u);
    EXPECT_HAVE_WANT(p.imageValue3, 0u);
    EXPECT_HAVE_WANT(p.quad.a, 0u);
    EXPECT_HAVE_WANT(p.quad.b, 0u);
    EXPECT_HAVE_WANT(p.quad.c, 0u);
    EXPECT_HAVE_WANT(p.quad.d, 0u);
    EXPECT_HAVE_WANT(p.pageValue2, -1);
    EXPECT_HAVE_WANT(p.delay, 10);
    EXPECT_HAVE_WANT(p.resolutionX, 72.0);
    EXPECT_HAVE_WANT(p.resolutionY, 72.0);

    // The string and both arrays reserve 64 elements up front; the string
    // is empty with its terminator in place.
    EXPECT_HAVE_WANT(p.text.length(), 0u);
    EXPECT_HAVE_WANT(p.text.capacity, 64u);
    EXPECT_HAVE_WANT(p.text.grow_by, 32u);
    ASSERT_NE(p.text.data, nullptr);
    EXPECT_HAVE_WANT(p.text.data[0], '\0');
    for (const gen::array<u8>* a : {&p.bytes1, &p.bytes2}) {
        EXPECT_HAVE_WANT(a->count, 0u);
        EXPECT_HAVE_WANT(a->capacity, 64u);
        EXPECT_HAVE_WANT(a->grow_by, 32u);
    }
    // The reserved string and arrays come from object storage, so a new page makes no VirtualAlloc
    // block.
    EXPECT_HAVE_WANT(blocks_made(), 0u);
}

// Each of the three members can run out of storage; the exception must come
// out and whatever was built before it must be freed (the sanitizer build
// sees a leak), including the page's own storage when made on the heap.
TEST_F(PageTest, ConstructorOutOfMemoryThrowsAndUnwinds) {
    // The constructor makes three allocations, one for each member with storage. With 0, 1 or 2
    // successes allowed, the first, second or third of them fails in turn.
    for (long after = 0; after < 3; ++after) {
        SCOPED_TRACE(testing::Message() << "member allocation " << after + 1 << " fails");
        FailObjectsAfter fail(after);
        EXPECT_THROW(glib::IDEPage p, gen::genlib_out_of_memory);
    }
    {
        // Three successes are enough, which shows that the constructor asks for no fourth block.
        FailObjectsAfter fail(3);
        glib::IDEPage p;
        EXPECT_HAVE_WANT(p.bytes2.capacity, 64u);
    }
    {
        // For a heap page the first allocation is the page's own storage. When that one fails
        // gen::make returns null and does not throw, unlike a failure inside the constructor.
        FailObjectsAfter fail(0);
        EXPECT_HAVE_WANT(gen::make<glib::IDEPage>(), static_cast<glib::IDEPage*>(nullptr));
    }
    // One success now goes to the page's storage, so the member allocations are the second to the
    // fourth. A count of 1 therefore fails the first member.
    for (long after = 1; after < 4; ++after) {
        SCOPED_TRACE(testing::Message() << "heap page, allocation " << after + 1 << " fails");
        FailObjectsAfter fail(after);
        EXPECT_THROW(gen::make<glib::IDEPage>(), gen::genlib_out_of_memory);
    }
}

TEST_F(PageTest, SetPixelsCopyMakesOwnBlock) {
    const u32 w = 3, h = 2;
    std::vector<u32> src = {0xFF0000FFu, 2, 3, 4, 5, 0x80808080u};
    glib::IDEPage p;
    // The flag is set by the test, because SetPixels leaves ownership as it is. Without it the
    // copied block would outlive the page and TearDown() would report it.
    p.ownsData = true;
    p.SetPixels(src.data(), w, h, true);
    ASSERT_NE(p.pixels, nullptr);
    EXPECT_NE(p.pixels, src.data());
    EXPECT_HAVE_WANT(p.bitsPerPixel, 32);
    EXPECT_HAVE_WANT(p.width, w);
    EXPECT_HAVE_WANT(p.height, h);
    EXPECT_HAVE_WANT(blocks_live(), 1u);
    // 3 x 2 words of 4 bytes make 24, so the block is exactly the size of the image.
    EXPECT_HAVE_WANT(bytes_live(), u64{w * h * 4});
    EXPECT_HAVE_WANT(std::vector<u32>(p.pixels, p.pixels + w * h), src);
    // Changing the source afterwards shows that the page reads its own block and not the caller's
    // memory.
    src[0] = 0;
    EXPECT_HAVE_WANT(p.pixels[0], 0xFF0000FFu);
    // The page owns the copy, so destruction must free it (checked on exit).
}

TEST_F(PageTest, SetPixelsAdoptsWithoutCopy) {
    for (bool owns : {false, true}) {
        SCOPED_TRACE(owns ? "page owns data" : "host owns data");
        u32* block = new_pixels(4 * 4 * 4);
        // Taken after the block is made, so the difference below counts only what SetPixels
        // allocates.
        const u64 madeBefore = blocks_made();
        {
            // The page lives in an inner scope so that its destructor has run before the block is
            // looked for again.
            glib::IDEPage p;
            p.ownsData = owns;
            p.SetPixels(block, 4, 4, false);
            EXPECT_HAVE_WANT(p.pixels, block);
            EXPECT_HAVE_WANT(p.bitsPerPixel, 32);
            EXPECT_HAVE_WANT(p.width, 4u);
            EXPECT_HAVE_WANT(blocks_made() - madeBefore, 0u);
            EXPECT_HAVE_WANT(blocks_live(), 1u);
        }
        // Only an owning page frees an adopted block when it goes.
        EXPECT_HAVE_WANT(blocks_live(), owns ? 0u : 1u);
        if (!owns) free_pixels(block);
    }
}

TEST_F(PageTest, SetPixelsCopyWithoutMemoryLeavesNoPixels) {
    std::vector<u32> src(12, 0x01020304u);
    glib::IDEPage p;
    p.ownsData = true;
    // The page owns a metafile when the copy fails. It must be gone afterwards all the same, so a
    // failed SetPixels does not fall back to the old image.
    give(p, Form::Metafile);
    FailPixelsAfter fail(0);
    p.SetPixels(src.data(), 4, 3, true);
    // Failure is not reported by a return value. The page has the new size and 32 bits per pixel
    // but null pixels, so the pointer is what a caller has to test.
    EXPECT_HAVE_WANT(p.pixels, static_cast<u32*>(nullptr));
    EXPECT_HAVE_WANT(p.bitsPerPixel, 32);
    EXPECT_HAVE_WANT(p.width, 4u);
    EXPECT_HAVE_WANT(p.height, 3u);
    EXPECT_HAVE_WANT(metafiles_live(), 0u);
}

TEST_F(PageTest, SetPixelsCopyOfEmptyImageAllocatesNothing) {
    const struct {
        u32 w, h;
    } cases[] = {{0, 0}, {0, 5}, {5, 0}};
    // One word is enough as a source, since with a width or height of zero no pixel may be read
    // from it.
    u32 word = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        glib::IDEPage p;
        p.ownsData = true;
        p.SetPixels(&word, c.w, c.h, true);
        // The result looks like that of a failed copy: null pixels with the size and depth filled
        // in.
        EXPECT_HAVE_WANT(p.pixels, static_cast<u32*>(nullptr));
        EXPECT_HAVE_WANT(p.bitsPerPixel, 32);
        EXPECT_HAVE_WANT(p.width, c.w);
        EXPECT_HAVE_WANT(p.height, c.h);
    }
    EXPECT_HAVE_WANT(blocks_made(), 0u);
}

// Every operation that replaces or drops the image frees the old one exactly
// when the page owns it, whatever form it has, and forgets it either way.
TEST_F(PageTest, DroppingTheImageFreesOnlyWhatThePageOwns) {
    enum After { Nothing, Fresh, Adopted };  // what `pixels` should be afterwards
    struct Op {
        const char* name;
        // A plain function pointer accepts only lambdas that capture nothing.
        void (*run)(glib::IDEPage& p);
        After after;
    };
    // Static, so that the lambdas below can use it without capturing it.
    static u32 word = 0x11223344u;
    const Op ops[] = {
        {"SetPixels copy", [](glib::IDEPage& p) { p.SetPixels(&word, 1, 1, true); }, Fresh},
        {"SetPixels adopt", [](glib::IDEPage& p) { p.SetPixels(&word, 1, 1, false); }, Adopted},
        {"ReleaseImage", [](glib::IDEPage& p) { p.ReleaseImage(); }, Nothing},
        // The source's ownership must not decide what happens to the old image.
        {"CopyImageFrom empty, move",
         [](glib::IDEPage& p) {
             glib::IDEPage empty;
             empty.ownsData = !p.ownsData;
             p.CopyImageFrom(&empty, false);
         },
         Nothing},
        {"CopyImageFrom empty, duplicate",
         [](glib::IDEPage& p) {
             glib::IDEPage empty;
             empty.ownsData = !p.ownsData;
             p.CopyImageFrom(&empty, true);
         },
         Nothing},
    };
    // Five operations, three forms and two owners give 30 cases, each starting from a new page.
    for (const Op& op : ops) {
        for (Form f : {Form::Pixels, Form::Metafile, Form::Object}) {
            for (bool owns : {false, true}) {
                SCOPED_TRACE(testing::Message() << op.name << ", " << form_name(f) << ", ownsData " << owns);
                glib::IDEPage p;
                // The loop variable, not p.ownsData, decides what is expected later, because
                // CopyImageFrom replaces the page's flag with the source's, which is the opposite
                // here.
                p.ownsData = owns;
                give(p, f);
                // This page keeps ownsData false, so its destructor frees nothing and it serves
                // only to remember the pointers that p is about to forget.
                glib::IDEPage held;  // what the host still has to free
                held.pixels = p.pixels;
                held.metafile = p.metafile;
                held.object = p.object;
                const u64 blocksBefore = blocks_live();

                op.run(p);
                switch (op.after) {
                    case Nothing:
                        EXPECT_HAVE_WANT(p.pixels, static_cast<u32*>(nullptr));
                        break;
                    case Adopted:
                        EXPECT_HAVE_WANT(p.pixels, &word);
                        break;
                    case Fresh:
                        // An owned pixel image goes as the new block comes, so 1 block stays 1. A
                        // host's pixel image stays, giving 2, and with a metafile or object 0
                        // becomes 1.
                        EXPECT_HAVE_WANT(blocks_live(), blocksBefore + 1 - (owns && f == Form::Pixels ? 1 : 0));
                        // The new block is freed by hand so that the count of pixel images below
                        // sees only the old one.
                        if (p.pixels != nullptr) free_pixels(p.pixels);
                        break;
                }
                p.pixels = nullptr;  // the adopted word is not VirtualAlloc memory
                EXPECT_HAVE_WANT(p.metafile, static_cast<plat::HENHMETAFILE>(nullptr));
                EXPECT_HAVE_WANT(p.object, static_cast<glib::PageObject*>(nullptr));
                // Counted after the new block is gone: 0 if the page owned the old image, 1 if the
                // host did.
                const u64 left = alive(f);
                EXPECT_HAVE_WANT(left, owns ? 0u : 1u);
                // Keep a wrong result from turning into a double release.
                p.metafile = nullptr;
                p.object = nullptr;
                // The host's image is freed only if the count says it is still there. Otherwise a
                // failed expectation would be followed by a second release.
                if (!owns && left == 1) take_back(held);
            }
        }
    }
}

TEST_F(PageTest, ReleaseImageKeepsTheRestOfThePage) {
    glib::IDEPage p;
    // The numbers expected below follow from seed 5: width 3 + 5 = 8, height 2 + 5 = 7,
    // imageValue4 5 + 23 = 28 and delay 5 + 40 = 45.
    scribble(p, 5);
    p.text.assign("caption", 7);
    give(p, Form::Pixels);
    // Kept aside because ReleaseImage() clears the page's pointer even when it does not free the
    // block.
    u32* hostBlock = p.pixels;
    p.ReleaseImage();
    EXPECT_HAVE_WANT(p.bitsPerPixel, -1);
    EXPECT_HAVE_WANT(p.pixels, static_cast<u32*>(nullptr));
    EXPECT_HAVE_WANT(p.width, 8u);
    EXPECT_HAVE_WANT(p.height, 7u);
    EXPECT_HAVE_WANT(p.palette[255], 5255u);
    EXPECT_HAVE_WANT(p.imageValue4, 28u);
    EXPECT_HAVE_WANT(p.delay, 45);
    EXPECT_HAVE_WANT(std::string(p.text.data), std::string("caption"));
    EXPECT_HAVE_WANT(blocks_live(), 1u);  // not the page's to free
    free_pixels(hostBlock);
}

// How the animated cursor loader frees host pixels of frames nothing shows.
TEST_F(PageTest, ForcedReleaseFreesHostPixelsOnce) {
    glib::IDEPage* p = gen::make<glib::IDEPage>();
    ASSERT_NE(p, nullptr);
    p->SetPixels(new_pixels(64), 4, 4, false);
    ASSERT_FALSE(p->ownsData);
    bool saved = p->ownsData;
    // ReleaseImage() frees only what the page owns, so the flag is raised for this one call and
    // then put back.
    p->ownsData = true;
    p->ReleaseImage();
    p->ownsData = saved;
    // The block is freed and the pointer cleared together, which is why restoring the flag or
    // destroying the page later cannot release it again.
    EXPECT_HAVE_WANT(blocks_live(), 0u);
    EXPECT_HAVE_WANT(p->pixels, static_cast<u32*>(nullptr));
    EXPECT_HAVE_WANT(p->bitsPerPixel, -1);
    gen::destroy(p);
    // badFrees is checked on exit: destruction must not free the block again.
}

TEST_F(PageTest, DestroyFreesAnOwnedImageOfEveryForm) {
    for (Form f : {Form::Pixels, Form::Metafile, Form::Object}) {
        SCOPED_TRACE(form_name(f));
        glib::IDEPage* p = gen::make<glib::IDEPage>();
        ASSERT_NE(p, nullptr);
        // Set before the image is given and still set at gen::destroy, the moment at which the
        // destructor consults it.
        p->ownsData = true;
        give(*p, f);
        EXPECT_HAVE_WANT(alive(f), 1u);
        gen::destroy(p);
        EXPECT_HAVE_WANT(alive(f), 0u);
    }
}

TEST_F(PageTest, MoveHandsOverTheImageWithoutCopying) {
    for (Form f : {Form::Pixels, Form::Metafile, Form::Object}) {
        for (bool owns : {false, true}) {
            SCOPED_TRACE(testing::Message() << form_name(f) << ", ownsData " << owns);
            glib::IDEPage src;
            scribble(src, 1);
            src.ownsData = owns;
            give(src, f);
            // The source's pointers are recorded first, because the move clears them.
            const i32 srcBits = src.bitsPerPixel;
            u32* pixels = src.pixels;
            plat::HENHMETAFILE metafile = src.metafile;
            glib::PageObject* object = src.object;
            const u64 madeBefore = blocks_made();

            glib::IDEPage dst;
            dst.CopyImageFrom(&src, false);
            EXPECT_HAVE_WANT(dst.pixels, pixels);
            EXPECT_HAVE_WANT(dst.metafile, metafile);
            EXPECT_HAVE_WANT(dst.object, object);
            EXPECT_HAVE_WANT(dst.bitsPerPixel, srcBits);
            // After a move both pages carry the same ownsData, but only the target still has the
            // pointers, so an owned image is freed once.
            expect_image_fields_equal(dst, src);

            EXPECT_HAVE_WANT(src.pixels, static_cast<u32*>(nullptr));
            EXPECT_HAVE_WANT(src.metafile, static_cast<plat::HENHMETAFILE>(nullptr));
            EXPECT_HAVE_WANT(src.object, static_cast<glib::PageObject*>(nullptr));
            // A moved-from page keeps its depth and size though its image is gone. Only the
            // pointers tell that it is empty.
            EXPECT_HAVE_WANT(src.bitsPerPixel, srcBits);
            EXPECT_HAVE_WANT(src.width, 4u);
            EXPECT_HAVE_WANT(src.height, 3u);

            EXPECT_HAVE_WANT(blocks_made() - madeBefore, 0u);
            EXPECT_HAVE_WANT(alive(f), 1u);
            EXPECT_HAVE_WANT(CountedObject::clones, 0);
            // An owning target frees the image in its destructor. For a host's image nobody else
            // would.
            if (!owns) take_back(dst);
        }
    }
}

// A duplicated pixel block has (bits × width + 31) / 32 words per row.
TEST_F(PageTest, DuplicatePixelsCopiesWholeRows) {
    // Rows are rounded up to whole words. At 1 bit and 33 pixels, (33 + 31) / 32 = 2 words, so two
    // rows take 16 bytes. At 24 bits and 3 pixels, (72 + 31) / 32 = 3 words, so two rows take 24.
    const struct {
        i32 bits;
        u32 width, height;
        u64 bytes;
    } cases[] = {
        {32, 3, 2, 24}, {1, 1, 1, 4}, {1, 33, 2, 16}, {4, 9, 1, 8}, {8, 5, 3, 24}, {24, 3, 2, 24}, {24, 1, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " x " << c.height);
        glib::IDEPage src;
        src.ownsData = true;
        src.bitsPerPixel = c.bits;
        src.width = c.width;
        src.height = c.height;
        src.pixels = new_pixels(static_cast<usize>(c.bytes));
        auto* srcBytes = reinterpret_cast<u8*>(src.pixels);
        // The largest case has 24 bytes, and up to there i * 7 + 1 never repeats or reaches zero,
        // the last being 162. A shifted or short copy therefore cannot compare equal.
        for (u64 i = 0; i < c.bytes; ++i) srcBytes[i] = static_cast<u8>(i * 7 + 1);

        glib::IDEPage dst;
        dst.CopyImageFrom(&src, true);
        ASSERT_NE(dst.pixels, nullptr);
        EXPECT_NE(dst.pixels, src.pixels);
        // Source and copy together take exactly twice the computed size, so the duplicate is not
        // rounded up any further.
        EXPECT_HAVE_WANT(bytes_live(), 2 * c.bytes);
        EXPECT_HAVE_WANT(std::memcmp(dst.pixels, src.pixels, static_cast<usize>(c.bytes)), 0);
        EXPECT_HAVE_WANT(dst.bitsPerPixel, c.bits);
        EXPECT_HAVE_WANT(dst.width, c.width);
        EXPECT_HAVE_WANT(dst.height, c.height);
        EXPECT_HAVE_WANT(src.pixels != nullptr, true);
    }
}

TEST_F(PageTest, DuplicateKeepsTheSourceOwnership) {
    glib::IDEPage src;
    scribble(src, 2);
    src.ownsData = false;
    src.SetPixels(new_pixels(5 * 4 * 4), 5, 4, false);
    {
        glib::IDEPage dst;
        dst.CopyImageFrom(&src, true);
        expect_image_fields_equal(dst, src);
        ASSERT_NE(dst.pixels, nullptr);
        EXPECT_NE(dst.pixels, src.pixels);
        // A non-owning copy is the host's to free, not the page's.
        EXPECT_HAVE_WANT(dst.ownsData, false);
        // The pointer is saved before ReleaseImage() clears it, or the copy could no longer be
        // freed.
        u32* copy = dst.pixels;
        dst.ReleaseImage();
        // Both the host's block and the copy survive: the duplicate took over ownsData false, so
        // releasing it frees nothing.
        EXPECT_HAVE_WANT(blocks_live(), 2u);
        free_pixels(copy);
    }
    take_back(src);
}

TEST_F(PageTest, DuplicateMetafileAndObjectGiveOwnCopies) {
    {
        SCOPED_TRACE("metafile");
        glib::IDEPage src;
        scribble(src, 3);
        src.ownsData = true;
        const char bytes[] = "enhanced metafile bytes";
        src.metafile = plat::metafile_create(bytes, sizeof bytes);
        src.bitsPerPixel = 17;  // any value: a duplicate is always 0 bits
        glib::IDEPage dst;
        dst.CopyImageFrom(&src, true);
        ASSERT_NE(dst.metafile, nullptr);
        EXPECT_NE(dst.metafile, src.metafile);
        EXPECT_HAVE_WANT(metafiles_live(), 2u);
        EXPECT_HAVE_WANT(plat::metafile_size(dst.metafile), sizeof bytes);
        EXPECT_HAVE_WANT(std::memcmp(plat::metafile_bytes(dst.metafile), bytes, sizeof bytes), 0);
        EXPECT_HAVE_WANT(dst.bitsPerPixel, 0);
        EXPECT_HAVE_WANT(dst.pixels, static_cast<u32*>(nullptr));
        expect_image_fields_equal(dst, src);
    }
    {
        SCOPED_TRACE("object");
        glib::IDEPage src;
        scribble(src, 4);
        src.ownsData = true;
        src.object = new CountedObject(42);
        src.bitsPerPixel = 17;
        glib::IDEPage dst;
        dst.CopyImageFrom(&src, true);
        ASSERT_NE(dst.object, nullptr);
        EXPECT_NE(dst.object, src.object);
        EXPECT_HAVE_WANT(CountedObject::clones, 1);
        EXPECT_HAVE_WANT(CountedObject::live, 2);
        // Clone() passes the value on, so 42 shows that the copy came from this object. The cast
        // holds because CountedObject is the only host object used here.
        EXPECT_HAVE_WANT(static_cast<CountedObject*>(dst.object)->value, 42);
        EXPECT_HAVE_WANT(dst.bitsPerPixel, 0);
        expect_image_fields_equal(dst, src);
    }
}

// When the copy cannot be made the page holds nothing, but the image fields
// (bits per pixel included) are still the source's.
TEST_F(PageTest, FailedDuplicateLeavesAnEmptyPageWithCopiedFields) {
    const struct {
        Form form;
        // The failure is started just before the copy and not while the pages are set up, which
        // need allocations that succeed.
        void (*fail)();
    } cases[] = {
        {Form::Pixels, [] { plat::virtual_fail_after(0); }},
        {Form::Metafile, [] { plat::metafile_fail_next_copy(); }},
        {Form::Object, [] { CountedObject::refuseClone = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(form_name(c.form));
        glib::IDEPage src;
        scribble(src, 6);
        src.ownsData = true;
        give(src, c.form);
        // An odd depth for all three forms. A successful metafile or object copy would set 0, so
        // finding 24 in the target shows that a failed one leaves the source's value.
        src.bitsPerPixel = 24;
        glib::IDEPage dst;
        dst.ownsData = true;
        give(dst, Form::Object);  // must still be dropped
        c.fail();
        dst.CopyImageFrom(&src, true);
        // Ended before the checks. The metafile case needs no such line, as its failure is asked
        // for one copy only.
        plat::virtual_fail_after(-1);
        CountedObject::refuseClone = false;

        EXPECT_HAVE_WANT(dst.pixels, static_cast<u32*>(nullptr));
        EXPECT_HAVE_WANT(dst.metafile, static_cast<plat::HENHMETAFILE>(nullptr));
        EXPECT_HAVE_WANT(dst.object, static_cast<glib::PageObject*>(nullptr));
        EXPECT_HAVE_WANT(dst.bitsPerPixel, 24);
        expect_image_fields_equal(dst, src);
        EXPECT_HAVE_WANT(alive(c.form), 1u);  // only the source's
        // In the object case the one object left is the source's, already checked above. In the
        // other two none may remain, since the target's old object had to go.
        if (c.form != Form::Object) EXPECT_HAVE_WANT(CountedObject::live, 0);
    }
}

// Pixels win over a metafile, a metafile over an object, when duplicating;
// a move takes all three.
TEST_F(PageTest, SourceHoldingSeveralFormsDuplicatesOnlyTheFirst) {
    glib::IDEPage src;
    // With ownership off, every page here leaves its images alone and the test frees them through
    // take_back().
    src.ownsData = false;
    give(src, Form::Pixels);
    give(src, Form::Metafile);
    give(src, Form::Object);
    src.bitsPerPixel = 32;
    // 2 x 2 at 32 bits is 16 bytes, the size of the block that give() made.
    src.width = 2;
    src.height = 2;
    {
        glib::IDEPage dst;
        dst.CopyImageFrom(&src, true);
        EXPECT_NE(dst.pixels, nullptr);
        EXPECT_HAVE_WANT(dst.metafile, static_cast<plat::HENHMETAFILE>(nullptr));
        EXPECT_HAVE_WANT(dst.object, static_cast<glib::PageObject*>(nullptr));
        EXPECT_HAVE_WANT(metafiles_live(), 1u);
        EXPECT_HAVE_WANT(CountedObject::clones, 0);
        take_back(dst);
    }
    {
        // Without pixels the metafile comes first.
        u32* pixels = src.pixels;
        // The pixels are hidden from the copy and put back at the end of the block, because the
        // move below expects all three forms.
        src.pixels = nullptr;
        glib::IDEPage dst;
        dst.CopyImageFrom(&src, true);
        EXPECT_NE(dst.metafile, nullptr);
        EXPECT_HAVE_WANT(dst.object, static_cast<glib::PageObject*>(nullptr));
        EXPECT_HAVE_WANT(CountedObject::clones, 0);
        take_back(dst);
        src.pixels = pixels;
    }
    {
        glib::IDEPage dst;
        plat::HENHMETAFILE metafile = src.metafile;
        glib::PageObject* object = src.object;
        u32* pixels = src.pixels;
        // This step has to come last, as it empties the source. take_back() then frees the three
        // originals through the target.
        dst.CopyImageFrom(&src, false);
        EXPECT_HAVE_WANT(dst.pixels, pixels);
        EXPECT_HAVE_WANT(dst.metafile, metafile);
        EXPECT_HAVE_WANT(dst.object, object);
        take_back(dst);
    }
}

TEST_F(PageTest, AssignmentCopiesPageFieldsButNotTheHostArrays) {
    glib::IDEPage src;
    scribble(src, 9);
    src.ownsData = true;
    std::vector<u32> words(12 * 11);
    // Each word is made from its index, so a row copied to the wrong place shows.
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<u32>(i * 2654435761u);
    src.SetPixels(words.data(), 12, 11, true);
    // Longer than the 64 bytes reserved, so the string has to grow.
    const std::string caption(100, 'x');
    src.text.assign(caption.c_str(), static_cast<u32>(caption.size()));
    // One element in each array, so that a target with a count of 0 shows they were skipped and
    // not merely empty at the source.
    src.bytes1.add(1);
    src.bytes2.add(2);

    glib::IDEPage dst;
    dst.ownsData = true;
    give(dst, Form::Metafile);
    dst = src;

    ASSERT_NE(dst.pixels, nullptr);
    EXPECT_NE(dst.pixels, src.pixels);
    EXPECT_HAVE_WANT(std::vector<u32>(dst.pixels, dst.pixels + words.size()), words);
    EXPECT_HAVE_WANT(metafiles_live(), 0u);  // the target owned its old metafile
    EXPECT_HAVE_WANT(dst.bitsPerPixel, 32);
    expect_image_fields_equal(dst, src);
    EXPECT_HAVE_WANT(dst.text.length(), 100u);
    EXPECT_HAVE_WANT(std::string(dst.text.data), caption);
    EXPECT_HAVE_WANT(dst.pageValue1, src.pageValue1);
    EXPECT_HAVE_WANT(dst.unreferenced, src.unreferenced);
    EXPECT_HAVE_WANT(dst.pageValue2, src.pageValue2);
    EXPECT_HAVE_WANT(dst.pageValue3, src.pageValue3);
    EXPECT_HAVE_WANT(dst.pageValue4, src.pageValue4);
    EXPECT_HAVE_WANT(dst.delay, src.delay);
    EXPECT_HAVE_WANT(dst.resolutionX, src.resolutionX);
    EXPECT_HAVE_WANT(dst.resolutionY, src.resolutionY);

    EXPECT_HAVE_WANT(dst.bytes1.count, 0u);
    EXPECT_HAVE_WANT(dst.bytes2.count, 0u);
    // The source has 59 to 62 in these four fields. The target keeps its own zeros, since
    // assignment leaves quad alone as it does the byte arrays.
    EXPECT_HAVE_WANT(dst.quad.a, 0u);
    EXPECT_HAVE_WANT(dst.quad.b, 0u);
    EXPECT_HAVE_WANT(dst.quad.c, 0u);
    EXPECT_HAVE_WANT(dst.quad.d, 0u);

    // Assigning an empty text afterwards empties the target's.
    glib::IDEPage blank;
    // The blank page does not own its data, yet the target's block must be freed: it is dropped
    // under the target's old flag before the blank page's flag replaces it.
    dst = blank;
    EXPECT_HAVE_WANT(dst.text.length(), 0u);
    EXPECT_HAVE_WANT(dst.text.data[0], '\0');
    EXPECT_HAVE_WANT(dst.pixels, static_cast<u32*>(nullptr));
    EXPECT_HAVE_WANT(dst.bitsPerPixel, -1);
    EXPECT_HAVE_WANT(blocks_live(), 1u);  // only the source's block is left
}

// A page assigned to itself must not drop the image it is about to copy.
TEST_F(PageTest, SelfAssignmentChangesNothing) {
    for (Form f : {Form::Pixels, Form::Metafile, Form::Object}) {
        SCOPED_TRACE(form_name(f));
        glib::IDEPage p;
        scribble(p, 8);
        p.ownsData = true;
        give(p, f);
        p.text.assign("self", 4);
        u32* pixels = p.pixels;
        plat::HENHMETAFILE metafile = p.metafile;
        glib::PageObject* object = p.object;
        const i32 bits = p.bitsPerPixel;
        const u64 madeBefore = blocks_made();

        // Assigning through a reference keeps compilers from warning about a plain p = p. Both
        // names mean the same page.
        glib::IDEPage& same = p;
        p = same;
        EXPECT_HAVE_WANT(p.pixels, pixels);
        EXPECT_HAVE_WANT(p.metafile, metafile);
        EXPECT_HAVE_WANT(p.object, object);
        EXPECT_HAVE_WANT(p.bitsPerPixel, bits);
        EXPECT_HAVE_WANT(p.width, 11u);
        // Seed 8 gives 8 + 50 = 58. An ordinary assignment does not carry quad over, and here it
        // must not be reset either.
        EXPECT_HAVE_WANT(p.quad.a, 58u);
        EXPECT_HAVE_WANT(std::string(p.text.data), std::string("self"));
        EXPECT_HAVE_WANT(alive(f), 1u);
        // No new block and no clone: the image was left in place, not copied and then replaced by
        // its copy.
        EXPECT_HAVE_WANT(blocks_made() - madeBefore, 0u);
        EXPECT_HAVE_WANT(CountedObject::clones, 0);
    }
}

}  // namespace
