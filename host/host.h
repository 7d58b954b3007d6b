// The host side of the plug-in, as a host image viewer drives it: the four
// exports (linked in, or found in a module loaded at run time), a filter
// list with a create-filter function, a source record with pixel callbacks
// backed by the platform's pixel memory and a progress callback, and
// counters of every callback call. Used by the tests, the command-line
// host and the benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/progress.h"
#include "plugin/exports.h"

namespace host {

// The plug-in's four exports.
struct Exports {
    u32 (*getFilterInfo)(i32, FilterList*) = nullptr;
    u32 (*checkImageFormat)(VStream*, u32) = nullptr;
    u32 (*getFileInfo)(const char*, SourceDesc*, glib::ANIInfo**) = nullptr;
    u32 (*loadImageData)(const char*, SourceDesc*, glib::ImageLoad*) = nullptr;
};

// Opens a plug-in module and finds its exports; false with a message when
// it cannot. The module stays loaded for the life of the process.
bool load_module(const std::string& path, Exports* exports, std::string* error);

// Counters of one Host's callbacks.
struct Calls {
    int allocs = 0;        // pixel allocation calls
    int allocFailures = 0; // of which answered null
    int releases = 0;      // pixel release calls
    int releasesNonNull = 0;
    std::vector<void*> released;  // non-null pointers handed back
    int progress = 0;
    std::vector<int32_t> progressCurrent;  // `current` at each progress call
    std::vector<uint32_t> progressTotal;
    int creates = 0;
};

// What a description record said, kept after the record is destroyed.
struct Info {
    uint32_t formatId = 0;
    int32_t width = 0, height = 0;
    uint32_t bitsPerPixel = 0, imageCount = 0;
    int32_t fileSize = 0, modified = 0;
    bool hasName = false;
    std::string name;
    bool handedOut = false;  // a record reached the caller
};

// The source record of one export call, its callbacks routed to this object.
// One Host is active per thread (callbacks carry no context; each export
// calls them on the caller's thread).
class Host {
public:
    explicit Host(const Exports& exports);
    ~Host();  // destroys the pages and frees their pixels, as a host does

    // Loads from memory (a copy of the bytes is kept alive for the call).
    uint32_t load(const std::vector<uint8_t>& bytes, glib::ImageLoad* request = nullptr);
    uint32_t load_file(const std::string& path, glib::ImageLoad* request = nullptr);
    // Describes; the record is destroyed by the host kit and its values copied.
    uint32_t info(const std::vector<uint8_t>& bytes, Info* out);
    uint32_t info_file(const std::string& path, Info* out);

    // Pages in list order.
    uint32_t page_count() const { return source.pages.count; }
    glib::IDEPage* page(uint32_t i) const { return source.pages.data[i]; }
    // BGRA bytes of a page, top row first.
    std::vector<uint8_t> pixels(uint32_t i) const;
    std::vector<uint32_t> words(uint32_t i) const;

    // Frees every page and its pixels; the list is empty afterwards.
    void clear_pages();

    // Behaviour of the pixel allocation: fail the nth call (1-based), 0 never.
    int failAllocAt = 0;
    // Progress: answer false when `current` equals this (0 never).
    int32_t cancelAtSlot = 0;
    bool useProgress = true;
    // Fill new pixel memory with this byte (0: leave as allocated).
    uint8_t fillPixels = 0;
    // Asked at every progress call after the counters; false cancels.
    std::function<bool(const ProgressDesc&)> onProgress;

    Exports exports;

    Calls calls;
    SourceDesc source;
    std::vector<uint8_t> memoryCopy;

    static thread_local Host* active;
};

// A filter list as a host keeps one: an owning array of descriptors made by
// its create-filter function, which records the arguments of every call.
struct CreateCall {
    uint32_t formatId;
    int32_t signatureLength;
    int32_t signatureMode;
    std::string signature;  // "(null)" for a null pointer
    std::string extension;
    std::string filterText;
    std::string moduleName;
};

class FilterRegistry {
public:
    explicit FilterRegistry(u32 capacity = 64, u32 growBy = 32);
    ~FilterRegistry();
    FilterList list;
    gen::array_ptr<FilterDesc> filters;
    std::vector<CreateCall> created;
    static thread_local FilterRegistry* active;
};

std::string fourcc(uint32_t code);

// Pixel memory as a host would hand it out.
void* host_alloc_pixels(u32 width, u32 height, u32 bitsPerPixel, u32 one);

}  // namespace host
