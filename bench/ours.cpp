#include "bench/ours.h"

#include <cstring>

#include "host/host.h"
#include "tests/kit/counting_stream.h"
#include "plugin/codes.h"
#include "tests/kit/loaders.h"
#include "stream/mem_stream.h"

namespace bench {
namespace {

void* alloc_pixels(u32 width, u32 height, u32 bitsPerPixel, u32 one) {
    return host::host_alloc_pixels(width, height, bitsPerPixel, one);
}

void release_pixels(void* p) {
    if (p != nullptr) plat::VirtualFree(p, 0, plat::MEM_RELEASE);
}

u32 go_on(ProgressDesc*) { return 1; }

}  // namespace

Source::Source() {
    source.allocPixels = alloc_pixels;
    source.releasePixels = release_pixels;
    source.progress = go_on;
}

Source::~Source() { clear(); }

void Source::point_at(const Case& c) {
    source.memory = const_cast<uint8_t*>(c.bytes.data());
    source.memoryLength = static_cast<u32>(c.bytes.size());
}

uint32_t Source::load(const Case& c) {
    point_at(c);
    if (c.preferredSize == ALL_IMAGES) return LoadImageData("(memory)", &source, nullptr);
    glib::ANILoad sized;
    sized.preferredSize = c.preferredSize;
    return LoadImageData("(memory)", &source, &sized);
}

void Source::clear() {
    // The pixels are the host's: the pages free them when told they own them.
    for (u32 i = 0; i < source.pages.count; ++i)
        if (source.pages.data[i] != nullptr) source.pages.data[i]->ownsData = true;
    source.pages.set_size(0);
}

uint32_t Source::info(const Case& c) {
    point_at(c);
    glib::ANIInfo* record = nullptr;
    uint32_t r = GetFileInfo("(memory)", &source, &record);
    glib::BaseFormatDesc* base = record;
    delete base;
    return r;
}

uint64_t bytes_read_by_load(const Case& c) {
    // The same steps as LoadImageData after it has opened the memory block.
    kit::CountingStream stream(c.bytes);
    Source s;
    uint8_t probe[6];
    stream.Read(probe, sizeof probe, 1);
    stream.Seek(0, 0);
    if (c.kind == Kind::Animated) {
        uint8_t riff[12];
        stream.Read(riff, sizeof riff, 1);
        LoadAnimatedCursor(&stream, &s.source);
    } else {
        LoadIconImages(&stream, &s.source, c.preferredSize);
    }
    return stream.delivered;
}

uint64_t bytes_read_by_check(const Case& c, uint32_t formatId) {
    kit::CountingStream stream(c.bytes);
    CheckImageFormat(&stream, formatId);
    return stream.delivered;
}

uint64_t bytes_read_by_info(const Case& c) {
    // Icons and cursors: the directory header (6), the first entry (16) and
    // the first image's header (40); the rest of the directory is skipped.
    if (c.kind != Kind::Animated) return 6 + 16 + 40;
    // Animated cursors: the RIFF header (12), the "anih" chunk (8 + 36), the
    // "seq " chunk header (8, its data skipped), the frame list's header
    // and type (8 + 4), the first slot's id and size (4 + 4) and that
    // frame's directory header and first entry (6 + 16): the entry's bit
    // count is set, so no image header is read. Every other slot is skipped;
    // the next chunk header finds the end of the data.
    return 12 + 44 + 8 + 12 + 8 + 22;
}

bool pages_match(const Source& s, const Case& c) {
    if (s.source.pages.count != c.pages.size()) return false;
    for (u32 i = 0; i < s.source.pages.count; ++i) {
        const glib::IDEPage* p = s.source.pages.data[i];
        const Page& want = c.pages[i];
        if (p == nullptr || p->pixels == nullptr || p->width != want.width || p->height != want.height) return false;
        if (std::memcmp(p->pixels, want.expected.data(), want.expected.size() * 4) != 0) return false;
    }
    return true;
}

}  // namespace bench
