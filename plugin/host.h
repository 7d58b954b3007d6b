// Records and callbacks shared with the host. Members the library does not
// use are kept as opaque bytes so that the used ones sit at their agreed
// offsets on the 32-bit target.
#pragma once

#include "gen/array.h"
#include "gen/array_ptr.h"
#include "glib/page.h"
#include "platform/platform.h"
#include "stream/vstream.h"

struct ProgressDesc;
struct FilterDesc;

typedef u32 (*CheckFormatFn)(VStream* stream, u32 formatId);
typedef FilterDesc* (*CreateFilterFn)(u32 formatId, i32 signatureLength, i32 signatureMode, const char* signature,
                                      const char* extension, const char* filterText, const char* moduleName);
// width, height, bits per pixel (always 32), always 1 -> VirtualAlloc memory
// of width * height * 4 bytes, or null.
typedef void* (*PixelAllocFn)(u32 width, u32 height, u32 bitsPerPixel, u32 one);
typedef void (*PixelReleaseFn)(void* pixels);
// Only the low 8 bits of the result count; 0 before a frame cancels.
typedef u32 (*ProgressFn)(ProgressDesc* progress);
typedef void* (*BlockAllocFn)(usize bytes);
typedef void (*BlockReleaseFn)(void* block);
typedef void* (*BlockReallocFn)(void* block, usize bytes);

// The host's registration record.
struct FilterList {
    CreateFilterFn createFilter;
    gen::array_ptr<FilterDesc>* filters;
    u32 interfaceVersion;
};

// The host's filter descriptor. The destructor is part of the agreement: an
// owning list deletes the descriptors it cuts off.
struct FilterDesc {
    FilterDesc() : text1(64, 32), text2(64, 32), text3(64, 32), text4(64, 32), filterFlag(0), module(nullptr),
                   checkFormat(nullptr) {}
    // Members are destroyed in reverse order after the body: the character
    // array at offset 84 first, the one at offset 12 last.
    ~FilterDesc() {
        if (module != nullptr) plat::FreeLibrary(module);
    }

    u8 host0[12];
    gen::array<char> text1;
    gen::array<char> text2;
    gen::array<char> text3;
    gen::array<char> text4;
    u8 host108;
    u8 filterFlag;
    u8 host110[2];
    plat::HMODULE module;
    u8 host116[20];
    CheckFormatFn checkFormat;
};

// The host's description of one source: file or memory block, pixel and
// progress callbacks, and the page list that receives decoded images.
struct SourceDesc {
    // A host makes its own; this one gives every member a neutral value and
    // a page list with the library's usual sizes.
    explicit SourceDesc(u32 pageCapacity = 64, u32 pageGrowBy = 32, int ownsPages = 1)
        : host0{}, allocPixels(nullptr), releasePixels(nullptr), progress(nullptr), progressContext(0),
          pages(pageCapacity, pageGrowBy, ownsPages), host56{}, memory(nullptr), host68(0), memoryLength(0),
          host76{}, allocBlock(nullptr), releaseBlock(nullptr), reallocBlock(nullptr), initialBlockSize(0),
          blockGrowBy(0) {}

    u8 host0[12];
    PixelAllocFn allocPixels;
    PixelReleaseFn releasePixels;
    ProgressFn progress;  // may be null
    u32 progressContext;
    gen::array_ptr<glib::IDEPage> pages;
    u8 host56[8];
    void* memory;
    u32 host68;
    u32 memoryLength;  // not 0: the memory block is the source
    u8 host76[8];
    BlockAllocFn allocBlock;  // may be null
    BlockReleaseFn releaseBlock;
    BlockReallocFn reallocBlock;  // may be null
    u32 initialBlockSize;         // 0 means 65535
    u32 blockGrowBy;              // 0 means 65535
};

TAMB_ASSERT_OFFSET(FilterList, filters, 4);
TAMB_ASSERT_OFFSET(FilterList, interfaceVersion, 8);
TAMB_ASSERT_OFFSET(FilterDesc, text1, 12);
TAMB_ASSERT_OFFSET(FilterDesc, text2, 36);
TAMB_ASSERT_OFFSET(FilterDesc, text3, 60);
TAMB_ASSERT_OFFSET(FilterDesc, text4, 84);
TAMB_ASSERT_OFFSET(FilterDesc, filterFlag, 109);
TAMB_ASSERT_OFFSET(FilterDesc, module, 112);
TAMB_ASSERT_OFFSET(FilterDesc, checkFormat, 136);
TAMB_ASSERT_SIZE(FilterDesc, 140);
TAMB_ASSERT_OFFSET(SourceDesc, allocPixels, 12);
TAMB_ASSERT_OFFSET(SourceDesc, releasePixels, 16);
TAMB_ASSERT_OFFSET(SourceDesc, progress, 20);
TAMB_ASSERT_OFFSET(SourceDesc, progressContext, 24);
TAMB_ASSERT_OFFSET(SourceDesc, pages, 28);
TAMB_ASSERT_OFFSET(SourceDesc, memory, 64);
TAMB_ASSERT_OFFSET(SourceDesc, memoryLength, 72);
TAMB_ASSERT_OFFSET(SourceDesc, allocBlock, 84);
TAMB_ASSERT_OFFSET(SourceDesc, releaseBlock, 88);
TAMB_ASSERT_OFFSET(SourceDesc, reallocBlock, 92);
TAMB_ASSERT_OFFSET(SourceDesc, initialBlockSize, 96);
TAMB_ASSERT_OFFSET(SourceDesc, blockGrowBy, 100);
TAMB_ASSERT_SIZE(SourceDesc, 104);
