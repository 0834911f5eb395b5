/*
 * Finds out what one file is and reads its picture size, orientation and EXIF tags. The
 * constructor does the cheap part in a fixed order: the structure check, the format from content
 * and suffix, then the orientation, which needs both results. Size and tags are read on request;
 * the size is worked out again at each call, while the tags are kept after the first attempt. A
 * path that is not a file keeps type None, and its size is 0 x 0.
 */
#include "app/PXDocumentInfo.h"

#include "app/PXExifReader.h"
#include "app/exif/PXExifTags.h"
#include "pipeline/io/PXImageIO.h"

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QTextStream>

PXDocumentInfo::PXDocumentInfo(const QString& path)
    : m_fileInfo(path)
{
    if (m_fileInfo.isFile()) {
        // Looked at once: the size, orientation and preview readers all ask.
        m_safeToDecode = PXImageIO::isSafeToDecode(m_fileInfo.absoluteFilePath());
        detectFormat();
    }
}

void PXDocumentInfo::detectFormat()
{
    // Detection runs once; a later call does nothing as long as the type is set.
    if (m_type != None)
        return;
    // Matched by content alone, so a JPEG named photo.png is still treated as a JPEG.
    m_mimeType = QMimeDatabase().mimeTypeForFile(m_fileInfo.absoluteFilePath(), QMimeDatabase::MatchContent);
    const QString name = m_mimeType.name();
    const QString suffix = m_fileInfo.suffix().toLower();

    QString format;
    DocumentType type = Static;
    if (name == QLatin1String("image/jpeg")) {
        format = QStringLiteral("jpg");
    } else if (name == QLatin1String("image/png")) {
        // Without an apng reader among Qt's image formats, an animated PNG is handled as a plain,
        // still PNG.
        if (QImageReader::supportedImageFormats().contains("apng") && detectAnimatedPNG()) {
            format = QStringLiteral("apng");
            type = Animated;
        } else {
            format = QStringLiteral("png");
        }
    } else if (name == QLatin1String("image/gif")) {
        format = QStringLiteral("gif");
        type = Animated;
    } else if (name == QLatin1String("image/webp")
               || (name == QLatin1String("audio/x-riff") && suffix == QLatin1String("webp"))) {
        format = QStringLiteral("webp");
        type = detectAnimatedWebP() ? Animated : Static;
    } else if (name == QLatin1String("image/bmp")) {
        format = QStringLiteral("bmp");
    } else {
        // For other content the suffix names the format, and it may be empty. A file called X.NEF
        // gives "nef", which isRawFormat knows, so the format becomes "raw".
        format = suffix;
        if (suffix.compare(QLatin1String("jfif"), Qt::CaseInsensitive) == 0)
            format = QStringLiteral("jpg");
        if (isRawFormat(suffix, name))
            format = QStringLiteral("raw");
    }
    // Both fields must be set before loadExifOrientation, which gives up on type None and hands
    // the format to the reader.
    m_format = format;
    m_type = type;
    loadExifOrientation();
}

bool PXDocumentInfo::detectAnimatedPNG() const
{
    QFile file(m_fileInfo.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    // The PNG signature takes 8 bytes and the header chunk 25, so an acTL chunk that comes next
    // has its tag at byte 37, well within the 120 characters read.
    return stream.read(120).contains(QLatin1String("acTL"));
}

bool PXDocumentInfo::detectAnimatedWebP() const
{
    QFile file(m_fileInfo.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // "RIFF", the size, "WEBP", then the first chunk's tag.
    if (!file.seek(12))
        return false;
    const QByteArray chunk = file.read(4);
    if (chunk != "VP8X")
        return false;
    // After the tag the position is 16; skipping the 4 byte chunk size leads to the flags at byte
    // 20. Bit 0x02 marks animation: 0x12 & 0x02 is 2, so animated, while 0x10 & 0x02 is 0. Files
    // whose first chunk is not VP8X have no such flags and count as still.
    if (!file.seek(file.pos() + 4))
        return false;
    const QByteArray flags = file.read(1);
    if (flags.size() != 1)
        return false;
    return (quint8(flags.at(0)) & 0x02) != 0;
}

bool PXDocumentInfo::isRawFormat(const QString& suffix, const QString& mimeName)
{
    static const char* const mimeNames[] = {
        "image/x-adobe-dng", "image/x-canon-cr2",   "image/x-canon-crw",   "image/x-canon-cr3",
        "image/x-sony-arw",  "image/x-sony-sr2",    "image/x-sony-srf",    "image/x-olympus-orf",
        "image/x-nikon-nef", "image/x-fuji-raf",    "image/x-pentax-pef",  "image/x-minolta-mrw",
        "image/x-panasonic-raw",
    };
    static const char* const suffixes[] = {"arw", "sr2", "srf", "nef", "dng", "orf", "crw",
                                           "cr2", "cr3", "raf", "pef", "mrw", "raw"};
    // Either match is enough, so a raw file is recognised by its suffix even when the MIME
    // database gives it another type.
    for (const char* m : mimeNames) {
        if (mimeName.compare(QLatin1String(m), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const char* s : suffixes) {
        if (suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void PXDocumentInfo::loadExifOrientation()
{
    if (m_type == None || !m_safeToDecode)
        return;
    QImageReader reader(m_fileInfo.absoluteFilePath());
    if (!m_format.isEmpty())
        reader.setFormat(m_format.toLatin1());
    // This stores Qt's transformation value and not the EXIF number: EXIF orientation 6, a quarter
    // turn clockwise, becomes 4. If the file cannot be read it stays 0, no transformation.
    if (PXImageIO::mayDecode(reader) && reader.canRead())
        m_exifOrientation = int(reader.transformation());
}

QSize PXDocumentInfo::imageSize() const
{
    if (!m_safeToDecode)
        return QSize(0, 0);
    QImageReader reader(m_fileInfo.absoluteFilePath());
    if (!PXImageIO::mayDecode(reader) || !reader.canRead())
        return QSize(0, 0);
    const QSize size = reader.size();
    // A reader that cannot tell the size from the header returns an invalid one, and only then is
    // the whole picture decoded to measure it.
    if (size.width() > 0 && size.height() > 0)
        return size;
    const QImage image = reader.read();
    return image.isNull() ? QSize(0, 0) : image.size();
}

QString PXDocumentInfo::exposureTimeText(qint64 n, qint64 d)
{
    return PXExifTags::exposureTimeText(n, d);
}

QString PXDocumentInfo::fNumberText(qint64 n, qint64 d)
{
    return PXExifTags::fNumberText(n, d);
}

QString PXDocumentInfo::focalLengthText(qint64 n, qint64 d)
{
    return PXExifTags::focalLengthText(n, d);
}

void PXDocumentInfo::loadExifTags()
{
    if (m_exifLoaded)
        return;
    // Set before the read, so a failed attempt also counts as done; the map is then emptied, so no
    // partial tags are handed out.
    m_exifLoaded = true;
    if (!PXExifReader::readNow(m_fileInfo.absoluteFilePath(), &m_exifTags))
        m_exifTags.clear();
}

QMap<QString, QString> PXDocumentInfo::getExifTags()
{
    if (!m_exifLoaded)
        loadExifTags();
    return m_exifTags;
}
