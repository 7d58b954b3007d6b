#include "tools/tamb/writing/xcursor_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "tools/tamb/writing/atomic_file.h"
#include "tools/tamb/writing/scale.h"

namespace tamb {
namespace {

// The file's layout: a header, a table of contents of one entry per image
// listed, and image chunks, all little-endian 32-bit fields.
const uint32_t FILE_MAGIC = 0x72756358;  // "Xcur"
const uint32_t FILE_HEADER_BYTES = 16, FILE_VERSION = 0x10000, TOC_ENTRY_BYTES = 12;
const uint32_t IMAGE_TYPE = 0xfffd0002, IMAGE_HEADER_BYTES = 36, IMAGE_VERSION = 1;

uint32_t nominal_of(const Picture& p) { return std::max(p.width, p.height); }

uint64_t chunk_bytes(const Picture& p) { return IMAGE_HEADER_BYTES + 4 * uint64_t(p.width) * p.height; }

// A picture and a delay: the image chunk every entry of both shares.
typedef std::pair<size_t, uint32_t> ChunkKey;

std::map<ChunkKey, uint32_t> chunks_of(const XCursor& x) {
    std::map<ChunkKey, uint32_t> chunks;
    for (const XEntry& e : x.entries) chunks.emplace(ChunkKey(e.picture, e.delayMs), 0);
    return chunks;
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

bool xcursor_images(SourceFile& file, XCursor* out, std::string* error) {
    *out = XCursor();
    // The sizes of every image shown, as their headers give them.
    std::set<uint32_t> sizes;
    for (uint32_t f = 0; f < file.frames(); ++f)
        for (uint32_t edge : file.edges(f)) sizes.insert(edge);
    // The frame of each step; a cursor is one step of its one frame.
    std::vector<std::pair<uint32_t, uint32_t>> steps;  // frame, delay
    if (file.kind() != SourceFile::ANIMATION) {
        steps.push_back({0, 0});
    } else {
        for (size_t s = 0; s < file.steps().size(); ++s) {
            const uint32_t f = std::min<uint32_t>(file.steps()[s].frame, file.frames() - 1);
            if (file.images(f) == 0) {
                *error = "frame " + std::to_string(f) + " (shown by step " + std::to_string(s) + ") holds no images";
                return false;
            }
            steps.push_back({f, uint32_t(std::max(file.steps()[s].delayMs, 1))});
        }
    }
    if (uint64_t(sizes.size()) * steps.size() > MAX_XCURSOR_ENTRIES) {
        *error = std::to_string(sizes.size()) + " sizes of " + std::to_string(steps.size()) + " steps make " +
                 std::to_string(uint64_t(sizes.size()) * steps.size()) + " images, more than the " +
                 std::to_string(MAX_XCURSOR_ENTRIES) + " an Xcursor file is made with";
        return false;
    }
    // Plan first: which picture each entry shows and how large each is, so
    // that a file past the byte cap is refused before any is scaled. The
    // picture of a frame at a size is the library's best image for it,
    // taken as it is when it has that size, else made smaller.
    std::map<std::pair<uint32_t, uint32_t>, size_t> pictureOf;  // frame, size
    std::vector<const SourceImage*> scaledFrom;
    for (uint32_t size : sizes)
        for (const auto& step : steps) {
            auto it = pictureOf.find({step.first, size});
            if (it == pictureOf.end()) {
                const SourceImage* from = file.best(step.first, size, error);
                if (from == nullptr) {
                    *error = "frame " + std::to_string(step.first) + ": " + *error;
                    *out = XCursor();
                    return false;
                }
                XPicture p;
                p.nominal = size;
                if (nominal_of(from->picture) == size)
                    p.own = from;
                else
                    fitted_size(from->picture.width, from->picture.height, size, &p.made.width, &p.made.height);
                scaledFrom.push_back(p.own == nullptr ? from : nullptr);
                it = pictureOf.emplace(std::make_pair(step.first, size), out->pictures.size()).first;
                out->pictures.push_back(std::move(p));
            }
            out->entries.push_back({it->second, step.second});
        }
    const uint64_t bytes = xcursor_bytes(*out);
    if (bytes > MAX_XCURSOR_BYTES || !file.charge(bytes)) {
        *error = "the Xcursor file would take " + std::to_string(bytes) + " bytes, more than the " +
                 std::to_string(MAX_XCURSOR_BYTES) + " one is made with";
        *out = XCursor();
        return false;
    }
    for (size_t i = 0; i < out->pictures.size(); ++i) {
        XPicture& p = out->pictures[i];
        if (p.own != nullptr) {
            p.hotspotX = p.own->hotspotX;
            p.hotspotY = p.own->hotspotY;
            continue;
        }
        const SourceImage& best = *scaledFrom[i];
        p.made = fit_within(best.picture.bgra.data(), best.picture.width, best.picture.height, p.nominal);
        p.hotspotX = formats::scale_hotspot(best.hotspotX, best.picture.width, p.made.width);
        p.hotspotY = formats::scale_hotspot(best.hotspotY, best.picture.height, p.made.height);
    }
    return true;
}

std::vector<uint32_t> premultiplied(const Picture& p) {
    std::vector<uint32_t> out(size_t(p.width) * p.height);
    std::memcpy(out.data(), p.bgra.data(), out.size() * 4);
    formats::convert_pixels(out.data(), out.size(), formats::PixelOrder::BGRA_PREMULTIPLIED);
    return out;
}

uint64_t xcursor_bytes(const XCursor& x) {
    uint64_t bytes = FILE_HEADER_BYTES + TOC_ENTRY_BYTES * uint64_t(x.entries.size());
    for (const auto& c : chunks_of(x)) bytes += chunk_bytes(x.pictures[c.first.first].pixels());
    return bytes;
}

bool write_xcursor(const std::string& path, const XCursor& x, std::string* error) {
    // Each chunk's place: after the table, in the order entries first use them.
    std::map<ChunkKey, uint32_t> at = chunks_of(x);
    std::vector<ChunkKey> order;
    uint64_t next = FILE_HEADER_BYTES + TOC_ENTRY_BYTES * uint64_t(x.entries.size());
    for (const XEntry& e : x.entries) {
        const ChunkKey key(e.picture, e.delayMs);
        if (at[key] != 0) continue;
        at[key] = uint32_t(next);
        order.push_back(key);
        next += chunk_bytes(x.pictures[e.picture].pixels());
    }
    if (next > UINT32_MAX) {  // the caps keep files far smaller
        *error = "too large for an Xcursor file";
        return false;
    }
    auto put = [&](std::FILE* f, std::string* e) {
        std::vector<uint8_t> head;
        for (uint32_t v : {FILE_MAGIC, FILE_HEADER_BYTES, FILE_VERSION, uint32_t(x.entries.size())}) put32(&head, v);
        for (const XEntry& entry : x.entries) {
            put32(&head, IMAGE_TYPE);
            put32(&head, x.pictures[entry.picture].nominal);
            put32(&head, at[ChunkKey(entry.picture, entry.delayMs)]);
        }
        bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
        for (size_t c = 0; ok && c < order.size(); ++c) {
            const XPicture& p = x.pictures[order[c].first];
            const Picture& px = p.pixels();
            std::vector<uint8_t> chunk;
            for (uint32_t v : {IMAGE_HEADER_BYTES, IMAGE_TYPE, p.nominal, IMAGE_VERSION, px.width, px.height, p.hotspotX,
                               p.hotspotY, order[c].second})
                put32(&chunk, v);
            for (uint32_t argb : premultiplied(px)) put32(&chunk, argb);
            ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
        }
        if (!ok) *e = "short write";
        return ok;
    };
    return write_atomically(path, put, error);
}

}  // namespace tamb
