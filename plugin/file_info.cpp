// GetFileInfo: describe a file while reading as little of it as possible:
// the header and first image header of an icon or cursor, the chunk headers
// and first frame of an animated cursor.
#include "formats/ani/first_frame.h"
#include "formats/ani/riff.h"
#include "formats/ani/walk.h"
#include "formats/ico/image_header.h"
#include "formats/ico/layout.h"
#include "gen/heap.h"
#include "gen/string.h"
#include "plugin/boundary.h"
#include "plugin/exports.h"
#include "plugin/stream_source.h"

using glib::ICONDIR;
using glib::ICONDIRENTRY;

namespace {

void set_name(glib::ANIInfo* info, const char* name) {
    gen::basic_string<char> text(name);
    plat::free_object(info->formatName);
    info->formatName = text.detach();
}

u32 describe_icon(VStream* stream, const ICONDIR& dir, glib::ANIInfo* info) {
    bool icon = dir.idType == glib::ICON_TYPE_ICON;
    info->formatId = icon ? FORMAT_ICO : FORMAT_CUR;
    set_name(info, icon ? "Windows Icon" : "Windows Cursor");
    if (dir.idCount == 0) {
        info->imageCount = 0;  // an empty icon: nothing more to tell
        return RCOK;
    }

    ICONDIRENTRY entry;
    if (stream->Read(&entry, sizeof entry, 1) != 1) return BADI;
    if (!stream->Seek(16, 1)) return BADI;
    if (!seek_absolute(stream, entry.dwImageOffset)) return BADI;
    ico::ImageHeader image;
    if (!ico::read_image_header(stream, &image)) return BADI;
    // The count only with the values it goes with: a file whose first image
    // cannot be read keeps the record's count of 1.
    info->width = image.width();
    info->height = image.rows();
    info->bitsPerPixel = image.bitsPerPixel();
    info->imageCount = dir.idCount;
    return RCOK;
}

// The description's side of the chunk walk: headers and the first frame.
class Describer : public ani::ChunkReader {
public:
    explicit Describer(glib::ANIInfo* info_) : info(info_) {}

    u32 header(const ani::AniHeader& h) override {
        info->imageCount = h.frameCount;
        if (h.width != 0) info->width = static_cast<i32>(h.width);
        if (h.height != 0) info->height = static_cast<i32>(h.height);
        if (h.bitCount != 0) info->bitsPerPixel = h.bitCount;
        return RCOK;
    }

    bool values(VStream* stream, u32 id, u32 size) override {
        if (id == ani::ID_SEQ) info->imageCount = size / 4;
        return seek_absolute(stream, static_cast<i64>(stream->Tell()) + size);
    }

    u32 slots(u32 frameCount) override { return frameCount != 0 ? 1 : 0; }

    // The first frame's icon header and first entry, and when its depth
    // needs it its image header.
    u32 icon(VStream* stream, i64 at, u32) override {
        ICONDIR dir;
        if (stream->Read(&dir, sizeof dir, 1) != 1) return BADI;
        if (dir.idReserved != 0 || !glib::is_icon_or_cursor(dir)) return BADI;
        ICONDIRENTRY entry;
        if (stream->Read(&entry, sizeof entry, 1) != 1) return BADI;
        ani::FrameSummary known = {info->width, info->height, info->bitsPerPixel};
        if (ani::summarise_first_frame(stream, at, dir.idType, entry, &known) != formats::Reason::OK) return BADI;
        info->width = known.width;
        info->height = known.height;
        info->bitsPerPixel = known.bitsPerPixel;
        return RCOK;
    }

    glib::ANIInfo* info;
};

u32 describe(const char* path, SourceDesc* source, glib::ANIInfo* info) {
    StreamSource opened(path, source, "rb");
    if (opened.Failed()) return MISS;
    VStream* stream = opened.stream;
    info->fileSize = stream->GetSize();
    info->modified = static_cast<i32>(stream->GetTime());

    ICONDIR dir;
    if (stream->Read(&dir, sizeof dir, 1) != 1) return BADI;
    if (dir.idReserved == 0) {
        if (!glib::is_icon_or_cursor(dir)) return NSUP;
        return describe_icon(stream, dir, info);
    }

    stream->Seek(0, 0);
    u8 riff[ani::RIFF_HEADER_SIZE];
    if (stream->Read(riff, sizeof riff, 1) != 1) return BADI;
    if (!ani::is_acon_header(riff)) return NSUP;
    Describer describer(info);
    u32 result = ani::walk_chunks(stream, &describer);
    if (result != RCOK) return result;
    set_name(info, "Windows Animated Cursor");
    return RCOK;
}

}  // namespace

TAMB_EXPORT u32 GetFileInfo(const char* path, SourceDesc* source, glib::ANIInfo** info) {
    // The record is the caller's from the moment it exists, whatever follows.
    glib::ANIInfo* record = gen::make<glib::ANIInfo>();
    *info = record;
    if (record == nullptr) return OMEM;
    return guarded([&] { return describe(path, source, record); });
}
