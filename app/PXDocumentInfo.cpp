#include "app/PXDocumentInfo.h"

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QTextStream>

#include <cmath>
#include <exception>

// The library's 0.27 headers still use std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

PXDocumentInfo::PXDocumentInfo(const QString& path)
    : m_fileInfo(path)
{
    if (m_fileInfo.isFile())
        detectFormat();
}

void PXDocumentInfo::detectFormat()
{
    if (m_type != None)
        return;
    m_mimeType = QMimeDatabase().mimeTypeForFile(m_fileInfo.absoluteFilePath(), QMimeDatabase::MatchContent);
    const QString name = m_mimeType.name();
    const QString suffix = m_fileInfo.suffix().toLower();

    QString format;
    DocumentType type = Static;
    if (name == QLatin1String("image/jpeg")) {
        format = QStringLiteral("jpg");
    } else if (name == QLatin1String("image/png")) {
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
        format = suffix;
        if (suffix.compare(QLatin1String("jfif"), Qt::CaseInsensitive) == 0)
            format = QStringLiteral("jpg");
        if (isRawFormat(suffix, name))
            format = QStringLiteral("raw");
    }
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
    if (m_type == None)
        return;
    QImageReader reader(m_fileInfo.absoluteFilePath());
    if (!m_format.isEmpty())
        reader.setFormat(m_format.toLatin1());
    if (reader.canRead())
        m_exifOrientation = int(reader.transformation());
}

QSize PXDocumentInfo::imageSize() const
{
    QImageReader reader(m_fileInfo.absoluteFilePath());
    if (!reader.canRead())
        return QSize(0, 0);
    const QSize size = reader.size();
    if (size.width() > 0 && size.height() > 0)
        return size;
    const QImage image = reader.read();
    return image.isNull() ? QSize(0, 0) : image.size();
}

QString PXDocumentInfo::exposureTimeText(qint64 n, qint64 d)
{
    if (d == 0 || n == 0)
        return QString();
    if (std::llabs(n) < std::llabs(d))
        return QStringLiteral("1/") + QString::number(std::round(double(d) / double(n)), 'g', 6)
               + QStringLiteral(" sec");
    return QString::number(std::round(double(n) / double(d)), 'g', 6) + QStringLiteral(" sec");
}

QString PXDocumentInfo::fNumberText(qint64 n, qint64 d)
{
    if (d == 0)
        return QString();
    return QStringLiteral("F/") + QString::number(double(n) / double(d), 'g', 3);
}

QString PXDocumentInfo::focalLengthText(qint64 n, qint64 d)
{
    if (d == 0)
        return QString();
    return QString::number(double(n) / double(d), 'g', 3) + QStringLiteral(" mm");
}

namespace {

QString textOf(const std::string& text)
{
    QString s = QString::fromUtf8(text.data(), int(text.size()));
    const int nul = int(s.indexOf(QChar(0)));
    if (nul >= 0)
        s.truncate(nul);
    return s;
}

} // namespace

void PXDocumentInfo::loadExifTags()
{
    if (m_exifLoaded)
        return;
    m_exifLoaded = true;
    m_exifTags.clear();

    enum Kind { Text, Exposure, FNumber, Focal };
    struct Tag {
        const char* key;
        const char* name;
        Kind kind;
    };
    static const Tag tags[] = {
        {"Exif.Image.Make", "Make", Text},
        {"Exif.Image.Model", "Model", Text},
        {"Exif.Image.DateTime", "Date/Time", Text},
        {"Exif.Photo.ExposureTime", "ExposureTime", Exposure},
        {"Exif.Photo.FNumber", "F Number", FNumber},
        {"Exif.Photo.ISOSpeedRatings", "ISO Speed ratings", Text},
        {"Exif.Photo.Flash", "Flash", Text},
        {"Exif.Photo.FocalLength", "Focal Length", Focal},
    };

    try {
        Exiv2::Image::AutoPtr image
            = Exiv2::ImageFactory::open(m_fileInfo.absoluteFilePath().toUtf8().toStdString());
        if (!image.get())
            return;
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        if (exif.empty())
            return;
        for (const Tag& tag : tags) {
            const auto it = exif.findKey(Exiv2::ExifKey(tag.key));
            if (it == exif.end())
                continue;
            QString text;
            if (tag.kind == Text) {
                text = textOf(it->value().toString());
            } else {
                const Exiv2::Rational r = it->toRational(0);
                if (tag.kind == Exposure)
                    text = exposureTimeText(r.first, r.second);
                else if (tag.kind == FNumber)
                    text = fNumberText(r.first, r.second);
                else
                    text = focalLengthText(r.first, r.second);
                // A value without a sensible text stays absent ("---").
                if (text.isEmpty())
                    continue;
            }
            m_exifTags.insert(QLatin1String(tag.name), text);
        }
    } catch (const std::exception&) {
        // A damaged or unreadable file: keep what was read before the error.
    }
}

QMap<QString, QString> PXDocumentInfo::getExifTags()
{
    if (!m_exifLoaded)
        loadExifTags();
    return m_exifTags;
}

#pragma GCC diagnostic pop
