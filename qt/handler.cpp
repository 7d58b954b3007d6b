/*
 * Gives Qt the images of an icon, cursor or animated cursor. Format tests only peek at the device;
 * the first call that needs the contents runs load(), which reads the input whole, once, and keeps
 * the outcome. From then on reads and queries are answered from pictures_: an animation goes step
 * by step through next_, a still file by the entry jumped to or the best one for the scaled size.
 * Failures leave their text in error_.
 */
#include "qt/handler.h"

#include <QIODevice>
#include <QImage>

#include "qt/whole_input.h"

namespace qtplugin {

QByteArray Handler::format_of(QIODevice* device) {
    if (device == nullptr) return QByteArray();
    // Peeked into the stack: Qt asks this of every handler it makes.
    char head[formats::SNIFF_BYTES];
    // Peeking leaves the bytes in the device, so load() can still read the input from its
    // beginning. A short input gives fewer bytes than asked for, and sniff is told the real count.
    const qint64 got = device->peek(head, sizeof head);
    if (got <= 0) return QByteArray();
    formats::Reason why = formats::Reason::OK;
    switch (formats::sniff(reinterpret_cast<const u8*>(head), static_cast<usize>(got), &why)) {
        case formats::Format::ICON: return QByteArrayLiteral("ico");
        case formats::Format::CURSOR: return QByteArrayLiteral("cur");
        case formats::Format::ANIMATED_CURSOR:
            // sniff tells a RIFF "ACON" header apart from any other RIFF file.
            return QByteArrayLiteral("ani");
        default: return QByteArray();
    }
}

bool Handler::load() const {
    if (loaded_) return usable_;
    // Set before the read, so a failure is remembered as well: the device's data has been consumed
    // by then, and a second attempt would not find it.
    loaded_ = true;
    try {
        const formats::Limits limits;
        WholeInput input = read_whole(device(), limits);
        if (!input.error.isEmpty()) {
            error_ = input.error;
            return false;
        }
        error_ = pictures_.open(input.bytes, limits);
    } catch (...) {
        // The containers throw when memory runs out; Qt is told, not crashed.
        error_ = QStringLiteral("out of memory");
    }
    // An empty error is the sign of success. The result is kept apart in usable_ because read()
    // later rewrites error_, and one failed image must not make the whole file unusable.
    usable_ = error_.isEmpty();
    return usable_;
}

bool Handler::canRead() const {
    if (!loaded_) {
        const QByteArray format = format_of(device());
        if (format.isEmpty()) return false;
        const_cast<Handler*>(this)->setFormat(format);
        return true;
    }
    if (!usable_) return false;
    // With three steps, reading goes on while next_ is 0 to 2. A still file gives one image, then
    // nothing more until jumpToImage clears readHere_.
    if (pictures_.animated()) return next_ < imageCount();
    return !readHere_;
}

// An explicit jump wins over the scaled size; a negative jumped_ means that no jump was made.
int Handler::place() const { return jumped_ >= 0 ? jumped_ : pictures_.best_place(scaled_); }

// The caller's image is assigned only on success, and next_ moves only then, so a failed read
// leaves the position where it was.
bool Handler::read(QImage* image) {
    if (!load()) return false;
    try {
        QString why;
        if (pictures_.animated()) {
            if (!pictures_.steps(scaled_, &why)) {
                error_ = why;
                return false;
            }
            const std::vector<Step>& steps = pictures_.decoded_steps();
            if (next_ < 0 || next_ >= static_cast<int>(steps.size())) {
                error_ = QStringLiteral("no step %1: the animation has %2").arg(next_).arg(steps.size());
                return false;
            }
            *image = steps[static_cast<size_t>(next_)].image;
            // Kept for nextImageDelay(), which thus reports the delay of the step last read, not
            // of the one next_ points to afterwards.
            lastDelay_ = steps[static_cast<size_t>(next_)].delayMs;
            ++next_;
            error_.clear();
            return true;
        }
        QImage out;
        bool ok = false;
        if (jumped_ < 0) {
            int at = -1;
            ok = pictures_.best(scaled_, &out, &at, &why);
        } else {
            ok = pictures_.image_at(jumped_, &out, &why);
            // An entry named by number is given as stored; a scaled size
            // asked for still holds, as QImageReader would scale it.
            if (ok && scaled_.isValid() && scaled_ != out.size())
                out = out.scaled(scaled_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32);
        }
        if (!ok) {
            error_ = why;
            return false;
        }
        *image = out;
        readHere_ = true;
        error_.clear();
        return true;
    } catch (...) {
        // QStringLiteral's text is laid down at compile time, so reporting exhausted memory does
        // not itself need a new string buffer.
        error_ = QStringLiteral("out of memory");
        return false;
    }
}

// Each option claimed here has its own case in option(); setOption() acts on ScaledSize alone.
bool Handler::supportsOption(ImageOption option) const {
    switch (option) {
        case Size:
        case ScaledSize:
        case ImageFormat:
        case Animation:
        case Description: return true;
        default: return false;
    }
}

QVariant Handler::option(ImageOption option) const {
    switch (option) {
        case ImageFormat: return QImage::Format_ARGB32;
        case ScaledSize: return scaled_;
        case Animation:
            // Told by the first bytes alone, so that asking reads nothing.
            return loaded_ ? (usable_ && pictures_.animated()) : format_of(device()) == "ani";
        case Size:
            // Unlike Animation, this reads the whole input. For a still file the entry comes from
            // place(), so a scaled size set beforehand can change the answer.
            if (!load()) return QVariant();
            return pictures_.animated() ? pictures_.animation_size(QSize()) : pictures_.size_at(place());
        case Description: {
            // The hot spot of the image read() gives, as "key: value" pairs.
            if (!load() || pictures_.animated()) return QString();
            const int at = place();
            QImage image;
            QString why;
            // Only a cursor's entries have one; an icon's text stays empty.
            if (!pictures_.cursor_at(at)) return QString();
            // The hot spot is carried as text on the image, so the entry has to be fetched just to
            // read it.
            if (!pictures_.image_at(at, &image, &why)) return QString();
            const QString x = image.text(QString::fromLatin1(HOT_X_KEY));
            if (x.isEmpty()) return QString();
            // A single call with four strings fills the places in one pass, so a percent sign
            // inside a value is not taken for another place.
            return QStringLiteral("%1: %2\n\n%3: %4")
                .arg(QString::fromLatin1(HOT_X_KEY), x, QString::fromLatin1(HOT_Y_KEY),
                     image.text(QString::fromLatin1(HOT_Y_KEY)));
        }
        default: return QVariant();
    }
}

void Handler::setOption(ImageOption option, const QVariant& value) {
    if (option == ScaledSize) scaled_ = value.toSize();
}

int Handler::imageCount() const {
    if (!load()) return 0;
    return pictures_.count();
}

bool Handler::jumpToImage(int imageNumber) {
    if (!load() || imageNumber < 0 || imageNumber >= imageCount()) return false;
    if (pictures_.animated()) {
        next_ = imageNumber;
    } else {
        // From here on place() returns this entry whatever scaled size is set, and canRead()
        // answers true again.
        jumped_ = imageNumber;
        readHere_ = false;
    }
    return true;
}

bool Handler::jumpToNextImage() {
    if (!load()) return false;
    // No end test is needed here: at entry 2 of 3 this asks for 3, which jumpToImage refuses.
    return jumpToImage(currentImageNumber() + 1);
}

int Handler::currentImageNumber() const {
    if (!load()) return 0;
    if (pictures_.animated()) return next_;
    const int at = place();
    // Callers get 0 when place() has no entry to name, never a negative number.
    return at < 0 ? 0 : at;
}

int Handler::nextImageDelay() const {
    if (!load() || !pictures_.animated()) return 0;
    return lastDelay_;
}

int Handler::loopCount() const {
    if (!load() || !pictures_.animated()) return 0;
    // Qt takes -1 as looping forever, and 0 as not looping.
    return -1;
}

}  // namespace qtplugin
