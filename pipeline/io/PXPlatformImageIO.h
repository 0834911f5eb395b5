#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The platform's own image decoding, tried by the image reader before Qt's
// readers for camera RAW files. On this platform it declines RAW files (they
// go to Qt's reader and the RAW plugin) and decodes HEIC/HEIF with libheif,
// which no Qt reader handles here. Stateless; callable from any thread.
class PXPlatformImageIO
{
public:
    // The decoded image, upright, or a null image when the file is not one
    // this layer decodes or cannot be decoded.
    static QImage readImage(const QString& path);

    // True when the first bytes (at least 12) are those of a HEIF file.
    static bool isHeifSignature(const QByteArray& head);
    // Decodes the primary image of HEIF data with its rotation and mirroring
    // applied: ARGB32 when it has an alpha channel, RGB32 otherwise. Null on
    // failure or when the picture exceeds Qt's image allocation limit.
    // With a valid `scaledSize` the result has exactly that size and comes
    // from the smallest embedded thumbnail that covers it, when there is one.
    static QImage decodeHeif(const QByteArray& data, const QSize& scaledSize = QSize());
    // The upright size of the primary image, invalid on failure.
    static QSize heifSize(const QByteArray& data);
};
