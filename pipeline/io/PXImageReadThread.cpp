#include "pipeline/io/PXImageReadThread.h"

#include <QImageReader>

#include "pipeline/io/PXCommon.h"
#include "pipeline/io/PXImageIO.h"
#include "pipeline/io/PXPlatformImageIO.h"

PXImageReadThread::PXImageReadThread(const QString& file)
    : m_file(file)
{
}

void PXImageReadThread::readImage(const QString& file, QImage* image, QImage* mask)
{
    *image = QImage();
    *mask = QImage();

    const bool raw = PXCommon::isSupportedRAWFile(file);
    if (raw) {
        const QImage platform = PXPlatformImageIO::readImage(file);
        if (!platform.isNull()) {
            *image = platform.convertToFormat(QImage::Format_ARGB32);
            return;
        }
    }

    PXImageIO::registerImagePlugins();
    QImageReader reader(file, QByteArray());
    reader.setAutoTransform(true);
    QImage decoded = reader.read();
    if (decoded.isNull())
        return;

    if (decoded.hasAlphaChannel() && !raw) {
        *mask = decoded.createAlphaMask();
        mask->invertPixels(QImage::InvertRgb);
    }
    *image = decoded.convertToFormat(QImage::Format_ARGB32);
}

void PXImageReadThread::run()
{
    QImage image;
    QImage mask;
    readImage(m_file, &image, &mask);
    Q_EMIT readFinished(m_file, image, mask);
}
