/*
 * Each picture is decoded into pending_, becomes latestImage_ when finished, and moves to the map
 * only when a finish at another place displaces it.
 */
#include "qt/image_sink.h"

#include <utility>

namespace qtplugin {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "Format_ARGB32 holds blue first in memory only on little-endian machines");

u32* QImageSink::pixels(u32 width, u32 rows) {
    // A QImage that cannot get its memory is null: the decoder then hears
    // that there is none.
    pending_ = QImage(static_cast<int>(width), static_cast<int>(rows), QImage::Format_ARGB32);
    if (pending_.isNull()) return nullptr;
    return reinterpret_cast<u32*>(pending_.bits());
}

formats::Reason QImageSink::finished(u32* pixels, u32 width, u32 rows) {
    (void)pixels;
    (void)width;
    (void)rows;
    // A second finish at the same place replaces the first, so a place holds at most one image.
    if (!latestImage_.isNull() && latest_ != place_) done_[latest_] = std::move(latestImage_);
    done_.erase(place_);
    latestImage_ = std::move(pending_);
    latest_ = place_;
    pending_ = QImage();
    return formats::Reason::OK;
}

void QImageSink::discard(u32* pixels) {
    (void)pixels;
    pending_ = QImage();
}

QImage QImageSink::take(u32 place) {
    // The move leaves latestImage_ null, so taking the same place again gives a null image.
    if (place == latest_ && !latestImage_.isNull()) return std::move(latestImage_);
    auto it = done_.find(place);
    if (it == done_.end()) return QImage();
    QImage image = std::move(it->second);
    done_.erase(it);
    return image;
}

}  // namespace qtplugin
