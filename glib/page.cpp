/*
 * Creates and frees pages and moves or copies their images. Images come in through SetPixels or
 * copy_image, and both call drop_image first, so a page lets go of its old image before it takes
 * another. The ownsData flag decides whether that drop frees the image or just forgets the
 * pointers. Full assignment runs copy_image and then copy_page_fields; assign_without_palette does
 * the same but keeps the destination's palette.
 */
#include "glib/page.h"

namespace glib {

// A new page holds no image, and bitsPerPixel is -1, the value ReleaseImage also sets. With
// ownsData false, adopted pixels are not freed by the page until someone sets the flag.
IDEPage::IDEPage()
    // Fields without a documented default get 0 so that no copy of a page
    // ever carries indeterminate bytes; the palette is left as allocated.
    : bitsPerPixel(-1),
      width(0),
      height(0),
      ownsData(false),
      pixels(nullptr),
      metafile(nullptr),
      object(nullptr),
      imageFlag1(1),
      imageFlag2(0),
      imageFlag3(1),
      imageFlag4(0),
      imageValue1(0),
      imageValue2(256),
      imageValue3(0),
      imageValue4(0),
      text(),
      bytes1(64, 32),
      bytes2(64, 32),
      pageValue1(0),
      unreferenced(false),
      pageValue2(-1),
      pageValue3(0),
      pageValue4(0),
      delay(10),
      resolutionX(72.0),
      resolutionY(72.0) {}

// The arrays and the string are released by their own destructors after
// this body; the order against the image release is not observable.
IDEPage::~IDEPage() { ReleaseImage(); }

// Nulling the three pointers makes a second drop harmless, for instance ReleaseImage followed by
// the destructor. ownsData itself is left as it was.
void IDEPage::drop_image() {
    if (ownsData) {
        if (pixels != nullptr) plat::VirtualFree(pixels, 0, plat::MEM_RELEASE);
        if (metafile != nullptr) plat::DeleteEnhMetaFile(metafile);
        if (object != nullptr) delete object;
    }
    pixels = nullptr;
    metafile = nullptr;
    object = nullptr;
}

// The old image is dropped before source is read, so source must not be pixels this page owns.
void IDEPage::SetPixels(u32* source, u32 width_, u32 height_, bool copy) {
    drop_image();
    width = width_;
    height = height_;
    bitsPerPixel = 32;
    if (!copy) {
        pixels = source;
        return;
    }
    u64 bytes = static_cast<u64>(width_) * height_ * 4;
    // From here on a failure leaves pixels null while width, height and bitsPerPixel already
    // describe the new image, so callers must test pixels.
    if (bytes == 0 || bytes > static_cast<usize>(-1)) return;
    void* memory = plat::VirtualAlloc(nullptr, static_cast<usize>(bytes), plat::MEM_COMMIT | plat::MEM_RESERVE,
                                      plat::PAGE_READWRITE);
    if (memory == nullptr) return;
    plat::memcpy(memory, source, static_cast<usize>(bytes));
    pixels = static_cast<u32*>(memory);
}

void IDEPage::ReleaseImage() {
    drop_image();
    bitsPerPixel = -1;
}

void IDEPage::CopyImageFrom(IDEPage* source, bool duplicate) { copy_image(source, duplicate, true); }

// source must be another page: drop_image would otherwise discard the image about to be copied.
// The assignment operators check for this before they call.
void IDEPage::copy_image(IDEPage* source, bool duplicate, bool withPalette) {
    drop_image();
    bitsPerPixel = -1;

    width = source->width;
    height = source->height;
    bitsPerPixel = source->bitsPerPixel;
    if (withPalette) plat::memcpy(palette, source->palette, sizeof palette);
    ownsData = source->ownsData;
    imageFlag1 = source->imageFlag1;
    imageFlag2 = source->imageFlag2;
    imageFlag3 = source->imageFlag3;
    imageFlag4 = source->imageFlag4;
    imageValue1 = source->imageValue1;
    imageValue2 = source->imageValue2;
    imageValue3 = source->imageValue3;
    imageValue4 = source->imageValue4;

    if (source->pixels == nullptr && source->metafile == nullptr && source->object == nullptr) return;

    // A move takes all three pointers and nulls them in source, so only one page can release the
    // image. The source keeps its sizes and flags.
    if (!duplicate) {
        object = source->object;
        metafile = source->metafile;
        pixels = source->pixels;
        source->object = nullptr;
        source->metafile = nullptr;
        source->pixels = nullptr;
        return;
    }

    if (source->pixels != nullptr) {
        // Row bytes rounded up to whole 32-bit words, from the copied fields;
        // computed in 64 bits so that no header can make it wrap.
        u64 rowBytes = ((static_cast<u64>(static_cast<u32>(bitsPerPixel)) * width + 31) / 32) * 4;
        // For example, 3 pixels at 24 bits are 72 bits, rounded up to 3 words or 12 bytes a row;
        // with height 2 that gives 24 bytes.
        u64 bytes = rowBytes * height;
        if (bytes == 0 || bytes > static_cast<usize>(-1)) return;
        void* memory = plat::VirtualAlloc(nullptr, static_cast<usize>(bytes), plat::MEM_COMMIT | plat::MEM_RESERVE,
                                          plat::PAGE_READWRITE);
        if (memory == nullptr) return;
        plat::memcpy(memory, source->pixels, static_cast<usize>(bytes));
        pixels = static_cast<u32*>(memory);
    } else if (source->metafile != nullptr) {
        plat::HENHMETAFILE copy = plat::CopyEnhMetaFileA(source->metafile, nullptr);
        if (copy == nullptr) return;
        metafile = copy;
        bitsPerPixel = 0;
        width = source->width;
        height = source->height;
    } else {
        // Reached only when source has neither pixels nor a metafile, so object is non-null here.
        PageObject* clone = source->object->Clone();
        if (clone == nullptr) return;
        object = clone;
        bitsPerPixel = 0;
        width = source->width;
        height = source->height;
    }
}

IDEPage& IDEPage::operator=(IDEPage& source) {
    if (&source == this) return *this;
    CopyImageFrom(&source, true);
    copy_page_fields(source);
    return *this;
}

void IDEPage::assign_without_palette(IDEPage& source) {
    if (&source == this) return;
    copy_image(&source, true, false);
    copy_page_fields(source);
}

// Copies the fields outside the image; bytes1, bytes2 and quad keep the destination's values. A
// source text never set has length 0 and arrives as the empty text, with count 1.
void IDEPage::copy_page_fields(IDEPage& source) {
    text.assign(source.text.data, source.text.length());
    pageValue1 = source.pageValue1;
    unreferenced = source.unreferenced;
    pageValue2 = source.pageValue2;
    pageValue3 = source.pageValue3;
    pageValue4 = source.pageValue4;
    delay = source.delay;
    resolutionX = source.resolutionX;
    resolutionY = source.resolutionY;
}

}  // namespace glib
