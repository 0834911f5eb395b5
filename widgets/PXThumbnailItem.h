#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

// One file shown in a thumbnail grid. The grid keys its items by tag, so two
// items for the same path are still two different items.
class PXThumbnailItem
{
public:
    // The picture scaled to fit `size`, keeping its aspect ratio; null when
    // the file cannot be read.
    virtual QImage thumbnail(QSize size) = 0;
    // The caption under the thumbnail.
    virtual QString text() = 0;
    virtual QString suffix() = 0;
    virtual QDateTime birthTime() = 0;
    // When the item was made.
    virtual QDateTime dateTime() = 0;
    virtual QString tag() = 0;
    virtual QString fileName() = 0;
    virtual ~PXThumbnailItem() = default;
    virtual void setPath(QString path) = 0;
    // The whole picture; null when it cannot be read.
    virtual QImage image() = 0;
    virtual QString path() = 0;
};

// A file item: a path, a random tag (a UUID without braces) and the time of
// its making.
class PXFileItem : public PXThumbnailItem
{
public:
    explicit PXFileItem(const QString& path);

    QString suffix() override;
    QDateTime birthTime() override;
    QDateTime dateTime() override;
    QString tag() override;
    QString fileName() override;
    void setPath(QString path) override;
    QImage image() override;
    QString path() override;

protected:
    QString m_tag;
    QString m_path;
    QDateTime m_dateTime;
};

// An image file: reads its thumbnail at the display size through the
// decoder's scaled decoding, with the EXIF orientation applied.
class PXImageFileItem : public PXFileItem
{
public:
    explicit PXImageFileItem(const QString& path);

    QImage thumbnail(QSize size) override;
    QString text() override;
    QImage image() override;
};
