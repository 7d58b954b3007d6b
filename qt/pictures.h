// What one input gives Qt, decoded on demand through formats/formats.h:
// an icon's or cursor's images in directory order (and the best one for a
// size), or an animated cursor's steps, each at the animation's size. All
// of it is charged to one formats::Budget for the input; the choice and
// every limit are the library's.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "formats/formats.h"

namespace qtplugin {

// The text keys a cursor's image carries its hot spot in (decimal pixels
// from the top left), the names GdkPixbuf gives them.
extern const char* const HOT_X_KEY;
extern const char* const HOT_Y_KEY;

struct Step {
    QImage image;
    int delayMs = 0;
};

class Pictures {
public:
    // Describes the input (headers only). Empty, or why nothing can come
    // of it.
    QString open(const QByteArray& bytes, const formats::Limits& limits = formats::Limits());

    bool animated() const { return d_.format == formats::Format::ANIMATED_CURSOR; }
    // An icon's or cursor's directory entries (a PNG file: 1), or an
    // animation's steps once steps() has run (before: the described steps).
    int count() const;

    // --- Icons and cursors (and a PNG file under an icon's name) ---
    // The place of the best image for a size (the largest for an empty
    // one), in directory order; -1 when none can show.
    int best_place(const QSize& scaled) const;
    // The size of the image at a place, as its header gives it.
    QSize size_at(int place) const;
    // Whether the entry at a place is a cursor's (it has a hot spot).
    bool cursor_at(int place) const {
        return !isPng_ && !animated() && place >= 0 && static_cast<u32>(place) < d_.images.count &&
               d_.images.data[place].cursor;
    }
    // The best image for the size, falling back as the library does, at
    // that size when one is given; *place says which entry it came from.
    bool best(const QSize& scaled, QImage* out, int* place, QString* error);
    // The entry at a place, as stored (no fallback: the entry asked for).
    bool image_at(int place, QImage* out, QString* error);

    // --- Animated cursors ---
    // The size every step shows at: the scaled size when given, else the
    // largest image any shown frame offers. Empty when no frame can show.
    QSize animation_size(const QSize& scaled) const;
    // Every step, decoded once (later calls answer the first outcome).
    bool steps(const QSize& scaled, QString* error);
    const std::vector<Step>& decoded_steps() const { return steps_; }

private:
    bool scaled_to(const QSize& size, const formats::ImageDescription& from, QImage* image, QString* error);
    QString words(const formats::Result& r) const;
    formats::Choice choice(const QSize& scaled) const;

    QByteArray bytes_;
    // Held in place, not on the heap: a Pictures lives for one read.
    formats::MemorySource source_{nullptr, 0};
    formats::Description d_;
    formats::ImageDescription png_;  // a whole PNG file: its one image
    bool isPng_ = false;
    std::optional<formats::Budget> budget_;
    std::map<int, QImage> images_;  // entries decoded so far, by place
    bool stepsDone_ = false;
    QString stepsError_;
    std::vector<Step> steps_;
};

}  // namespace qtplugin
