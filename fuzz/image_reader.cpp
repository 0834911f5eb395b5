// Opening a photo in the editor: Qt's image readers with the application's
// camera RAW and HEIF plugins, reading the declared size and then the image,
// with the checks, the alpha mask and the conversion of
// PXImageReadThread::readImage.
//
// Input: an optional first line naming the file's suffix ("nef\n", "heic\n",
// any suffix the application opens), then the file's bytes. The suffix is
// the reader's format hint, as a file name's would be; without such a line
// the reader goes by content alone.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QList>

#include <cctype>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "pipeline/io/PXCommon.h"
#include "pipeline/io/PXImageIO.h"

namespace {

QList<QByteArray> g_suffixes;

// The format hint of the input's first line, which is removed from the data.
QByteArray takeHint(const uint8_t*& data, size_t& size)
{
    for (size_t i = 0; i < size && i <= 8; ++i) {
        if (data[i] == '\n') {
            const QByteArray hint(reinterpret_cast<const char*>(data), qsizetype(i));
            if (!g_suffixes.contains(hint))
                return QByteArray();
            data += i + 1;
            size -= i + 1;
            return hint;
        }
        if (!std::islower(data[i]) && !std::isdigit(data[i]))
            break;
    }
    return QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pxfuzz::startGuiApplication();
    PXImageIO::initializeImageIO();
    for (const QStringList* set : {&PXCommon::standardExtensions(), &PXCommon::heicExtensions(),
                                   &PXCommon::rawExtensions()}) {
        for (const QString& suffix : *set)
            g_suffixes.append(suffix.toLatin1());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray hint = takeHint(data, size);
    // The reader sees the fuzzer's own buffer: a read past its end is caught.
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;

    QImageReader reader(&buffer, hint);
    if (!PXImageIO::mayDecode(reader))
        return 0;
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (declared.isValid() && !PXImageIO::documentFits(declared))
        return 0;

    const QImage decoded = reader.read();
    if (decoded.isNull() || !PXImageIO::documentFits(decoded.size()))
        return 0;
    const bool raw = PXCommon::rawExtensions().contains(QString::fromLatin1(hint));
    if (decoded.hasAlphaChannel() && !raw) {
        QImage mask = decoded.createAlphaMask();
        mask.invertPixels(QImage::InvertRgb);
    }
    const QImage image = decoded.convertToFormat(QImage::Format_ARGB32);
    (void)image;
    return 0;
}
