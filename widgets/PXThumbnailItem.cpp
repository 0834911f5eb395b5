/*
 * Implements the file-backed items of a thumbnail grid. Name, suffix and birth time are worked out
 * from the current path at each call, so setPath() takes effect at once, while the tag and
 * creation time stay as the constructor set them. The image item opens a new reader for each
 * picture and returns a null image when PXImageIO::mayDecode refuses it.
 */
#include "widgets/PXThumbnailItem.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QImageReader>
#include <QUuid>

#include "pipeline/io/PXImageIO.h"

PXFileItem::PXFileItem(const QString& path)
    : m_tag(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_path(path)
    , m_dateTime(QDateTime::currentDateTime())
{
}

QString PXFileItem::suffix() { return QFileInfo(m_path).suffix(); }

QDateTime PXFileItem::birthTime() { return QFileInfo(m_path).fileTime(QFileDevice::FileBirthTime); }

QDateTime PXFileItem::dateTime() { return m_dateTime; }

QString PXFileItem::tag() { return m_tag; }

QString PXFileItem::fileName() { return QFileInfo(m_path).fileName(); }

void PXFileItem::setPath(QString path) { m_path = std::move(path); }

QImage PXFileItem::image() { return QImage(); }

QString PXFileItem::path() { return m_path; }

PXImageFileItem::PXImageFileItem(const QString& path)
    : PXFileItem(path)
{
}

QImage PXImageFileItem::thumbnail(QSize size)
{
    QImageReader reader(m_path);
    if (!PXImageIO::mayDecode(reader))
        return QImage();
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    QSize scaled = size;
    if (stored.isValid() && !stored.isEmpty()) {
        // The reader's size is the stored one; with a rotating orientation
        // the picture comes out turned, so fit the turned size.
        QSize upright = stored;
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            upright.transpose();
        // Scaling comes before the turn, so the fitted size is turned back: a stored 4000x3000 is
        // upright 3000x4000, fits 200x200 as 150x200, and is requested as 200x150.
        scaled = upright.scaled(size, Qt::KeepAspectRatio);
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            scaled.transpose();
        // A very long picture can lose a side to rounding: 10000x10 fitted to 200x200 gives 200x0,
        // raised here to 200x1.
        if (scaled.isEmpty())
            scaled = scaled.expandedTo(QSize(1, 1));
    }
    reader.setScaledSize(scaled);
    return reader.read();
}

QString PXImageFileItem::text() { return QFileInfo(m_path).fileName(); }

QImage PXImageFileItem::image()
{
    QImageReader reader(m_path);
    if (!PXImageIO::mayDecode(reader))
        return QImage();
    reader.setAutoTransform(true);
    return reader.read();
}
