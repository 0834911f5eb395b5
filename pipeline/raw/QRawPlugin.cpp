// Built as a static plugin: the application registers it with Qt's static
// plugin registry (see PXImageIO).
#define QT_STATICPLUGIN
#include "pipeline/raw/QRawPlugin.h"

#include "pipeline/raw/RawIOHandler.h"

QStringList QRawPlugin::keys()
{
    static const QStringList list = {
        QStringLiteral("crw"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("arw"),
        QStringLiteral("sr2"), QStringLiteral("srf"), QStringLiteral("orf"), QStringLiteral("nef"),
        QStringLiteral("nrw"), QStringLiteral("dng"), QStringLiteral("raf"), QStringLiteral("pef"),
        QStringLiteral("mrw"), QStringLiteral("raw"), QStringLiteral("rw2"),
    };
    return list;
}

QImageIOPlugin::Capabilities QRawPlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    // A named format is settled by name alone, without a look at the device. The comparison is
    // case-sensitive: "nef" gives CanRead, "NEF" gives nothing.
    if (!format.isEmpty())
        return keys().contains(QString::fromLatin1(format)) ? CanRead : Capabilities();
    // With no name, only content that signatureOf() rates as Raw passes. A NEF, which reads as
    // plain TIFF, needs its suffix.
    if (device && device->isReadable() && RawIOHandler::canRead(device))
        return CanRead;
    return Capabilities();
}

QImageIOHandler* QRawPlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new RawIOHandler;
    handler->setDevice(device);
    // RawIOHandler::canRead() takes a TIFF signature only when this format is one of keys().
    handler->setFormat(format);
    return handler;
}

#include "moc_QRawPlugin.cpp"
