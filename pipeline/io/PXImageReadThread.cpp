/*
 * Reads a photo for editing and refuses one over the memory budget, before decoding it when the
 * reader reports a size. readImage() does the work on the caller's thread and fills two images.
 * run() calls it, stores the status and only then emits, so a receiver finds the status already
 * set.
 */
#include "pipeline/io/PXImageReadThread.h"

#include <QImageReader>

#include "pipeline/io/PXCommon.h"
#include "pipeline/io/PXImageIO.h"
#include "pipeline/io/PXPlatformImageIO.h"

PXImageReadThread::PXImageReadThread(const QString& file)
    : m_file(file)
{
}

PXImageReadThread::ReadStatus PXImageReadThread::readImage(const QString& file, QImage* image, QImage* mask)
{
    *image = QImage();
    *mask = QImage();

    // The declared size decides, before anything is decoded, whether the
    // photo can be edited at all.
    PXImageIO::registerImagePlugins();
    QImageReader reader(file, QByteArray());
    if (!PXImageIO::mayDecode(reader))
        return ReadFailed;
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    // At 33 bytes per pixel, 6000x4000 needs 792,000,000 bytes, which fits the 2 GiB quarter of an
    // 8 GiB machine.
    if (declared.isValid() && !PXImageIO::documentFits(declared))
        return ReadTooLarge;

    const bool raw = PXCommon::isSupportedRAWFile(file);
    if (raw) {
        const QImage platform = PXPlatformImageIO::readImage(file);
        if (!platform.isNull()) {
            if (!PXImageIO::documentFits(platform.size()))
                return ReadTooLarge;
            *image = platform.convertToFormat(QImage::Format_ARGB32);
            return ReadSucceeded;
        }
    }

    QImage decoded = reader.read();
    if (decoded.isNull())
        return ReadFailed;
    // Catches files that declared no size or decoded to a different one.
    if (!PXImageIO::documentFits(decoded.size()))
        return ReadTooLarge;

    // Asked before the conversion below, since an ARGB32 image reports an alpha channel even when
    // its source had none.
    if (decoded.hasAlphaChannel() && !raw) {
        *mask = decoded.createAlphaMask();
        mask->invertPixels(QImage::InvertRgb);
    }
    if (decoded.format() == QImage::Format_RGB32) {
        // The same bytes: RGB32 keeps 0xff where ARGB32 keeps alpha. No copy.
        decoded.reinterpretAsFormat(QImage::Format_ARGB32);
        *image = std::move(decoded);
    } else {
        *image = decoded.convertToFormat(QImage::Format_ARGB32);
    }
    return image->isNull() ? ReadFailed : ReadSucceeded;
}

void PXImageReadThread::run()
{
    QImage image;
    QImage mask;
    m_status = readImage(m_file, &image, &mask);
    Q_EMIT readFinished(m_file, image, mask);
}
