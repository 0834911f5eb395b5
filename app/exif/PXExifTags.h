#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The EXIF tags that the browser's information pane shows, read with Exiv2
// in the calling process, by tag name ("Make", "Model", "Date/Time",
// "ExposureTime", "F Number", "ISO Speed ratings", "Flash", "Focal Length").
//
// A metadata parser can run away on a hostile file for minutes and
// gigabytes, so the application never calls read() itself: the helper
// program "pictavo-exif" does, in a child process that PXExifReader bounds
// in time and memory. read() takes only still-image files
// (PXImageSignature) and only Exiv2's still-image parsers, never its video
// ones.
class PXExifTags
{
public:
    // Also the helper's exit status.
    enum Outcome {
        Read = 0,    // the tags found (possibly none)
        Failed = 1,  // the parser gave up on the file
        Refused = 2, // not a still image: not parsed at all
    };

    // In the exif_read library (PXExifRead.cpp), which only the helper
    // links: the application does not even load Exiv2.
    static Outcome read(const QString& path, QMap<QString, QString>* tags);

    // The texts shown for EXIF rationals; empty when the value has no
    // sensible text (a zero denominator, or a zero exposure numerator).
    static QString exposureTimeText(qint64 numerator, qint64 denominator);
    static QString fNumberText(qint64 numerator, qint64 denominator);
    static QString focalLengthText(qint64 numerator, qint64 denominator);

    // The tags as the helper prints them (one JSON object of strings) and
    // back; decode fails on anything else.
    static QByteArray encode(const QMap<QString, QString>& tags);
    static bool decode(const QByteArray& text, QMap<QString, QString>* tags);
};
