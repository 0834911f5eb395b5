#pragma once

#include <QImageIOPlugin>

// Image-format plugin that makes camera RAW files readable through
// QImageReader (decoding with LibRaw). Registered as a static plugin by
// PXImageIO::registerImagePlugins().
class QRawPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "raw.json")

public:
    // The fifteen camera RAW suffixes, lower case.
    static QStringList keys();

    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
