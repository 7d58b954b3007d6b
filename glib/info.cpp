#include "glib/info.h"

#include "platform/platform.h"

namespace glib {

// '2ANI' until GetFileInfo learns the format. infoValue1, the file size,
// the time, infoValue11 and infoValue12 have no documented default; they
// start at 0 so that a record handed out early never holds stray bytes.
BaseFormatDesc::BaseFormatDesc()
    : infoValue1(0),
      formatId(0x32414E49),
      width(0),
      height(0),
      bitsPerPixel(0),
      imageCount(1),
      fileSize(0),
      infoValue2(0),
      infoValue3(0),
      infoValue4(0),
      infoValue5(0),
      infoValue6(0),
      infoValue7(-1),
      infoFlag1(1),
      infoFlag2(0),
      infoFlag3(0),
      unnamed59(0),
      infoValue8(8),
      infoValue9(0),
      modified(0) {}

BaseFormatDesc::~BaseFormatDesc() {}

ImageInfo::ImageInfo() : formatName(nullptr), extraData(nullptr) {}

ImageInfo::~ImageInfo() {
    plat::free_object(formatName);
    plat::free_object(extraData);
}

ANIInfo::ANIInfo() : infoValue10(0), infoFlag4(0), unnamed85{0, 0, 0}, infoValue11(0), infoValue12(0) {}

ANIInfo::~ANIInfo() {}

}  // namespace glib
