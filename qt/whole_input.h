// The input of one read, whole: Qt hands the handler a device standing at
// the image's first byte, random-access (a file) or sequential (a pipe, a
// network reply, a QBuffer fed as data arrive). Every decoder call then
// works on bytes in memory.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "formats/formats.h"

namespace qtplugin {

struct WholeInput {
    QByteArray bytes;
    QString error;  // empty when the bytes are the whole input
};

// Reads the device from where it stands to its end, waiting for a
// sequential device's data as they come, at most limits.inputBytes bytes.
// A device that fails mid-read, or an input past the limit, gives an error
// and no bytes: never a partial file taken for the whole.
WholeInput read_whole(QIODevice* device, const formats::Limits& limits);

}  // namespace qtplugin
