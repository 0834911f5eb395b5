#include "pipeline/io/PXImageIO.h"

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
} // namespace

bool PXImageIO::isSafeToDecode(QIODevice* device)
{
    if (!device || !device->isOpen() || device->isSequential())
        return true; // nothing to walk: the decoder's own checks apply
    static const char pngSignature[] = "\x89PNG\r\n\x1a\n";
    if (device->peek(8) != QByteArray(pngSignature, 8))
        return true;
    const qint64 position = device->pos();
    const bool fits = pngChunksFit(device, position);
    device->seek(position);
    return fits;
}

bool PXImageIO::isSafeToDecode(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // the reader reports an unreadable file itself
    return isSafeToDecode(&file);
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
