// GetFileInfo: describe a file while reading as little of it as possible
// (the describe path's summary): the header and first image header of an
// icon or cursor, the chunk headers and first frame of an animated cursor.
#include "formats/describe.h"
#include "gen/heap.h"
#include "gen/string.h"
#include "plugin/boundary.h"
#include "plugin/exports.h"
#include "plugin/file_info.h"
#include "plugin/reason_codes.h"
#include "plugin/stream_bytes.h"
#include "plugin/stream_source.h"

namespace {

void set_name(glib::ANIInfo* info, const char* name) {
    gen::basic_string<char> text(name);
    plat::free_object(info->formatName);
    info->formatName = text.detach();
}

}  // namespace

u32 describe_stream(VStream* stream, VMemStream* memory, glib::ANIInfo* info) {
    info->fileSize = stream->GetSize();
    info->modified = static_cast<i32>(stream->GetTime());

    formats::Outline d;
    StreamBytes bytes(stream, memory, true);
    const formats::Result r = formats::outline(&bytes, &d);
    const formats::Summary& s = d.summary;
    if (d.format == formats::Format::ICON || d.format == formats::Format::CURSOR) {
        // The format is told as soon as the header is read, whatever follows.
        const bool icon = d.format == formats::Format::ICON;
        info->formatId = icon ? FORMAT_ICO : FORMAT_CUR;
        set_name(info, icon ? "Windows Icon" : "Windows Cursor");
        // The count only with the values it goes with: a file whose first
        // image cannot be read keeps the record's count of 1.
        if (!r.ok()) return code_of(r.reason);
        info->width = s.width;
        info->height = s.height;
        info->bitsPerPixel = s.bitsPerPixel;
        info->imageCount = s.imageCount;
        return RCOK;
    }
    if (d.format == formats::Format::ANIMATED_CURSOR) {
        // What the chunks gave before any failure stays in the record.
        info->width = s.width;
        info->height = s.height;
        info->bitsPerPixel = s.bitsPerPixel;
        info->imageCount = s.imageCount;
        // Whatever stops the first frame's description, the file cannot be read.
        if (!r.ok()) return r.frame >= 0 ? BADI : code_of(r.reason);
        set_name(info, "Windows Animated Cursor");
        return RCOK;
    }
    return code_of(r.reason);
}

namespace {

u32 describe(const char* path, SourceDesc* source, glib::ANIInfo* info) {
    StreamSource opened(path, source, "rb");
    if (opened.Failed()) return MISS;
    return describe_stream(opened.stream, opened.memoryStream, info);
}

}  // namespace

TAMB_EXPORT u32 GetFileInfo(const char* path, SourceDesc* source, glib::ANIInfo** info) {
    // The record is the caller's from the moment it exists, whatever follows.
    glib::ANIInfo* record = gen::make<glib::ANIInfo>();
    *info = record;
    if (record == nullptr) return OMEM;
    return guarded([&] { return describe(path, source, record); });
}
