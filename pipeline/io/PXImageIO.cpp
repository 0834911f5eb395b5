#include "pipeline/io/PXImageIO.h"

#include "pipeline/io/PXCommon.h"

#include <QFile>
#include <QImageReader>
#include <QtPlugin>

#include <atomic>
#include <mutex>

#include <unistd.h>

extern const QStaticPlugin qt_static_plugin_QRawPlugin();
extern const QStaticPlugin qt_static_plugin_PXHeifPlugin();

void PXImageIO::registerImagePlugins()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterStaticPluginFunction(qt_static_plugin_QRawPlugin());
        qRegisterStaticPluginFunction(qt_static_plugin_PXHeifPlugin());
    });
}

namespace {
std::atomic<qint64> g_budgetOverride{0};

qint64 physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return qint64(4) << 30; // unknown: assume a small machine
    return qint64(pages) * pageSize;
}
} // namespace

qint64 PXImageIO::documentMemoryBudget()
{
    const qint64 set = g_budgetOverride.load();
    return set > 0 ? set : physicalMemory() / 4;
}

void PXImageIO::setDocumentMemoryBudget(qint64 bytes)
{
    g_budgetOverride.store(bytes > 0 ? bytes : 0);
}

bool PXImageIO::documentFits(const QSize& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return true; // nothing declared: the decoder's own limits apply
    const qint64 bytes = qint64(size.width()) * size.height() * kDocumentBytesPerPixel;
    return bytes <= documentMemoryBudget();
}

namespace {
// Walks the chunk headers of a PNG: true when every chunk up to IEND (or up
// to the end of the data) lies within the data.
bool pngChunksFit(QIODevice* device, qint64 start)
{
    const qint64 size = device->size();
    qint64 pos = start + 8;
    while (pos < size) {
        if (!device->seek(pos))
            return false;
        const QByteArray header = device->read(8);
        if (header.size() < 8)
            return false;
        const auto* h = reinterpret_cast<const uchar*>(header.constData());
        const quint32 length = (quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | h[3];
        if (length > 0x7fffffffu)
            return false;
        const qint64 end = pos + 12 + qint64(length); // length, type, data, CRC
        if (end > size)
            return false;
        if (header.mid(4, 4) == "IEND")
            return true;
        pos = end;
    }
    return true;
}

// Whether the data at the device's position is a PNG whose chunks fit; true
// for data that is no PNG.
bool pngFitsIfPng(QIODevice* device)
{
    static const char pngSignature[] = "\x89PNG\r\n\x1a\n";
    if (device->peek(8) != QByteArray(pngSignature, 8))
        return true;
    const qint64 position = device->pos();
    const bool fits = pngChunksFit(device, position);
    device->seek(position);
    return fits;
}
} // namespace

bool PXImageIO::isOfferedFormat(const QByteArray& format)
{
    if (format.isEmpty())
        return false;
    const QString name = QString::fromLatin1(format).toLower();
    return PXCommon::standardExtensions().contains(name) || PXCommon::heicExtensions().contains(name)
           || PXCommon::rawExtensions().contains(name) || name == QLatin1String("gif");
}

bool PXImageIO::mayDecode(QImageReader& reader)
{
    QIODevice* device = reader.device();
    if (!device)
        return false;
    // A file that cannot be opened has nothing to decode. (Left closed, the
    // reader would go on to look for files of that name with suffixes
    // added.)
    if (auto* file = qobject_cast<QFile*>(device); file && !file->isOpen() && !file->open(QIODevice::ReadOnly))
        return false;
    if (!device->isOpen() || device->isSequential())
        return false; // nothing can be looked at without taking it away
    // The format the reader goes by: for a reader given none, that of the
    // handler it found (asked by content, after the file name's suffix).
    if (!isOfferedFormat(reader.format()))
        return false;
    // And what the data is by content alone: a reader given the name of an
    // offered format, or a suffix, falls back to the content when that
    // format's handler cannot read the data.
    const qint64 position = device->pos();
    const QByteArray content = QImageReader::imageFormat(device);
    device->seek(position);
    if (!content.isEmpty() && !isOfferedFormat(content))
        return false;
    return pngFitsIfPng(device);
}

bool PXImageIO::isSafeToDecode(QIODevice* device, const QByteArray& format)
{
    if (!device || !device->isOpen() || device->isSequential())
        return true; // nothing to walk: the decoder's own checks apply
    const qint64 position = device->pos();
    bool safe = false;
    {
        QImageReader reader(device, format);
        safe = mayDecode(reader);
    }
    device->seek(position);
    return safe;
}

bool PXImageIO::isSafeToDecode(const QString& path)
{
    registerImagePlugins();
    QImageReader reader(path, QByteArray());
    return mayDecode(reader);
}

void PXImageIO::initializeImageIO()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerImagePlugins();
        QImageReader::setAllocationLimit(kImageAllocationLimitMiB);
    });
}

namespace {
// Registers the plugins before main, so that any QImageReader of a program
// that links this file can read RAW and HEIF files.
void registerAtStartUp()
{
    PXImageIO::registerImagePlugins();
}
} // namespace
Q_CONSTRUCTOR_FUNCTION(registerAtStartUp)
