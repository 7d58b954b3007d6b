// Where the decoders put pixels for Qt: each image straight into a QImage
// of Format_ARGB32, whose 32-bit words (0xAARRGGBB) lie in memory as the
// decoders write them (blue, green, red, alpha on a little-endian machine),
// so nothing is converted.
#pragma once

#include <QImage>
#include <map>

#include "formats/formats.h"

namespace qtplugin {

class QImageSink : public formats::ImageSink {
public:
    u32* pixels(u32 width, u32 rows) override;
    formats::Reason finished(u32* pixels, u32 width, u32 rows) override;
    void discard(u32* pixels) override;
    // The image that follows belongs to this place (a try, or a frame).
    void next_choice(u32 place) override { place_ = place; }

    // The image finished at a place (null when none was).
    QImage take(u32 place);
    // The image finished last (null when none was).
    QImage take_latest() { return take(latest_); }

private:
    u32 place_ = 0, latest_ = 0;
    QImage pending_;
    // The image finished last, and those before it by place: most reads
    // decode one image, which then needs no map.
    QImage latestImage_;
    std::map<u32, QImage> done_;
};

}  // namespace qtplugin
