/*
 * Turns the bytes of one input into QImages, with headers first and pixels only when asked for.
 * open() must come first: it sets up the source, the descriptions and the budget that the other
 * methods use. Icons and cursors then go through best(), which may fall back, or image_at(), which
 * does not; animations go through steps(), which decodes the frames its steps show in one call and
 * keeps the outcome. Both best() and steps() pass their images through scaled_to(), which also
 * writes the hot spot.
 */
#include "qt/pictures.h"

#include <algorithm>
#include <memory>

#include "qt/image_sink.h"

namespace qtplugin {

const char* const HOT_X_KEY = "x_hot";
const char* const HOT_Y_KEY = "y_hot";

namespace {

// Moves the hot spot from the entry's described size to the image's present size, so it must run
// after any scaling: x = 5 in a 32 pixel wide entry becomes 2 at 16 pixels. Sizes below 1 are
// passed as 1, which keeps a negative number out of the unsigned cast.
void set_hot_spot(QImage* image, const formats::ImageDescription& from) {
    if (!from.cursor || image->isNull()) return;
    const u32 x = formats::scale_hotspot(from.hotspotX, static_cast<u32>(std::max(from.width, 1)),
                                         static_cast<u32>(image->width()));
    const u32 y = formats::scale_hotspot(from.hotspotY, static_cast<u32>(std::max(from.rows, 1)),
                                         static_cast<u32>(image->height()));
    image->setText(QString::fromLatin1(HOT_X_KEY), QString::number(x));
    image->setText(QString::fromLatin1(HOT_Y_KEY), QString::number(y));
}

}  // namespace

QString Pictures::words(const formats::Result& r) const {
    char text[formats::RESULT_TEXT_SIZE];
    formats::result_text(r, text, sizeof text);
    return QString::fromUtf8(text);
}

formats::Choice Pictures::choice(const QSize& scaled) const {
    formats::Choice c;
    // The library takes one edge length, so the longer side counts: 24 x 48 asks for 48. An
    // invalid QSize leaves the default, which means the largest image.
    if (scaled.isValid()) c.size = static_cast<u32>(std::max(scaled.width(), scaled.height()));
    // As the GdkPixbuf loader does: a bitmap compression no icon uses is
    // passed over rather than shown as noise.
    c.refuseCompressed = true;
    return c;
}

QString Pictures::open(const QByteArray& bytes, const formats::Limits& limits) {
    bytes_ = bytes;
    // source_ points into the buffer bytes_ holds, so bytes_ must stay unchanged for as long as
    // anything is decoded.
    source_ = formats::MemorySource(bytes_.constData(), static_cast<u64>(bytes_.size()));
    budget_.emplace(limits);
    const u8* head = reinterpret_cast<const u8*>(bytes_.constData());
    // A PNG file under an icon's name, as some sites serve favicon.ico.
    if (formats::is_png(head, static_cast<usize>(bytes_.size()))) {
        const formats::Result r = formats::describe_png(&source_, &png_);
        if (!r.ok()) return words(r);
        isPng_ = true;
        return QString();
    }
    const formats::Result r = formats::describe(&source_, &d_);
    if (d_.format == formats::Format::UNKNOWN) return words(r.ok() ? formats::fail(formats::Reason::NOT_ANIMATED_CURSOR) : r);
    if (!animated()) {
        // A failed description is fatal only when it yielded no images; otherwise the entries that
        // were described stay usable and r is dropped.
        if (d_.images.count == 0) return words(r.ok() ? formats::fail(formats::Reason::NO_IMAGES) : r);
    } else if (d_.frames.count == 0 || d_.steps.count == 0) {
        return words(r.ok() ? formats::fail(formats::Reason::NO_IMAGES) : r);
    }
    return QString();
}

int Pictures::count() const {
    if (isPng_) return 1;
    // The count can fall once steps() has run, because steps whose frame failed are left out, and
    // it is 0 if steps() failed.
    if (animated()) return stepsDone_ ? static_cast<int>(steps_.size()) : static_cast<int>(d_.steps.count);
    return static_cast<int>(d_.images.count);
}

int Pictures::best_place(const QSize& scaled) const {
    if (isPng_) return formats::can_show(png_, budget_->limits()) ? 0 : -1;
    if (animated()) return -1;
    // This goes by the descriptions alone and decodes nothing, so best() can end at another entry
    // when this one's pixels fail. A result at or past the count means that no entry can show.
    const u32 place = formats::choose(d_, -1, choice(scaled), budget_->limits());
    return place < d_.images.count ? static_cast<int>(place) : -1;
}

QSize Pictures::size_at(int place) const {
    if (isPng_) return place == 0 ? QSize(png_.width, png_.rows) : QSize();
    if (place < 0 || static_cast<u32>(place) >= d_.images.count || animated()) return QSize();
    const formats::ImageDescription& e = d_.images.data[place];
    return e.header.ok() ? QSize(e.width, e.rows) : QSize();
}

bool Pictures::scaled_to(const QSize& size, const formats::ImageDescription& from, QImage* image, QString* error) {
    if (size.isValid() && size != image->size()) {
        // The size is checked before the charge, so a refused size costs no budget. A 32 x 32
        // result is charged 32 * 32 * 4 = 4096 bytes, on top of what decoding used.
        if (!formats::fits(size.width(), size.height(), budget_->limits()) ||
            !budget_->charge(static_cast<u64>(size.width()) * static_cast<u64>(size.height()) * 4)) {
            *error = words(formats::fail(formats::Reason::OVER_BUDGET));
            return false;
        }
        // Qt scales smoothly in premultiplied alpha, so a transparent
        // pixel's colour does not bleed into its neighbours.
        *image = image->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32);
        if (image->isNull()) {
            *error = words(formats::fail(formats::Reason::NO_MEMORY));
            return false;
        }
    }
    set_hot_spot(image, from);
    return true;
}

bool Pictures::image_at(int place, QImage* out, QString* error) {
    if (place < 0 || place >= count() || animated()) {
        *error = words(formats::fail(formats::Reason::NO_SUCH_IMAGE));
        return false;
    }
    // Entries decoded before come from the map, so asking again costs no budget.
    auto known = images_.find(place);
    if (known != images_.end()) {
        *out = known->second;
        return true;
    }
    QImageSink sink;
    formats::Result r;
    if (isPng_) {
        r = formats::decode_png(&source_, &sink, &*budget_);
    } else {
        formats::ImageChoice c;
        // The library is given the entry's own index, which need not equal its place in d_.images.
        c.image = d_.images.data[place].index;
        r = formats::decode_chosen(&source_, &c, 1, &sink, formats::OnFailure::STOP, &*budget_);
        // The call can succeed while the one choice in it failed, so the choice's own result
        // decides.
        if (r.ok()) r = c.result;
    }
    QImage image = sink.take_latest();
    if (!r.ok() || image.isNull()) {
        *error = words(r.ok() ? formats::fail(formats::Reason::NO_PIXEL_MEMORY) : r);
        return false;
    }
    if (!isPng_) set_hot_spot(&image, d_.images.data[place]);
    images_[place] = image;
    *out = image;
    return true;
}

bool Pictures::best(const QSize& scaled, QImage* out, int* place, QString* error) {
    if (animated()) return false;
    QImage image;
    const formats::ImageDescription* from = &png_;
    if (isPng_) {
        *place = 0;
        if (!image_at(0, &image, error)) return false;
    } else {
        QImageSink sink;
        // Unlike image_at(), this keeps no copy: each call for an icon or cursor decodes again and
        // draws on the same budget.
        const formats::Best b = formats::decode_best(&source_, d_, -1, choice(scaled), &sink, &*budget_);
        image = sink.take_latest();
        if (!b.result.ok() || image.isNull()) {
            *error = words(b.result.ok() ? formats::fail(formats::Reason::NO_PIXEL_MEMORY) : b.result);
            return false;
        }
        *place = static_cast<int>(b.entry);
        // The hot spot must come from the entry that was really decoded, which after a fallback is
        // not the first choice.
        from = &d_.images.data[b.entry];
    }
    if (!scaled_to(scaled, *from, &image, error)) return false;
    *out = image;
    return true;
}

QSize Pictures::animation_size(const QSize& scaled) const {
    if (!animated()) return QSize();
    if (scaled.isValid()) return scaled;
    // The largest of the images each shown frame would show with no size asked.
    QSize largest;
    for (u32 s = 0; s < d_.steps.count; ++s) {
        const u32 f = d_.steps.data[s].frame;
        u32 n = 0;
        const formats::ImageDescription* images = formats::images_of(d_, static_cast<i32>(f), &n);
        const u32 k = formats::choose(d_, static_cast<i32>(f), choice(QSize()), budget_->limits());
        if (images == nullptr || k >= n) continue;
        const QSize size(images[k].width, images[k].rows);
        // Sizes compare by area, and the first of equals stays. The empty QSize is -1 x -1, whose
        // plain product is 1 and would shut out a 1 x 1 image; raising the height to 0 makes it 0.
        if (static_cast<qint64>(size.width()) * size.height() >
            static_cast<qint64>(largest.width()) * std::max(largest.height(), 0))
            largest = size;
    }
    return largest;
}

bool Pictures::steps(const QSize& scaled, QString* error) {
    if (stepsDone_) {
        *error = stepsError_;
        return stepsError_.isEmpty();
    }
    // Set before the work, so a failure is remembered as well; a later call with another scaled
    // size still gets the first outcome.
    stepsDone_ = true;
    const QSize size = animation_size(scaled);
    if (!size.isValid()) {
        // No frame a step shows has an image that can show: say why the first fails.
        formats::Result why = formats::fail(formats::Reason::NO_IMAGES);
        for (u32 f = 0; f < d_.frames.count; ++f)
            if (!d_.frames.data[f].icon.ok()) {
                why = d_.frames.data[f].icon;
                break;
            }
        stepsError_ = words(why);
        *error = stepsError_;
        return false;
    }
    if (!formats::fits(size.width(), size.height(), budget_->limits())) {
        stepsError_ = words(formats::fail(formats::Reason::TOO_LARGE));
        *error = stepsError_;
        return false;
    }
    const u32 frames = d_.frames.count;
    // The trailing () clears the array, so only frames that some step shows get marked, and the
    // others are not asked for.
    std::unique_ptr<bool[]> wanted(new bool[frames]());
    for (u32 s = 0; s < d_.steps.count; ++s)
        if (d_.steps.data[s].frame < frames) wanted[d_.steps.data[s].frame] = true;
    std::vector<formats::Best> bests(frames);
    QImageSink sink;
    const formats::Result r = formats::decode_best_frames(&source_, d_, choice(size), wanted.get(), &sink,
                                                          &*budget_, bests.data());
    // A frame that failed drops its steps; a reason for the whole call drops them all.
    std::vector<QImage> shown(frames);
    if (r.ok() || !formats::ends_call(r.reason)) {
        for (u32 f = 0; f < frames; ++f) {
            if (!wanted[f] || !bests[f].result.ok()) continue;
            QImage image = sink.take(f);
            if (image.isNull()) continue;
            QString why;
            // Here entry indexes the images of all frames together, unlike the index within one
            // frame that animation_size() uses. A scaling failure ends the whole call, with steps_
            // still empty.
            if (!scaled_to(size, d_.frameImages.data[bests[f].entry], &image, &why)) {
                stepsError_ = why;
                *error = stepsError_;
                return false;
            }
            shown[f] = image;
        }
    }
    // Steps that show the same frame share its pixels but keep their own delays. With the sequence
    // 0, 1, 0 and frame 1 failed, two steps remain, the first and the third.
    for (u32 s = 0; s < d_.steps.count; ++s) {
        const u32 f = d_.steps.data[s].frame;
        if (f >= frames || shown[f].isNull()) continue;
        steps_.push_back(Step{shown[f], d_.steps.data[s].delayMs});
    }
    if (steps_.empty()) {
        stepsError_ = words(r.ok() ? formats::fail(formats::Reason::NO_IMAGES) : r);
        *error = stepsError_;
        return false;
    }
    return true;
}

}  // namespace qtplugin
