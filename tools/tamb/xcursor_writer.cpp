/*
 * Turns decoded pictures into the images of an Xcursor file and saves them through libXcursor.
 * xcursor_images picks or scales one picture for each nominal size, and for each step of an
 * animation, moving the hotspot along with the scaling. write_xcursor then premultiplies the
 * pixels, copies them into libXcursor's own structures and saves those through write_atomically.
 * The XImage list is all that passes between the two, and its pixels keep straight alpha until the
 * write.
 */
#include "tools/tamb/xcursor_writer.h"

#include <X11/Xcursor/Xcursor.h>
#include <algorithm>
#include <cstring>
#include <set>

#include "tools/tamb/atomic_file.h"

namespace tamb {
namespace {

uint32_t nominal_of(const Picture& p) { return std::max(p.width, p.height); }

XImage from_frame(const SourceFrame& frame, uint32_t size) {
    XImage x;
    x.nominal = size;
    // The frame's own image of that size, the one of most bits first.
    const SourceImage* own = nullptr;
    // The comparison is strict, so of two images with equal size and depth the earlier one stays.
    for (const SourceImage& s : frame.images)
        if (nominal_of(s.picture) == size && (own == nullptr || s.bitsPerPixel > own->bitsPerPixel)) own = &s;
    if (own != nullptr) {
        x.picture = own->picture;
        x.hotspotX = own->hotspotX;
        x.hotspotY = own->hotspotY;
        return x;
    }
    const SourceImage& best = best_of(frame, size);
    x.picture = fit_within(best.picture.bgra.data(), best.picture.width, best.picture.height, size);
    // The hotspot shrinks with the picture: x = 24 in a width of 48 becomes 24 * 32 / 48 = 16 in a
    // width of 32. The product is taken in 64 bits so it cannot overflow, and the minimum keeps
    // the point inside the picture.
    x.hotspotX = std::min<uint32_t>(uint64_t(best.hotspotX) * x.picture.width / best.picture.width, x.picture.width - 1);
    x.hotspotY = std::min<uint32_t>(uint64_t(best.hotspotY) * x.picture.height / best.picture.height, x.picture.height - 1);
    return x;
}

}  // namespace

std::vector<XImage> xcursor_images(const SourceFile& file) {
    // The set drops repeated sizes and yields them in ascending order. Without frames it stays
    // empty, so the loop below never indexes an empty frame list.
    std::set<uint32_t> sizes;
    for (const SourceFrame& f : file.frames)
        for (const SourceImage& s : f.images) sizes.insert(nominal_of(s.picture));
    std::vector<XImage> out;
    for (uint32_t size : sizes) {
        if (file.kind != SourceFile::ANIMATION) {
            // A still cursor uses its first frame only, and its delay stays 0.
            out.push_back(from_frame(file.frames[0], size));
            continue;
        }
        for (const SourceStep& step : file.steps) {
            // A step naming a frame past the end shows the last frame.
            XImage x = from_frame(file.frames[std::min<size_t>(step.frame, file.frames.size() - 1)], size);
            x.delayMs = uint32_t(std::max(step.delayMs, 1));
            out.push_back(std::move(x));
        }
    }
    return out;
}

std::vector<uint32_t> premultiplied(const Picture& p) {
    std::vector<uint32_t> out(size_t(p.width) * p.height);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* s = &p.bgra[i * 4];
        const uint32_t a = s[3];
        // Adding 127 before dividing rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
        // Alpha 255 leaves the value unchanged and alpha 0 makes it 0.
        auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
        out[i] = a << 24 | m(s[2]) << 16 | m(s[1]) << 8 | m(s[0]);
    }
    return out;
}

bool write_xcursor(const std::string& path, const std::vector<XImage>& images, std::string* error) {
    XcursorImages* all = XcursorImagesCreate(int(images.size()));
    if (all == nullptr) {
        *error = "out of memory";
        return false;
    }
    for (const XImage& x : images) {
        XcursorImage* im = XcursorImageCreate(int(x.picture.width), int(x.picture.height));
        if (im == nullptr) {
            XcursorImagesDestroy(all);
            *error = "out of memory";
            return false;
        }
        im->size = x.nominal;
        im->xhot = x.hotspotX;
        im->yhot = x.hotspotY;
        im->delay = x.delayMs;
        const std::vector<uint32_t> px = premultiplied(x.picture);
        std::memcpy(im->pixels, px.data(), px.size() * 4);
        // all owns each image from here on, so destroying it frees them too. nimage grows only
        // after an image is complete, which lets the early return above release exactly what was
        // added.
        all->images[all->nimage++] = im;
    }
    const bool ok = write_atomically(
        path,
        [&](std::FILE* f, std::string* e) {
            if (XcursorFileSaveImages(f, all)) return true;
            *e = "libXcursor could not write the images";
            return false;
        },
        error);
    XcursorImagesDestroy(all);
    return ok;
}

}  // namespace tamb
