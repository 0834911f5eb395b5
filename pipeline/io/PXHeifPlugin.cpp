// Built as a static plugin: the application registers it with Qt's static
// plugin registry (see PXImageIO).
#define QT_STATICPLUGIN
#include "pipeline/io/PXHeifPlugin.h"

#include <QIODevice>
#include <QImage>
#include <QVariant>

#include "pipeline/io/PXPlatformImageIO.h"

QStringList PXHeifPlugin::keys()
{
    return {QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("heics"), QStringLiteral("heifs")};
}

QImageIOPlugin::Capabilities PXHeifPlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    // A named format is judged by the name alone, in lower case, without touching the device; the
    // content is examined only when no format is given.
    if (!format.isEmpty())
        return keys().contains(QString::fromLatin1(format)) ? CanRead : Capabilities();
    if (PXHeifIOHandler::canRead(device))
        return CanRead;
    return Capabilities();
}

QImageIOHandler* PXHeifPlugin::create(QIODevice* device, const QByteArray& format) const
{
    // Ownership of the handler passes to the caller.
    auto* handler = new PXHeifIOHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}

bool PXHeifIOHandler::canRead(QIODevice* device)
{
    // peek() leaves the bytes in the device, so a later load() still gets the file from its first
    // byte.
    return device && device->isReadable() && PXPlatformImageIO::isHeifSignature(device->peek(16));
}

bool PXHeifIOHandler::canRead() const
{
    if (!canRead(device()))
        return false;
    const_cast<PXHeifIOHandler*>(this)->setFormat("heif");
    return true;
}

bool PXHeifIOHandler::load()
{
    if (m_loaded)
        return !m_data.isEmpty();
    // Set before the attempt, so the device is read at most once and a failure is remembered. The
    // size query and the decoding share m_data, because readAll() leaves nothing for a second
    // read.
    m_loaded = true;
    QIODevice* dev = device();
    if (!dev || !dev->isReadable())
        return false;
    m_data = dev->readAll();
    return !m_data.isEmpty();
}

bool PXHeifIOHandler::read(QImage* image)
{
    if (!image || !load())
        return false;
    // m_scaledSize stays an invalid QSize until setOption() sets it. `*image` is assigned only
    // after a successful decode.
    QImage decoded = PXPlatformImageIO::decodeHeif(m_data, m_scaledSize);
    if (decoded.isNull())
        return false;
    *image = decoded;
    return true;
}

QVariant PXHeifIOHandler::option(ImageOption option) const
{
    if (option == Size) {
        // Asking for the size already reads the whole file into m_data, hence the cast in this
        // const method.
        if (!const_cast<PXHeifIOHandler*>(this)->load())
            return QVariant();
        const QSize size = PXPlatformImageIO::heifSize(m_data);
        return size.isValid() ? QVariant(size) : QVariant();
    }
    if (option == ScaledSize)
        return m_scaledSize;
    return QVariant();
}

void PXHeifIOHandler::setOption(ImageOption option, const QVariant& value)
{
    if (option == ScaledSize)
        m_scaledSize = value.toSize();
}

bool PXHeifIOHandler::supportsOption(ImageOption option) const
{
    // Because ScaledSize is claimed, QImageReader passes the requested size to setOption() instead
    // of scaling the decoded image itself.
    return option == Size || option == ScaledSize;
}

#include "moc_PXHeifPlugin.cpp"
