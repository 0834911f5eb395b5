// PXExifTags::read, the one part of the EXIF tags that needs Exiv2: a
// library of its own, linked by the helper program alone, so that the
// application does not load Exiv2.
#include "app/exif/PXExifTags.h"

#include "app/exif/PXImageSignature.h"

#include <QMap>
#include <QString>

#include <cmath>
#include <exception>
#include <string>

// The library's 0.27 headers still use std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <exiv2/exiv2.hpp>

namespace {

QString textOf(const std::string& text)
{
    QString s = QString::fromUtf8(text.data(), int(text.size()));
    const int nul = int(s.indexOf(QChar(0)));
    if (nul >= 0)
        s.truncate(nul);
    return s;
}

// Exiv2's parsers of still-image containers. Its video parsers (QuickTime,
// RIFF, Matroska, ASF) are the ones that run away on damaged input, and a
// photo is never a video.
bool isStillImageParser(int imageType)
{
    static const int stills[] = {
        Exiv2::ImageType::jpeg, Exiv2::ImageType::png, Exiv2::ImageType::tiff, Exiv2::ImageType::cr2,
        Exiv2::ImageType::crw,  Exiv2::ImageType::mrw, Exiv2::ImageType::orf,  Exiv2::ImageType::raf,
        Exiv2::ImageType::rw2,  Exiv2::ImageType::bmff,
    };
    for (int t : stills) {
        if (t == imageType)
            return true;
    }
    return false;
}

} // namespace

PXExifTags::Outcome PXExifTags::read(const QString& path, QMap<QString, QString>* tags)
{
    tags->clear();
    if (!PXImageSignature::isStillImageFile(path))
        return Refused;

    enum Kind { Text, Exposure, FNumber, Focal };
    struct Tag {
        const char* key;
        const char* name;
        Kind kind;
    };
    static const Tag wanted[] = {
        {"Exif.Image.Make", "Make", Text},
        {"Exif.Image.Model", "Model", Text},
        {"Exif.Image.DateTime", "Date/Time", Text},
        {"Exif.Photo.ExposureTime", "ExposureTime", Exposure},
        {"Exif.Photo.FNumber", "F Number", FNumber},
        {"Exif.Photo.ISOSpeedRatings", "ISO Speed ratings", Text},
        {"Exif.Photo.Flash", "Flash", Text},
        {"Exif.Photo.FocalLength", "Focal Length", Focal},
    };

    // HEIF, HEIC and CR3 are read by the library's still-image parser of
    // ISO base media files, which is off unless asked for; without it they
    // would go to the QuickTime video parser.
    Exiv2::enableBMFF(true);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);

    Exiv2::Image::AutoPtr image;
    try {
        image = Exiv2::ImageFactory::open(path.toUtf8().toStdString());
        if (!image.get())
            return Failed;
        if (!isStillImageParser(image->imageType()))
            return Refused;
        image->readMetadata();
    } catch (const std::exception&) {
        return Failed;
    }

    try {
        Exiv2::ExifData& exif = image->exifData();
        for (const Tag& tag : wanted) {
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
            tags->insert(QLatin1String(tag.name), text);
        }
    } catch (const std::exception&) {
        // A damaged entry: keep what was read before it.
    }
    return Read;
}

#pragma GCC diagnostic pop
