#include "qt/whole_input.h"

#include <QBuffer>

#include <algorithm>

namespace qtplugin {
namespace {

// How long a sequential device may sit without new data before its end is
// taken as reached (a pipe or a socket still open but silent).
const int WAIT_MS = 30000;
const qint64 CHUNK = 64 * 1024;

WholeInput failed(const QString& why) {
    WholeInput out;
    out.error = why;
    return out;
}

QString too_large(qint64 cap) { return QStringLiteral("the input is larger than %1 bytes, more than a file may be").arg(cap); }

QString device_failed(QIODevice* device) {
    const QString why = device->errorString();
    return QStringLiteral("the device failed while reading: %1").arg(why.isEmpty() ? QStringLiteral("read error") : why);
}

}  // namespace

WholeInput read_whole(QIODevice* device, const formats::Limits& limits) {
    if (device == nullptr || !device->isReadable()) return failed(QStringLiteral("no readable device"));
    const qint64 cap = static_cast<qint64>(std::min<u64>(limits.inputBytes, 0x7FFFFFF0u));
    if (!device->isSequential() && device->size() - device->pos() > cap) return failed(too_large(cap));
    WholeInput out;
    // QImage::loadFromData and most callers with bytes in memory hand over
    // a QBuffer: its bytes are shared, not copied, and the device is left
    // at their end as a read would leave it.
    // Only a QBuffer itself: a subclass may feed or fail as it likes.
    QBuffer* buffer = qobject_cast<QBuffer*>(device);
    if (buffer != nullptr && buffer->metaObject() == &QBuffer::staticMetaObject && !buffer->isSequential() &&
        buffer->pos() == 0) {
        const QByteArray& all = buffer->data();
        if (all.size() > cap) return failed(too_large(cap));
        if (buffer->seek(all.size())) {
            out.bytes = all;
            return out;
        }
    }
    // A file: its size is known, so one read of it all, then the loop below
    // finds its end (or bytes that came since).
    if (!device->isSequential()) {
        const qint64 left = device->size() - device->pos();
        if (left > 0) {
            out.bytes.resize(static_cast<int>(left));
            const qint64 got = device->read(out.bytes.data(), left);
            if (got < 0) return failed(device_failed(device));
            out.bytes.resize(static_cast<int>(got));
        }
        if (device->atEnd()) return out;
    }
    for (;;) {
        // One byte past the cap tells an input of exactly cap bytes from a longer one.
        const qint64 want = std::min<qint64>(CHUNK, cap + 1 - out.bytes.size());
        const int at = out.bytes.size();
        out.bytes.resize(at + static_cast<int>(want));
        const qint64 got = device->read(out.bytes.data() + at, want);
        if (got < 0) return failed(device_failed(device));
        out.bytes.resize(at + static_cast<int>(got));
        if (out.bytes.size() > cap) return failed(too_large(cap));
        if (got > 0) continue;
        // A sequential device with nothing to read now may have more once
        // it signals; one that cannot wait (QIODevice's own answer) is at
        // its end.
        if (!device->isSequential() || !device->waitForReadyRead(WAIT_MS)) break;
    }
    return out;
}

}  // namespace qtplugin
