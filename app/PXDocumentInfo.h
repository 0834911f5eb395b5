#pragma once

#include <QFileInfo>
#include <QMap>
#include <QMimeType>
#include <QSize>
#include <QString>

// What the browser's information pane tells about one file: its kind and
// format detected from content and name, whether it is animated, its stored
// picture size, its EXIF orientation and a fixed set of EXIF tags.
class PXDocumentInfo
{
public:
    enum DocumentType {
        None = 0,     // not a file
        Static = 1,   // a still image
        Animated = 2, // an animated image
    };

    explicit PXDocumentInfo(const QString& path);

    void detectFormat();
    bool detectAnimatedWebP() const;
    bool detectAnimatedPNG() const;
    static bool isRawFormat(const QString& suffix, const QString& mimeName);
    void loadExifOrientation();
    // The size as stored, before any EXIF rotation; 0 x 0 when unreadable.
    QSize imageSize() const;
    // Reads the EXIF tags once, through the helper process of PXExifReader,
    // waiting for its answer (at most its time limit): not for the GUI
    // thread. A failure is not retried.
    void loadExifTags();
    QMap<QString, QString> getExifTags();

    // The texts shown for EXIF rationals; empty when the value has no
    // sensible text (a zero denominator, or a zero exposure numerator).
    static QString exposureTimeText(qint64 numerator, qint64 denominator);
    static QString fNumberText(qint64 numerator, qint64 denominator);
    static QString focalLengthText(qint64 numerator, qint64 denominator);

    QString directoryPath() const { return m_fileInfo.absolutePath(); }
    QString filePath() const { return m_fileInfo.absoluteFilePath(); }
    qint64 fileSize() const { return m_fileInfo.size(); }
    const QFileInfo& fileInfo() const { return m_fileInfo; }
    DocumentType type() const { return m_type; }
    void setType(DocumentType type) { m_type = type; }
    QMimeType mimeType() const { return m_mimeType; }
    QString format() const { return m_format; }
    int exifOrientation() const { return m_exifOrientation; }
    // Whether the file passed the structure check in front of the decoders
    // (PXImageIO::isSafeToDecode); false for a missing file.
    bool isSafeToDecode() const { return m_safeToDecode; }

private:
    QFileInfo m_fileInfo;
    DocumentType m_type = None;
    int m_exifOrientation = 0;
    QString m_format;
    bool m_exifLoaded = false;
    bool m_safeToDecode = false;
    QMap<QString, QString> m_exifTags;
    QMimeType m_mimeType;
};
