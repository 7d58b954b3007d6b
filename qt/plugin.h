// The QImageIOPlugin: the keys ico, cur and ani and their MIME types (in
// tamb.json), read only. Built once against Qt 5 and once against Qt 6.
#pragma once

#include <QImageIOPlugin>

namespace qtplugin {

class Plugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "tamb.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};

}  // namespace qtplugin
