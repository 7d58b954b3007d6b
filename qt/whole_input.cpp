#include "qt/whole_input.h"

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

}  // namespace

WholeInput read_whole(QIODevice* device, const formats::Limits& limits) {
    if (device == nullptr || !device->isReadable()) return failed(QStringLiteral("no readable device"));
    const qint64 cap = static_cast<qint64>(std::min<u64>(limits.inputBytes, 0x7FFFFFF0u));
    if (!device->isSequential() && device->size() - device->pos() > cap) return failed(too_large(cap));
    WholeInput out;
    for (;;) {
        // One byte past the cap tells an input of exactly cap bytes from a longer one.
        const qint64 want = std::min<qint64>(CHUNK, cap + 1 - out.bytes.size());
        const int at = out.bytes.size();
        out.bytes.resize(at + static_cast<int>(want));
        const qint64 got = device->read(out.bytes.data() + at, want);
        if (got < 0) {
            const QString why = device->errorString();
            return failed(QStringLiteral("the device failed while reading: %1")
                              .arg(why.isEmpty() ? QStringLiteral("read error") : why));
        }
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
