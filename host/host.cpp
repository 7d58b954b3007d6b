/*
 * Plays the host for a plug-in: it fills a source record, calls the exports and keeps what comes
 * back for inspection. The callbacks receive no context, so they find their Host or FilterRegistry
 * through a thread-local active pointer, which must be set before an export runs. Constructors set
 * it, and each load or info call sets it again, so several Hosts can take turns on one thread.
 * Loaded pages stay in source.pages until clear_pages, while description records are copied and
 * destroyed at once.
 */
#include "host/host.h"

#include <cstring>

#include "gen/heap.h"
#include "platform/linux/accounting.h"

namespace host {

thread_local Host* Host::active = nullptr;
thread_local FilterRegistry* FilterRegistry::active = nullptr;

// Puts the highest byte first: 0x32414E49 gives "2ANI". The result has four characters even when
// some bytes are 0.
std::string fourcc(uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((code >> shift) & 0xFF);
    return s;
}

// The size is 4 bytes a pixel whatever depth is passed. It is computed in 64 bits: 65536 by 65536
// gives 2^34 and is refused, where 32 bits would wrap to 0.
void* host_alloc_pixels(u32 width, u32 height, u32, u32) {
    uint64_t bytes = uint64_t(width) * height * 4;
    if (bytes == 0 || bytes > (uint64_t(1) << 32)) return nullptr;
    return plat::VirtualAlloc(nullptr, static_cast<usize>(bytes), plat::MEM_COMMIT | plat::MEM_RESERVE,
                              plat::PAGE_READWRITE);
}

namespace {

void* alloc_pixels(u32 width, u32 height, u32 bitsPerPixel, u32 one) {
    Host* h = Host::active;
    // Counting comes before the test, so failAllocAt = 1 fails the first call. The load functions
    // do not reset the count, so it runs on from one load to the next.
    ++h->calls.allocs;
    if (h->failAllocAt != 0 && h->calls.allocs == h->failAllocAt) {
        ++h->calls.allocFailures;
        return nullptr;
    }
    void* p = host_alloc_pixels(width, height, bitsPerPixel, one);
    if (p == nullptr) {
        ++h->calls.allocFailures;
    } else if (h->fillPixels != 0) {
        std::memset(p, h->fillPixels, size_t(width) * height * 4);
    }
    return p;
}

// The library hands back memory it did not adopt; a host frees it.
void release_pixels(void* p) {
    Host* h = Host::active;
    ++h->calls.releases;
    if (p != nullptr) {
        ++h->calls.releasesNonNull;
        h->calls.released.push_back(p);
        plat::VirtualFree(p, 0, plat::MEM_RELEASE);
    }
}

u32 progress(ProgressDesc* desc) {
    Host* h = Host::active;
    ++h->calls.progress;
    // Recorded before either cancel test, so the call that cancels is in the lists too. When
    // cancelAtSlot matches, onProgress is not asked.
    h->calls.progressCurrent.push_back(desc->current);
    h->calls.progressTotal.push_back(desc->total);
    if (h->cancelAtSlot != 0 && desc->current == h->cancelAtSlot) return 0;
    if (h->onProgress && !h->onProgress(*desc)) return 0;
    return 1;
}

}  // namespace

Host::Host(const Exports& exports_) : exports(exports_) {
    active = this;
    source.allocPixels = alloc_pixels;
    source.releasePixels = release_pixels;
    source.progress = progress;
}

Host::~Host() {
    clear_pages();
    // Another Host may have become active since; its pointer must survive this destructor.
    if (active == this) active = nullptr;
}

void Host::clear_pages() {
    // The host's pixels are its own: pages made by the library do not own
    // them, so the host frees them through the page.
    for (u32 i = 0; i < source.pages.count; ++i)
        if (source.pages.data[i] != nullptr) source.pages.data[i]->ownsData = true;
    // Cutting an owning list to 0 runs the page destructors, which free the pixels only because
    // ownsData was set above. The list keeps its slots for the next load.
    source.pages.set_size(0);
}

// Pages from an earlier load are not cleared here. The bytes stay in memoryCopy until the next
// load or info replaces them.
uint32_t Host::load(const std::vector<uint8_t>& bytes, glib::ImageLoad* request) {
    active = this;
    source.progress = useProgress ? progress : nullptr;
    memoryCopy = bytes;
    if (memoryCopy.empty()) memoryCopy.push_back(0);  // a valid pointer even for an empty file
    source.memory = memoryCopy.data();
    // Taken from bytes, not memoryCopy, so an empty file is passed with length 0 despite the
    // padding byte.
    source.memoryLength = static_cast<u32>(bytes.size());
    return exports.loadImageData("(memory)", &source, request);
}

uint32_t Host::load_file(const std::string& path, glib::ImageLoad* request) {
    active = this;
    source.progress = useProgress ? progress : nullptr;
    // Clears what an earlier load or info left, so the export is not offered an old buffer along
    // with the path.
    source.memory = nullptr;
    source.memoryLength = 0;
    return exports.loadImageData(path.c_str(), &source, request);
}

// The record decides, not the result: one handed out with a failing result is still read and
// destroyed, and with a null out it is just destroyed. Resetting out first keeps values of an
// earlier call from showing through.
static uint32_t take_info(uint32_t result, glib::ANIInfo* record, Info* out) {
    if (out != nullptr) *out = Info();
    if (record == nullptr) return result;
    if (out != nullptr) {
        out->handedOut = true;
        out->formatId = record->formatId;
        out->width = record->width;
        out->height = record->height;
        out->bitsPerPixel = record->bitsPerPixel;
        out->imageCount = record->imageCount;
        out->fileSize = record->fileSize;
        out->modified = record->modified;
        out->hasName = record->formatName != nullptr;
        // Must be a copy, since the record's destructor frees formatName.
        if (out->hasName) out->name = record->formatName;
    }
    // The host destroys the record through its base, as a real host would.
    glib::BaseFormatDesc* base = record;
    delete base;
    return result;
}

uint32_t Host::info(const std::vector<uint8_t>& bytes, Info* out) {
    active = this;
    memoryCopy = bytes;
    if (memoryCopy.empty()) memoryCopy.push_back(0);
    source.memory = memoryCopy.data();
    source.memoryLength = static_cast<u32>(bytes.size());
    // Starts null so that take_info can tell whether the export handed out a record.
    glib::ANIInfo* record = nullptr;
    uint32_t r = exports.getFileInfo("(memory)", &source, &record);
    return take_info(r, record, out);
}

uint32_t Host::info_file(const std::string& path, Info* out) {
    active = this;
    source.memory = nullptr;
    source.memoryLength = 0;
    glib::ANIInfo* record = nullptr;
    uint32_t r = exports.getFileInfo(path.c_str(), &source, &record);
    return take_info(r, record, out);
}

// Needs a valid index and a page with pixels, as neither is checked. A 3 by 2 page gives 24 bytes
// here and 6 values from words; both are copies that outlive clear_pages.
std::vector<uint8_t> Host::pixels(uint32_t i) const {
    const glib::IDEPage* p = page(i);
    const uint8_t* from = reinterpret_cast<const uint8_t*>(p->pixels);
    return std::vector<uint8_t>(from, from + size_t(p->width) * p->height * 4);
}

std::vector<uint32_t> Host::words(uint32_t i) const {
    const glib::IDEPage* p = page(i);
    return std::vector<uint32_t>(p->pixels, p->pixels + size_t(p->width) * p->height);
}

namespace {

FilterDesc* create_filter(u32 formatId, i32 signatureLength, i32 signatureMode, const char* signature,
                          const char* extension, const char* filterText, const char* moduleName) {
    FilterRegistry* l = FilterRegistry::active;
    // Null strings are replaced because std::string cannot be built from a null pointer. The call
    // is recorded even if the allocation below then returns null.
    l->created.push_back({formatId, signatureLength, signatureMode, signature ? signature : "(null)",
                          extension ? extension : "(null)", filterText ? filterText : "(null)",
                          moduleName ? moduleName : "(null)"});
    return gen::make<FilterDesc>();
}

}  // namespace

// The final 1 makes filters own its descriptors, releasing them with gen::destroy, the counterpart
// of the gen::make in create_filter. list points at the member filters, so it is usable only while
// this registry lives.
FilterRegistry::FilterRegistry(u32 capacity, u32 growBy) : list(), filters(capacity, growBy, 1) {
    active = this;
    list.createFilter = create_filter;
    list.filters = &filters;
    list.interfaceVersion = 0;
}

FilterRegistry::~FilterRegistry() {
    if (active == this) active = nullptr;
}

}  // namespace host
