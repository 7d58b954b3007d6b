// Description records handed to the host by GetFileInfo. The host reads a
// glib::ANIInfo in place and destroys it through the virtual destructor, so
// the layout (96 bytes on the 32-bit target) is an interface.
#pragma once

#include "platform/types.h"

namespace glib {

struct BaseFormatDesc {
    BaseFormatDesc();
    virtual ~BaseFormatDesc();

    u32 infoValue1;
    u32 formatId;
    i32 width;
    i32 height;
    u32 bitsPerPixel;
    u32 imageCount;
    i32 fileSize;
    u32 infoValue2;
    u32 infoValue3;
    u32 infoValue4;
    u32 infoValue5;
    u32 infoValue6;
    i32 infoValue7;
    u8 infoFlag1;
    u8 infoFlag2;
    u8 infoFlag3;
    u8 unnamed59;
    u32 infoValue8;
    u32 infoValue9;
    i32 modified;  // seconds since 1970-01-01 00:00 UTC; 0 for memory sources
};

struct ImageInfo : BaseFormatDesc {
    ImageInfo();
    ~ImageInfo() override;  // releases formatName and extraData

    char* formatName;  // owned; from the global allocation function
    void* extraData;   // owned; never set by the library
};

struct ANIInfo : ImageInfo {
    ANIInfo();
    ~ANIInfo() override;

    u32 infoValue10;
    u8 infoFlag4;
    u8 unnamed85[3];
    u32 infoValue11;
    u32 infoValue12;
};

TAMB_ASSERT_OFFSET(ANIInfo, infoValue1, 4);
TAMB_ASSERT_OFFSET(ANIInfo, formatId, 8);
TAMB_ASSERT_OFFSET(ANIInfo, width, 12);
TAMB_ASSERT_OFFSET(ANIInfo, height, 16);
TAMB_ASSERT_OFFSET(ANIInfo, bitsPerPixel, 20);
TAMB_ASSERT_OFFSET(ANIInfo, imageCount, 24);
TAMB_ASSERT_OFFSET(ANIInfo, fileSize, 28);
TAMB_ASSERT_OFFSET(ANIInfo, infoValue2, 32);
TAMB_ASSERT_OFFSET(ANIInfo, infoValue7, 52);
TAMB_ASSERT_OFFSET(ANIInfo, infoFlag1, 56);
TAMB_ASSERT_OFFSET(ANIInfo, infoFlag3, 58);
TAMB_ASSERT_OFFSET(ANIInfo, infoValue8, 60);
TAMB_ASSERT_OFFSET(ANIInfo, infoValue9, 64);
TAMB_ASSERT_OFFSET(ANIInfo, modified, 68);
TAMB_ASSERT_OFFSET(ANIInfo, formatName, 72);
TAMB_ASSERT_OFFSET(ANIInfo, extraData, 76);
TAMB_ASSERT_OFFSET(ANIInfo, infoValue10, 80);
TAMB_ASSERT_OFFSET(ANIInfo, infoFlag4, 84);
TAMB_ASSERT_OFFSET(ANIInfo, infoValue11, 88);
TAMB_ASSERT_OFFSET(ANIInfo, infoValue12, 92);
TAMB_ASSERT_SIZE(ANIInfo, 96);

}  // namespace glib
