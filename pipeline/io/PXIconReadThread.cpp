/*
 * Turns one image file into a square icon in two static steps that keep no state: readTileImage()
 * decodes and tileIcon() paints. run() chains them and emits the icon with the index given at
 * construction. The abort flag is the only member that changes after that, and run() reads it
 * before and after decoding.
 */
#include "pipeline/io/PXIconReadThread.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include "pipeline/PXMath.h"
#include "pipeline/io/PXImageIO.h"

PXIconReadThread::PXIconReadThread(const QString& file, int index)
    : m_file(file)
    , m_index(index)
{
}

void PXIconReadThread::abort()
{
    // Does not interrupt a decode under way; run() drops the result afterwards. If set after the
    // last check there, the signal still goes out.
    m_aborted = true;
}

QImage PXIconReadThread::readTileImage(const QString& file, qreal ratio)
{
    PXImageIO::registerImagePlugins();
    QImageReader reader(file, QByteArray());
    if (!PXImageIO::mayDecode(reader))
        return QImage();
    reader.setAutoTransform(true);
    const int side = int(120 * ratio);
    // This size and the scaled size both apply before the rotation; the box is square, so a turned
    // photo fits as well.
    const QSize stored = reader.size();
    if (stored.isValid()) {
        double width = 0;
        double height = 0;
        PXMath::shrinkSizeToFit(stored, QRect(0, 0, side, side), &width, &height);
        reader.setScaledSize(QSize(int(width), int(height)));
    }
    return reader.read();
}

QIcon PXIconReadThread::tileIcon(const QImage& image, qreal ratio)
{
    const int side = int(120 * ratio);
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    if (!image.isNull()) {
        const QRect target(int(5 * ratio), int(0 * ratio), int(110 * ratio), int(110 * ratio));
        // Like an icon painted into the square: scaled down to fit with its
        // aspect kept (never up) and centred.
        QSize size = image.size();
        // At ratio 2, a 240x180 image becomes 220x165 and lands at x 10, y 27 on the 240-pixel
        // canvas.
        if (size.width() > target.width() || size.height() > target.height())
            size.scale(target.size(), Qt::KeepAspectRatio);
        QRect placed(QPoint(0, 0), size);
        placed.moveCenter(target.center());
        placed.moveLeft(target.left() + (target.width() - size.width()) / 2);
        placed.moveTop(target.top() + (target.height() - size.height()) / 2);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(placed, image);
    }
    return QIcon(QPixmap::fromImage(canvas));
}

void PXIconReadThread::run()
{
    if (m_aborted)
        return;
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QImage image = readTileImage(m_file, ratio);
    if (m_aborted)
        return;
    Q_EMIT readFinished(tileIcon(image, ratio), m_index);
}
