#include "qt/plugin.h"

#include "qt/handler.h"

namespace qtplugin {

namespace {
bool ours(const QByteArray& format) { return format == "ico" || format == "cur" || format == "ani"; }
}  // namespace

QImageIOPlugin::Capabilities Plugin::capabilities(QIODevice* device, const QByteArray& format) const {
    // Named: Qt asks by suffix or by the format a caller gives. Unnamed:
    // Qt is probing a device's contents, judged by its first bytes alone.
    if (!format.isEmpty()) return ours(format) ? Capabilities(CanRead) : Capabilities();
    if (device == nullptr || !device->isReadable()) return Capabilities();
    return Handler::format_of(device).isEmpty() ? Capabilities() : Capabilities(CanRead);
}

QImageIOHandler* Plugin::create(QIODevice* device, const QByteArray& format) const {
    Handler* handler = new Handler;
    handler->setDevice(device);
    const QByteArray told = Handler::format_of(device);
    handler->setFormat(told.isEmpty() ? format : told);
    return handler;
}

}  // namespace qtplugin
