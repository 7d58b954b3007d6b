/*
 * Turns a cursor source into the pictures and entries of an Xcursor file, and writes that file.
 * xcursor_images plans an entry for every size and step, checks the planned total against the
 * caps, and only then scales pictures and paints inverting pixels. mirror can flip the result
 * before write_xcursor lays it out. The layout rests on one rule, kept by chunks_of: entries with
 * the same picture and delay share one image chunk, so xcursor_bytes and write_xcursor count the
 * same bytes.
 */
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
// These sizes must match the fields write_xcursor puts out: four for the file header and three for
// a table entry, each of 4 bytes.
const uint32_t FILE_HEADER_BYTES = 16, FILE_VERSION = 0x10000, TOC_ENTRY_BYTES = 12;
// The image header is nine fields of 4 bytes, the delay last.
const uint32_t IMAGE_TYPE = 0xfffd0002, IMAGE_HEADER_BYTES = 36, IMAGE_VERSION = 1;

uint32_t nominal_of(const Picture& p) { return std::max(p.width, p.height); }

// Widened to 64 bits before multiplying so that large edges cannot wrap. A 32 by 32 picture takes
// 36 + 4096 = 4132 bytes.
uint64_t chunk_bytes(const Picture& p) { return IMAGE_HEADER_BYTES + 4 * uint64_t(p.width) * p.height; }

// A picture and a delay: the image chunk every entry of both shares.
typedef std::pair<size_t, uint32_t> ChunkKey;

// The value 0 means that no place is given yet; write_xcursor fills in the offsets. Steps that
// show picture 0 for 50, 50 and 100 ms need two chunks, not three.
std::map<ChunkKey, uint32_t> chunks_of(const XCursor& x) {
    std::map<ChunkKey, uint32_t> chunks;
    for (const XEntry& e : x.entries) chunks.emplace(ChunkKey(e.picture, e.delayMs), 0);
    return chunks;
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

const uint32_t OPAQUE_BLACK = 0xFF000000, OPAQUE_WHITE = 0xFFFFFFFF;

// The first byte lands in the low bits, so B, G, R, A of 10, 20, 30, FF (hex) reads as 0xFF302010
// and alpha is the top byte.
uint32_t pixel_at(const Picture& p, size_t i) {
    const uint8_t* b = &p.bgra[4 * i];
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void set_pixel(Picture* p, size_t i, uint32_t bgra) {
    for (int k = 0; k < 4; ++k) p->bgra[4 * i + size_t(k)] = uint8_t(bgra >> (8 * k));
}

// Alpha 0 with some colour left marks a pixel that inverts the screen; alpha 0 with black is plain
// transparency. Callers ask this only of images below 32 bits per pixel.
bool inverting_pixel(uint32_t bgra) { return bgra >> 24 == 0 && (bgra & 0xFFFFFF) != 0; }

bool has_inverting(const Picture& p) {
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i)
        if (inverting_pixel(pixel_at(p, i))) return true;
    return false;
}

}  // namespace

// Xcursor pixels cannot invert what lies under them, so such pixels become opaque black, and the
// transparent pixels touching them, diagonals included, become a white outline. Returns false,
// with the picture untouched, when it has none.
bool show_inverting(Picture* p) {
    const size_t w = p->width, h = p->height;
    std::vector<bool> inverting(w * h);
    bool any = false;
    // All pixels are classified before any is painted, since painting gives them alpha and the
    // neighbour test below would then miss them.
    for (size_t i = 0; i < w * h; ++i) any |= inverting[i] = inverting_pixel(pixel_at(*p, i));
    if (!any) return false;
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const size_t i = y * w + x;
            if (inverting[i]) {
                set_pixel(p, i, OPAQUE_BLACK);
                continue;
            }
            // Only transparent pixels can join the outline; visible parts of the picture keep
            // their colour.
            if (pixel_at(*p, i) >> 24 != 0) continue;
            bool edge = false;
            // The ranges are cut at the picture's borders: the start avoids going below 0 in an
            // unsigned type, and the tests against h and w stop at the last row and column.
            for (size_t ny = y == 0 ? 0 : y - 1; ny <= y + 1 && ny < h && !edge; ++ny)
                for (size_t nx = x == 0 ? 0 : x - 1; nx <= x + 1 && nx < w && !edge; ++nx) edge = inverting[ny * w + nx];
            if (edge) set_pixel(p, i, OPAQUE_WHITE);
        }
    return true;
}

// Works on the pictures, not the entries, so a picture that several steps share is flipped just
// once.
void mirror(XCursor* x) {
    for (XPicture& p : x->pictures) {
        const Picture& from = p.pixels();
        Picture flipped;
        flipped.width = from.width;
        flipped.height = from.height;
        flipped.bgra.resize(from.bgra.size());
        for (size_t y = 0; y < from.height; ++y)
            for (size_t c = 0; c < from.width; ++c)
                std::memcpy(&flipped.bgra[4 * (y * from.width + c)], &from.bgra[4 * (y * from.width + from.width - 1 - c)], 4);
        // The flip was built apart because from may refer to made itself; from must not be used
        // after this move.
        p.made = std::move(flipped);
        p.own = nullptr;
        // A hotspot beyond the right edge is first pulled onto the last column. At width 32,
        // column 5 becomes 26 and column 40 becomes 0.
        p.hotspotX = p.made.width - 1 - std::min(p.hotspotX, p.made.width - 1);
    }
}

bool xcursor_images(SourceFile& file, XCursor* out, std::string* error) {
    *out = XCursor();
    // The sizes of every image shown, as their headers give them.
    std::set<uint32_t> sizes;
    for (uint32_t f = 0; f < file.frames(); ++f)
        for (uint32_t edge : file.edges(f)) sizes.insert(edge);
    // The frame of each step; a cursor is one step of its one frame.
    std::vector<std::pair<uint32_t, uint32_t>> steps;  // frame, delay
    // A still cursor gets delay 0, while the steps of an animation get at least 1 ms below.
    if (file.kind() != SourceFile::ANIMATION) {
        steps.push_back({0, 0});
    } else {
        for (size_t s = 0; s < file.steps().size(); ++s) {
            // A step that names a frame past the end shows the last frame.
            const uint32_t f = std::min<uint32_t>(file.steps()[s].frame, file.frames() - 1);
            if (file.images(f) == 0) {
                *error = "frame " + std::to_string(f) + " (shown by step " + std::to_string(s) + ") holds no images";
                return false;
            }
            steps.push_back({f, uint32_t(std::max(file.steps()[s].delayMs, 1))});
        }
    }
    // Every size is paired with every step, even a size that only one frame has, so the product is
    // the exact number of entries.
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
    // Runs parallel to out->pictures: the image to scale from, or null where the picture is used
    // at its own size.
    std::vector<const SourceImage*> scaledFrom;
    // Sizes on the outside keep all steps of one size together and in playing order in the table.
    for (uint32_t size : sizes)
        for (const auto& step : steps) {
            // Steps that repeat a frame reuse its picture at this size, even when their delays
            // differ.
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
                // An image of the right size is pointed to, not copied, so it has to outlive its
                // use through out. Otherwise made gets its edges but no pixels yet, which is
                // enough for xcursor_bytes.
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
            if (p.own->bitsPerPixel < 32 && has_inverting(p.own->picture)) {
                // The source image is const and may serve elsewhere, so the painting is done on a
                // copy, and clearing own makes that copy the one used.
                p.made = p.own->picture;
                out->inverting |= show_inverting(&p.made);
                p.own = nullptr;
            }
            continue;
        }
        const SourceImage& best = *scaledFrom[i];
        // Inverting pixels are shown before scaling, which would blend
        // them away as the transparent pixels they are stored as.
        Picture shown;
        const Picture* from = &best.picture;
        if (best.bitsPerPixel < 32 && has_inverting(best.picture)) {
            if (!file.charge(best.picture.bgra.size())) {
                *error = "the inverting pixels' copy passes the input's budget";
                *out = XCursor();
                return false;
            }
            shown = best.picture;
            out->inverting |= show_inverting(&shown);
            from = &shown;
        }
        // Gives the same edges that fitted_size planned, so the bytes charged above still hold.
        p.made = fit_within(from->bgra.data(), from->width, from->height, p.nominal);
        // The hotspot is scaled by the edges actually made, not by the nominal size, as the
        // shorter edge is rounded on its own.
        p.hotspotX = formats::scale_hotspot(best.hotspotX, best.picture.width, p.made.width);
        p.hotspotY = formats::scale_hotspot(best.hotspotY, best.picture.height, p.made.height);
    }
    return true;
}

// Works on a copy, so the picture keeps its straight alpha and can still be mirrored or written
// again.
std::vector<uint32_t> premultiplied(const Picture& p) {
    std::vector<uint32_t> out(size_t(p.width) * p.height);
    std::memcpy(out.data(), p.bgra.data(), out.size() * 4);
    formats::convert_pixels(out.data(), out.size(), formats::PixelOrder::BGRA_PREMULTIPLIED);
    return out;
}

// One entry with a 32 by 32 picture makes 16 + 12 + 4132 = 4160 bytes. A second entry with the
// same picture and delay adds only its 12 table bytes.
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
        // No chunk can start at 0, where the file header is, so a place other than 0 means that an
        // earlier entry has set it.
        if (at[key] != 0) continue;
        // With two different 32 by 32 pictures in two entries the table ends at 40, so the chunks
        // start at 40 and 4172.
        at[key] = uint32_t(next);
        order.push_back(key);
        next += chunk_bytes(x.pictures[e.picture].pixels());
    }
    // Tested once after the loop: next only grows, so if the end fits in 32 bits every offset
    // stored above did too.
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
        // Must follow order exactly, because the offsets in the table were added up in that
        // sequence.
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
        // The false return makes write_atomically drop the temporary file, so a partial cursor
        // never reaches path.
        if (!ok) *e = "short write";
        return ok;
    };
    return write_atomically(path, put, error);
}

}  // namespace tamb
