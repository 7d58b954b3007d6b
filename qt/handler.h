// The QImageIOHandler of one input. The device is read whole at the first
// call that needs its contents, then:
//   icon or cursor   read() gives the best image for the scaled size (none
//                    set: the largest) until jumpToImage() names an entry
//                    (directory order); read() does not move on.
//   animated cursor  read() gives the current step, at the animation's
//                    size, and moves to the next; canRead() is false after
//                    the last; nextImageDelay() is the delay of the step
//                    read last; loopCount() is -1, forever, as the GIF
//                    handler answers for a looping animation.
#pragma once

#include <QImageIOHandler>
#include <QVariant>

#include "qt/pictures.h"

namespace qtplugin {

class Handler : public QImageIOHandler {
public:
    Handler() = default;

    bool canRead() const override;
    bool read(QImage* image) override;

    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;

    int imageCount() const override;
    bool jumpToImage(int imageNumber) override;
    bool jumpToNextImage() override;
    int currentImageNumber() const override;
    int nextImageDelay() const override;
    int loopCount() const override;

    // Why the last read failed, in the library's words ("image 6: PNG
    // chunk IDAT fails its CRC"); empty after a success.
    QString lastError() const { return error_; }

    // The format name a device's first bytes give ("ico", "cur", "ani"),
    // empty when they are none of ours; the device is only peeked at.
    static QByteArray format_of(QIODevice* device);

private:
    // Reads and describes the input once; false (with error_ set) when
    // nothing can come of it.
    bool load() const;
    int place() const;  // icon: the entry read() gives

    mutable bool loaded_ = false;
    mutable bool usable_ = false;
    mutable Pictures pictures_;
    mutable QString error_;
    QSize scaled_;
    int jumped_ = -1;     // icon: the entry named by a jump; -1 for the best
    int next_ = 0;        // animation: the step read() gives
    int lastDelay_ = 0;   // animation: the delay of the step read last
    bool readHere_ = false;  // icon: the current entry has been read
};

}  // namespace qtplugin
