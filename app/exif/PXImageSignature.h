#pragma once

#include <QByteArray>
#include <QString>

// What a file's first bytes say it is, for deciding whether its metadata may
// be handed to a metadata parser at all. Only still-image containers are:
// JPEG, PNG, TIFF with the camera RAW files built on it (and the RAF, CRW
// and MRW containers), and ISO base media files (HEIF, HEIC, CR3) whose
// leading "ftyp" box is well formed and names a still-image brand. Anything
// else, a video above all, is refused; BMP carries no metadata.
class PXImageSignature
{
public:
    // The bytes of a file's head that the decision looks at.
    static constexpr int kHeadSize = 512;

    // `head` is the start of the file (up to kHeadSize bytes), `fileSize`
    // the size of the whole file, which no box may exceed.
    static bool isStillImage(const QByteArray& head, qint64 fileSize);
    // Reads the head of a regular file. False for anything else: a missing
    // or unreadable file, a folder, a pipe or a device.
    static bool isStillImageFile(const QString& path);

private:
    static bool isStillImageFileTypeBox(const QByteArray& head, qint64 fileSize);
};
