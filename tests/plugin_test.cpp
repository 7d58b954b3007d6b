// The exports as a host meets them: registration, the format check, the
// sources, the dispatch of LoadImageData, and GetFileInfo for icons.
#include <gtest/gtest.h>

#include "tests/kit/builder.h"
#include "tests/kit/host_kit.h"
#include "tests/kit/temp_file.h"
#include "platform/linux/accounting.h"
#include "plugin/codes.h"
#include "plugin/stream_source.h"

using kit::Bytes;
using kit::Image;
using kit::TestHost;

namespace {

using kit::TempFile;

// ---- registration ----

TEST(Registration, ThreeFormatsInOrderWithTheirTexts) {
    kit::TestFilterList host;
    // Index 0 does the whole registration: one call fills the list with all three descriptors and
    // sets the interface version.
    ASSERT_EQ(GetFilterInfo(0, &host.list), RCOK);
    EXPECT_EQ(host.list.interfaceVersion, 0x702u);
    // Fatal checks, because the loops below index the recorded calls and the list up to 2.
    ASSERT_EQ(host.filters.count, 3u);
    ASSERT_EQ(host.created.size(), 3u);
    // The order of the rows is part of the check, as row i is compared with the i-th create call.
    // The animated cursor's signature has 12 characters, matching its length field. The other two
    // have length 0 and are recognised through CheckImageFormat instead.
    const kit::CreateCall want[] = {
        {FORMAT_ANI, 12, -1, "RIFF????ACON", "ani", "|ANI - Windows Cursor|*.ani", "tamb"},
        {FORMAT_CUR, 0, 0, "(null)", "cur", "|CUR - Windows Cursor|*.cur", "tamb"},
        {FORMAT_ICO, 0, 0, "(null)", "ico", "|ICO - Windows Icon|*.ico", "tamb"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].extension);
        const kit::CreateCall& have = host.created[i];
        EXPECT_EQ(have.formatId, want[i].formatId);
        EXPECT_EQ(have.signatureLength, want[i].signatureLength);
        EXPECT_EQ(have.signatureMode, want[i].signatureMode);
        EXPECT_EQ(have.signature, want[i].signature);
        EXPECT_EQ(have.extension, want[i].extension);
        EXPECT_EQ(have.filterText, want[i].filterText);
        EXPECT_EQ(have.moduleName, want[i].moduleName);
    }
    // The animated cursor descriptor is left as the host made it.
    EXPECT_EQ(host.filters.data[0]->filterFlag, 0);
    EXPECT_EQ(host.filters.data[0]->checkFormat, nullptr);
    // Starts at 1 to skip the animated cursor. Both remaining descriptors must have the flag set
    // and share one check function, which is told the format through its argument.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(host.filters.data[i]->filterFlag, 1);
        EXPECT_EQ(host.filters.data[i]->checkFormat, &CheckImageFormat);
    }
}

TEST(Registration, OtherIndexTouchesNothing) {
    kit::TestFilterList host;
    // A value that registration would replace with 0x702, so finding 7 afterwards shows that the
    // other indexes left the list alone.
    host.list.interfaceVersion = 7;
    EXPECT_EQ(GetFilterInfo(1, &host.list), RCOK);
    EXPECT_EQ(GetFilterInfo(-1, &host.list), RCOK);
    EXPECT_EQ(host.list.interfaceVersion, 7u);
    EXPECT_EQ(host.filters.count, 0u);
    EXPECT_TRUE(host.created.empty());
}

TEST(Registration, AppendsToWhatTheListHolds) {
    // In the last row two calls append six descriptors. Four fit, and the fifth makes the list
    // grow by its step, 4 + 32 = 36, which also holds the sixth. In the middle row 2 + 3 = 5 stays
    // within 64, so the capacity does not move.
    struct Case {
        u32 capacity, growBy, existing, calls;
        u32 wantCount, wantCapacity;
    } cases[] = {
        {0, 1, 0, 1, 3, 3},     // grows one slot at a time
        {64, 32, 2, 1, 5, 64},  // the old descriptors stay first
        {4, 32, 0, 2, 6, 36},   // every call appends three more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", " << c.existing << " held");
        kit::TestFilterList host(c.capacity, c.growBy);
        // Keeps the addresses of the descriptors added beforehand, only to compare them later.
        // They are not freed here.
        std::vector<FilterDesc*> old;
        for (u32 i = 0; i < c.existing; ++i) {
            old.push_back(gen::make<FilterDesc>());
            host.filters.add(old.back());
        }
        for (u32 i = 0; i < c.calls; ++i) {
            ASSERT_EQ(GetFilterInfo(0, &host.list), RCOK);
            EXPECT_EQ(host.list.interfaceVersion, 0x702u);
        }
        EXPECT_EQ(host.filters.count, c.wantCount);
        EXPECT_EQ(host.filters.capacity, c.wantCapacity);
        // The same pointers must sit in the same slots, so registration neither replaces nor
        // reorders what was there.
        for (u32 i = 0; i < c.existing; ++i) EXPECT_EQ(host.filters.data[i], old[i]);
    }
}

// A host list that cannot take another descriptor: its step cannot be added
// to its capacity, so the second append throws inside the library. The
// descriptor just made must not be left to nobody, and the failure must not
// look like success. Each descriptor carries a module handle of its own, so
// its destruction shows as a FreeLibrary of that handle.
FilterDesc* create_with_module(u32 formatId, i32, i32, const char*, const char*, const char*, const char*) {
    // Everything but the format id is ignored. The id becomes the module handle, so a FreeLibrary
    // record names the descriptor that was destroyed.
    FilterDesc* d = gen::make<FilterDesc>();
    d->module = reinterpret_cast<plat::HMODULE>(static_cast<uintptr_t>(formatId));
    return d;
}

TEST(Registration, ListThatCannotGrowKeepsWhatItTookAndNothingLeaks) {
    // Read before the inner scope opens, so the counts cover both the descriptor destroyed during
    // the call and the one destroyed with the list.
    u64 freedBefore = plat::free_library_calls();
    {
        // Capacity 1 takes the first descriptor without growing. The second needs 1 + 0xFFFFFFFF
        // slots, which does not fit in 32 bits, so growing has to fail without any huge allocation
        // being tried.
        gen::array_ptr<FilterDesc> filters(1, 0xFFFFFFFFu, 1);
        FilterList list = {create_with_module, &filters, 0};
        EXPECT_EQ(GetFilterInfo(0, &list), OMEM);
        // The version is set even though registration fails, so a host cannot take it as a sign of
        // success. The return value has to be checked.
        EXPECT_EQ(list.interfaceVersion, 0x702u);
        ASSERT_EQ(filters.count, 1u);
        EXPECT_EQ(filters.data[0]->module, reinterpret_cast<plat::HMODULE>(uintptr_t(FORMAT_ANI)));
        // The cursor descriptor was destroyed; the icon one never made.
        EXPECT_EQ(plat::free_library_calls(), freedBefore + 1);
        // The handle identifies the victim: the cursor descriptor, made but never accepted by the
        // list. The animated cursor's descriptor belongs to the list and must not be freed yet.
        EXPECT_EQ(plat::last_freed_library(), reinterpret_cast<plat::HMODULE>(uintptr_t(FORMAT_CUR)));
    }
    // The list destroyed the one it holds.
    EXPECT_EQ(plat::free_library_calls(), freedBefore + 2);
    EXPECT_EQ(plat::last_freed_library(), reinterpret_cast<plat::HMODULE>(uintptr_t(FORMAT_ANI)));
}

// A host whose create-filter function makes no descriptor for the cursor
// format: nothing null reaches its list, what was made before stays, and the
// answer says registration did not finish.
FilterDesc* create_but_no_cursor(u32 formatId, i32 a, i32 b, const char* c, const char* d, const char* e,
                                 const char* f) {
    // Only the cursor request fails. The other formats get real descriptors, so the icon could
    // still be registered if the loop went on.
    return formatId == FORMAT_CUR ? nullptr : create_with_module(formatId, a, b, c, d, e, f);
}

TEST(Registration, CreateFilterThatGivesNothingEndsIt) {
    // Four slots are more than the three descriptors need, so the failure can come only from the
    // missing descriptor and not from growth.
    gen::array_ptr<FilterDesc> filters(4, 4, 1);
    FilterList list = {create_but_no_cursor, &filters, 0};
    EXPECT_EQ(GetFilterInfo(0, &list), OMEM);
    // One entry means that the icon was not added either: registration stops at the first
    // descriptor it cannot get and does not skip it.
    ASSERT_EQ(filters.count, 1u);
    EXPECT_EQ(filters.data[0]->module, reinterpret_cast<plat::HMODULE>(uintptr_t(FORMAT_ANI)));
}

TEST(Registration, DescriptorDestructorReleasesTheModule) {
    u64 before = plat::free_library_calls();
    FilterDesc* d = gen::make<FilterDesc>();
    // The number is just a recognisable handle. It is compared as a value and stands for no loaded
    // module.
    d->module = reinterpret_cast<plat::HMODULE>(0x1234);
    gen::destroy(d);
    EXPECT_EQ(plat::free_library_calls(), before + 1);
    EXPECT_EQ(plat::last_freed_library(), reinterpret_cast<plat::HMODULE>(0x1234));
    gen::destroy(gen::make<FilterDesc>());  // no module: nothing to release
    EXPECT_EQ(plat::free_library_calls(), before + 1);
}

// ---- format check ----

u32 check(const Bytes& bytes, u32 format, i32 startAt = 0) {
    // The stream needs a writable pointer, so it gets a private copy. An empty input is padded
    // with one byte to have a valid address, but the stream is still given the original size, 0.
    Bytes copy = bytes;
    if (copy.empty()) copy.push_back(0);
    VMemStream stream(copy.data(), u32(bytes.size()));
    // Moves the stream before the check. The default start of 0 is the normal case, and other
    // values test that the check finds the beginning by itself.
    stream.Seek(startAt, 0);
    return CheckImageFormat(&stream, format);
}

TEST(FormatCheck, Answers) {
    // The sound image from which the damaged ones are copied. Each variant changes the fields it
    // is about, so the answer depends on those.
    Image good = kit::pattern_image(16, 16, 8);
    Bytes icon = kit::build_icon({good});
    Bytes cursor = kit::build_icon({good}, 2);
    Image twoBits = kit::pattern_image(4, 4, 2);
    Image zeroWidth = good;
    zeroWidth.biWidth = 0;
    Image zeroHeight = good;
    zeroHeight.biHeight = 0;
    Image negative = good;
    // Only zero sizes are rejected. This image has negative width and height and unusual size and
    // compression fields, and still has to pass, so the check must not be tightened into a full
    // validation.
    negative.biWidth = -16;
    negative.biHeight = -32;
    negative.biSize = 7;
    negative.biCompression = 3;
    kit::IconFile noEntries;
    noEntries.images = {good};
    // Overrides the stored count, so the header claims no entries although an image was supplied.
    noEntries.idCount = 0;
    kit::IconFile pastEnd;
    pastEnd.images = {good};
    // Points far beyond the end of this small file, so the entry can be read but the image header
    // cannot.
    pastEnd.offsets = {100000};
    kit::IconFile reserved;
    reserved.images = {good};
    reserved.reserved = 1;
    kit::IconFile type3;
    type3.images = {good};
    type3.type = 3;

    // Files that end too early answer BADI and readable but unsuitable ones NSUP. The file header
    // takes 6 bytes and one entry 16, so a cut at 22 leaves no image header and 22 + 39 stops one
    // byte short of its 40 bytes. A 2-bit image is refused only in first place, because the check
    // does not judge the later ones.
    struct Case {
        const char* what;
        Bytes file;
        u32 format;
        u32 want;
    } cases[] = {
        {"icon as icon", icon, FORMAT_ICO, RCOK},
        {"icon as cursor", icon, FORMAT_CUR, NSUP},
        {"cursor as cursor", cursor, FORMAT_CUR, RCOK},
        {"cursor as icon", cursor, FORMAT_ICO, NSUP},
        {"icon as animated cursor", icon, FORMAT_ANI, NSUP},
        {"cursor as animated cursor", cursor, FORMAT_ANI, NSUP},
        {"no entries", kit::build_icon(noEntries), FORMAT_ICO, NSUP},
        {"reserved word set", kit::build_icon(reserved), FORMAT_ICO, NSUP},
        {"type 3", kit::build_icon(type3), FORMAT_ICO, NSUP},
        {"5 bytes", kit::cut(icon, 5), FORMAT_ICO, BADI},
        {"header and one entry only", kit::cut(icon, 22), FORMAT_ICO, BADI},
        {"image offset past the end", kit::build_icon(pastEnd), FORMAT_ICO, BADI},
        {"image header cut", kit::cut(icon, 22 + 39), FORMAT_ICO, BADI},
        {"2-bit first image", kit::build_icon({twoBits}), FORMAT_ICO, NSUP},
        {"2-bit second image", kit::build_icon({good, twoBits}), FORMAT_ICO, RCOK},
        {"zero width", kit::build_icon({zeroWidth}), FORMAT_ICO, NSUP},
        {"zero height", kit::build_icon({zeroHeight}), FORMAT_ICO, NSUP},
        {"negative sizes and odd fields pass", kit::build_icon({negative}), FORMAT_ICO, RCOK},
        {"empty stream", Bytes(), FORMAT_ICO, BADI},
    };
    for (const Case& c : cases) {
        // The case is named in the message and both codes are printed as four characters, so a
        // failure can be read without looking up numbers.
        u32 have = check(c.file, c.format);
        EXPECT_EQ(have, c.want) << c.what << ": have " << kit::fourcc(have) << ", want " << kit::fourcc(c.want);
    }
}

TEST(FormatCheck, StartingPositionDoesNotMatter) {
    Bytes icon = kit::build_icon({kit::pattern_image(16, 16, 8)});
    // Position 30 is inside the first image header and the next call starts at the very end. Both
    // pass only if the check seeks to the start before it reads.
    EXPECT_EQ(check(icon, FORMAT_ICO, 30), RCOK);
    EXPECT_EQ(check(icon, FORMAT_ICO, i32(icon.size())), RCOK);
}

// ---- sources ----

TEST(Sources, MemoryLengthSelectsTheSource) {
    u8 five[5] = {1, 2, 3, 4, 5};
    SourceDesc desc;
    desc.memory = five;
    desc.memoryLength = 5;
    {
        // The path cannot be opened, so a working stream proves that the nonzero memory length
        // chose the block.
        StreamSource s("/nonexistent/file", &desc, "rb");
        ASSERT_NE(s.memoryStream, nullptr);
        EXPECT_EQ(s.fileStream, nullptr);
        EXPECT_FALSE(s.Failed());
        EXPECT_EQ(s.stream->GetSize(), 5);
    }
    // Checked after the scope so that the destructor has run. A read source must not hand anything
    // back, or the caller's pointer would be replaced.
    EXPECT_EQ(desc.memory, five) << "a read source leaves the record as it was";
    EXPECT_EQ(desc.memoryLength, 5u);

    desc.memoryLength = 0;  // the block is ignored: the path is opened
    // The record still holds the pointer to the five bytes, so the length and not the pointer
    // makes the choice.
    StreamSource missing("/nonexistent/file", &desc, "rb");
    // The file stream object exists although the open failed. Callers have to ask Failed() and
    // cannot rely on a null pointer.
    EXPECT_NE(missing.fileStream, nullptr);
    EXPECT_TRUE(missing.Failed());
    EXPECT_FALSE(missing.handsBack);
}

TEST(Sources, WrittenMemoryIsHandedBack) {
    SourceDesc desc;
    // In write mode the length only selects memory. No block is supplied, and the 1 is not the
    // size of the result.
    desc.memoryLength = 1;
    {
        StreamSource s("", &desc, "wb");
        EXPECT_TRUE(s.handsBack);
        EXPECT_FALSE(s.Failed()) << "an empty write source is not a failure";
        // The write stream starts with this capacity before anything is written. The length handed
        // back later is the number of bytes written, 10, and not this figure.
        ASSERT_EQ(s.memoryStream->capacity, 65535u);
        EXPECT_EQ(s.stream->Write("0123456789", 1, 10), 10u);
    }
    // The record is filled when the source is destroyed at the end of the scope above, so it must
    // be read only after that.
    ASSERT_NE(desc.memory, nullptr);
    EXPECT_EQ(desc.memoryLength, 10u);
    EXPECT_EQ(std::string(static_cast<char*>(desc.memory), 10), "0123456789");
    // The block now belongs to the caller and is released with plat::free, the counterpart of the
    // allocator that the stream uses.
    plat::free(desc.memory);
}

TEST(Sources, WriteModeFileThatCannotBeCreated) {
    SourceDesc desc;
    // The record is left at its defaults, so the path is used. Unlike a memory source opened for
    // writing, a file opened for writing can fail at once.
    StreamSource s("/nonexistent/dir/file", &desc, "w");
    EXPECT_TRUE(s.writeMode);
    EXPECT_TRUE(s.Failed());
}

TEST(Sources, FileAndMemoryGiveIdenticalPages) {
    // Two images of different size and depth, so more than one kind of page is compared between
    // the sources.
    Bytes file = kit::build_icon({kit::pattern_image(16, 16, 4), kit::pattern_image(32, 32, 32)});
    TempFile temp(file);
    TestHost fromMemory, fromFile;
    ASSERT_EQ(fromMemory.load(file), RCOK);
    ASSERT_EQ(fromFile.load_file(temp.path), RCOK);
    // The counts are fatal checks, because the loop reads pages 0 and 1 of both hosts.
    ASSERT_EQ(fromMemory.page_count(), 2u);
    ASSERT_EQ(fromFile.page_count(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(fromMemory.page(i)->width, fromFile.page(i)->width);
        EXPECT_EQ(fromMemory.pixels(i), fromFile.pixels(i));
    }
}

// ---- LoadImageData dispatch ----

TEST(Loading, DispatchAnswers) {
    Bytes riffNotAcon = kit::riff({});
    // In a RIFF file the form name starts at byte 8, after the tag and the length. Changing its
    // first letter turns ACON into WCON and leaves everything else valid.
    riffNotAcon[8] = 'W';
    // Five bytes cannot hold the 6-byte icon header, hence BADI. The 8-byte RIFF is long enough
    // for that header but ends before the form name, so it is neither an icon nor an animated
    // cursor and gets NSUP. An animated cursor with no content still loads successfully.
    struct Case {
        const char* what;
        Bytes file;
        u32 want;
    } cases[] = {
        {"5 bytes", Bytes{0, 0, 1, 0, 1}, BADI},
        {"type 3", Bytes{0, 0, 3, 0, 1, 0}, NSUP},
        {"RIFF of another form", riffNotAcon, NSUP},
        {"8 bytes not starting with zeros", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}, NSUP},
        {"empty animated cursor", kit::riff({}), RCOK},
    };
    for (const Case& c : cases) {
        // A host for each case, so pages or state from one load cannot affect the next answer.
        TestHost host;
        u32 have = host.load(c.file);
        EXPECT_EQ(have, c.want) << c.what << ": have " << kit::fourcc(have) << ", want " << kit::fourcc(c.want);
    }
    TestHost host;
    EXPECT_EQ(host.load_file("/nonexistent/file.ico"), MISS);
}

// ---- GetFileInfo for icons and cursors ----

TEST(FileInfo, IconsAndCursors) {
    Image first = kit::pattern_image(32, 32, 8);
    Image odd = kit::pattern_image(16, 16, 4);
    // The stored height covers the colour rows and the mask, so it is halved. -63 gives -31
    // because division rounds toward zero, where a right shift would give -32. The sign is kept.
    odd.biHeight = -63;
    kit::IconFile empty;
    // The record starts with FORMAT_ANI and a count of 1, and fields change only as parts are
    // read. Five bytes or type 3 change nothing. A valid header sets format and name, so files cut
    // later have those but keep the count of 1. The cut at 6 + 48 + 20 = 74 is halfway through the
    // first image header, and 6 + 16 + 8 = 30 halfway through the second entry. With no entries
    // the call succeeds and the count is 0.
    struct Case {
        const char* what;
        Bytes file;
        u32 want;
        kit::Info info;
    } cases[] = {
        {"three-image icon", kit::build_icon({first, kit::pattern_image(16, 16, 4), kit::pattern_image(48, 48, 32)}),
         RCOK, {FORMAT_ICO, 32, 32, 8, 3, 0, 0, true, "Windows Icon", true}},
        {"cursor", kit::build_icon({first}, 2), RCOK, {FORMAT_CUR, 32, 32, 8, 1, 0, 0, true, "Windows Cursor", true}},
        {"negative odd height", kit::build_icon({odd}), RCOK, {FORMAT_ICO, 16, -31, 4, 1, 0, 0, true, "Windows Icon", true}},
        {"no entries", kit::build_icon(empty), RCOK, {FORMAT_ICO, 0, 0, 0, 0, 0, 0, true, "Windows Icon", true}},
        {"first entry cut", kit::cut(kit::build_icon({first}), 12), BADI,
         {FORMAT_ICO, 0, 0, 0, 1, 0, 0, true, "Windows Icon", true}},
        {"image header cut", kit::cut(kit::build_icon({first}), 50), BADI,
         {FORMAT_ICO, 0, 0, 0, 1, 0, 0, true, "Windows Icon", true}},
        // The count comes with the first image's values, or not at all.
        {"three images, cut in the first image header", kit::cut(kit::build_icon({first, first, first}), 6 + 48 + 20),
         BADI, {FORMAT_ICO, 0, 0, 0, 1, 0, 0, true, "Windows Icon", true}},
        {"three images, cut in the second entry", kit::cut(kit::build_icon({first, first, first}), 6 + 16 + 8), BADI,
         {FORMAT_ICO, 0, 0, 0, 1, 0, 0, true, "Windows Icon", true}},
        {"type 3", Bytes{0, 0, 3, 0, 1, 0}, NSUP, {FORMAT_ANI, 0, 0, 0, 1, 0, 0, false, "", true}},
        {"5 bytes", Bytes{0, 0, 1, 0, 1}, BADI, {FORMAT_ANI, 0, 0, 0, 1, 0, 0, false, "", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        kit::Info have;
        u32 r = host.info(c.file, &have);
        EXPECT_EQ(r, c.want) << "have " << kit::fourcc(r) << ", want " << kit::fourcc(c.want);
        EXPECT_EQ(kit::fourcc(have.formatId), kit::fourcc(c.info.formatId));
        EXPECT_EQ(have.width, c.info.width);
        EXPECT_EQ(have.height, c.info.height);
        EXPECT_EQ(have.bitsPerPixel, c.info.bitsPerPixel);
        EXPECT_EQ(have.imageCount, c.info.imageCount);
        // The size is compared with the real length of the input, also for failed reads. The zeros
        // in the table's size and time columns are placeholders and are not used.
        EXPECT_EQ(have.fileSize, i32(c.file.size()));
        EXPECT_EQ(have.modified, 0) << "a memory source has no time";
        EXPECT_EQ(have.hasName, c.info.hasName);
        EXPECT_EQ(have.name, c.info.name);
    }
}

TEST(FileInfo, FileSourceHasSizeAndTime) {
    Bytes file = kit::build_icon({kit::pattern_image(16, 16, 4)});
    TempFile temp(file);
    TestHost host;
    kit::Info have;
    ASSERT_EQ(host.info_file(temp.path, &have), RCOK);
    EXPECT_EQ(have.fileSize, i32(file.size()));
    // The file is written while the test runs, so its exact time is unknown. A lower bound is
    // enough to tell a real time from the 0 of a memory source.
    EXPECT_GT(have.modified, 1600000000);
}

TEST(FileInfo, MissingFileHandsOutDefaults) {
    TestHost host;
    kit::Info have;
    EXPECT_EQ(host.info_file("/nonexistent/file.ani", &have), MISS);
    EXPECT_TRUE(have.handedOut) << "the record is the caller's even on failure";
    // With nothing read, the record shows its defaults: the animated cursor format, an image count
    // of 1, zero sizes and no name. Callers must go by the return value, since these look like a
    // description of a file.
    EXPECT_EQ(kit::fourcc(have.formatId), "2ANI");
    EXPECT_EQ(have.width, 0);
    EXPECT_EQ(have.height, 0);
    EXPECT_EQ(have.bitsPerPixel, 0u);
    EXPECT_EQ(have.imageCount, 1u);
    EXPECT_FALSE(have.hasName);
}

TEST(FileInfo, NoMemoryForTheRecord) {
    TestHost host;
    Bytes file = kit::build_icon({kit::pattern_image(16, 16, 4)});
    // Each round lets n object allocations succeed and fails all later ones, so the first failure
    // moves one allocation deeper every time.
    for (long n = 0; n < 6; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
        plat::objects_fail_after(n);
        kit::Info have;
        u32 r = host.info(file, &have);
        // Switched off before the checks, so that neither they nor the destructors run with
        // allocations still failing.
        plat::objects_fail_after(-1);
        // Both answers are allowed because the call may need no more than n objects, in which case
        // the switch never takes effect. Any other code would mean that the lack of memory was
        // reported as something else.
        EXPECT_TRUE(r == OMEM || r == RCOK) << kit::fourcc(r);
        // When the very first allocation fails there is no record to hand out. For larger n only
        // the return code is checked.
        if (n == 0) {
            EXPECT_FALSE(have.handedOut);
        }
    }
}

}  // namespace
