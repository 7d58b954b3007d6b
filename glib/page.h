// glib::IDEPage: one decoded image, shared with the host in memory. Field
// order and widths are binding; each field sits on its natural alignment.
//
// A page holds its image as 32-bit pixel memory (VirtualAlloc memory), an
// enhanced metafile, or a host object. The library only ever gives pages
// pixels; it releases, duplicates and moves the other two when it meets them.
#pragma once

#include "gen/array.h"
#include "gen/string.h"
#include "platform/platform.h"

namespace glib {

// An image object of the host's kind.
class PageObject {
public:
    virtual ~PageObject() {}
    virtual PageObject* Clone() = 0;
};

struct Quad {
    Quad() : a(0), b(0), c(0), d(0) {}
    u32 a, b, c, d;
};

struct IDEPage {
    IDEPage();
    ~IDEPage();

    // Drops the held image (freeing it when ownsData) and takes `source`,
    // either adopted as it is or copied into fresh VirtualAlloc memory.
    void SetPixels(u32* source, u32 width, u32 height, bool copy);
    // Drops the held image; width, height and the rest stay.
    void ReleaseImage();
    // Takes the image part of `source`: moved out of it, or duplicated.
    void CopyImageFrom(IDEPage* source, bool duplicate);
    // Deep copy of the image and of the page's own copied fields.
    IDEPage& operator=(IDEPage& source);
    // Page assignment less the palette, for a source of 32-bit pixels: such
    // an image has no palette, and the one it carries was never filled.
    void assign_without_palette(IDEPage& source);

    i32 bitsPerPixel;
    u32 width;
    u32 height;
    bool ownsData;
    u32* pixels;
    plat::HENHMETAFILE metafile;
    PageObject* object;
    u32 palette[256];
    u8 imageFlag1;
    u8 imageFlag2;
    u8 imageFlag3;
    u8 imageFlag4;
    u32 imageValue1;
    u32 imageValue2;
    u32 imageValue3;
    u32 imageValue4;
    gen::basic_string<char> text;
    gen::array<u8> bytes1;
    gen::array<u8> bytes2;
    u32 pageValue1;
    Quad quad;
    bool unreferenced;
    i32 pageValue2;
    u32 pageValue3;
    u32 pageValue4;
    i32 delay;  // milliseconds
    double resolutionX;
    double resolutionY;

private:
    void drop_image();
    void copy_image(IDEPage* source, bool duplicate, bool withPalette);
    void copy_page_fields(IDEPage& source);
    IDEPage(const IDEPage&) = delete;
};

TAMB_ASSERT_OFFSET(IDEPage, width, 4);
TAMB_ASSERT_OFFSET(IDEPage, height, 8);
TAMB_ASSERT_OFFSET(IDEPage, ownsData, 12);
TAMB_ASSERT_OFFSET(IDEPage, pixels, 16);
TAMB_ASSERT_OFFSET(IDEPage, metafile, 20);
TAMB_ASSERT_OFFSET(IDEPage, object, 24);
TAMB_ASSERT_OFFSET(IDEPage, palette, 28);
TAMB_ASSERT_OFFSET(IDEPage, imageFlag1, 1052);
TAMB_ASSERT_OFFSET(IDEPage, imageValue1, 1056);
TAMB_ASSERT_OFFSET(IDEPage, imageValue4, 1068);
TAMB_ASSERT_OFFSET(IDEPage, text, 1072);
TAMB_ASSERT_OFFSET(IDEPage, bytes1, 1096);
TAMB_ASSERT_OFFSET(IDEPage, bytes2, 1120);
TAMB_ASSERT_OFFSET(IDEPage, pageValue1, 1144);
TAMB_ASSERT_OFFSET(IDEPage, quad, 1148);
TAMB_ASSERT_OFFSET(IDEPage, unreferenced, 1164);
TAMB_ASSERT_OFFSET(IDEPage, pageValue2, 1168);
TAMB_ASSERT_OFFSET(IDEPage, delay, 1180);
TAMB_ASSERT_OFFSET(IDEPage, resolutionX, 1184);
TAMB_ASSERT_OFFSET(IDEPage, resolutionY, 1192);
TAMB_ASSERT_SIZE(IDEPage, 1200);

}  // namespace glib
