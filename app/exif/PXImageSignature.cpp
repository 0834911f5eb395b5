#include "app/exif/PXImageSignature.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool startsWith(const QByteArray& head, const char* magic, int size, int at = 0)
{
    return head.size() >= at + size && head.mid(at, size) == QByteArray::fromRawData(magic, size);
}

quint32 bigEndian32(const QByteArray& bytes, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

} // namespace

bool PXImageSignature::isStillImage(const QByteArray& head, qint64 fileSize)
{
    struct Magic {
        const char* bytes;
        int size;
        int at;
    };
    static const Magic stills[] = {
        {"\xFF\xD8\xFF", 3, 0},                      // JPEG
        {"\x89PNG\r\n\x1A\n", 8, 0},                 // PNG
        {"II*\0", 4, 0},                             // TIFF, little-endian (DNG, NEF, CR2, ARW, PEF, SR2, ...)
        {"MM\0*", 4, 0},                             // TIFF, big-endian
        {"IIRO", 4, 0},                              // Olympus ORF
        {"IIRS", 4, 0},                              // Olympus ORF
        {"MMOR", 4, 0},                              // Olympus ORF, big-endian
        {"IIU\0", 4, 0},                             // Panasonic RW2
        {"FUJIFILMCCD-RAW ", 16, 0},                 // Fujifilm RAF
        {"\0MRM", 4, 0},                             // Minolta MRW
    };
    for (const Magic& m : stills) {
        if (startsWith(head, m.bytes, m.size, m.at))
            return true;
    }
    // Canon CRW: a byte-order mark, the header length, then "HEAPCCDR".
    if (startsWith(head, "II", 2) && startsWith(head, "HEAPCCDR", 8, 6))
        return true;
    return isStillImageFileTypeBox(head, fileSize);
}

bool PXImageSignature::isStillImageFileTypeBox(const QByteArray& head, qint64 fileSize)
{
    // size (4), "ftyp", major brand (4), minor version (4), compatible brands
    // (4 each). A size that is not of that form, that runs past the head or
    // the file, or the 0 and 1 escapes of larger boxes, make it no still.
    if (head.size() < 16 || !startsWith(head, "ftyp", 4, 4))
        return false;
    const quint32 size = bigEndian32(head, 0);
    if (size < 16 || (size - 16) % 4 != 0 || size > quint32(head.size()) || qint64(size) > fileSize)
        return false;
    static const char* const stillBrands[] = {"heic", "heix", "heim", "heis", "mif1", "mif2", "crx "};
    auto isStillBrand = [&head](int at) {
        for (const char* brand : stillBrands) {
            if (startsWith(head, brand, 4, at))
                return true;
        }
        return false;
    };
    if (isStillBrand(8))
        return true;
    for (quint32 at = 16; at < size; at += 4) {
        if (isStillBrand(int(at)))
            return true;
    }
    return false;
}

bool PXImageSignature::isStillImageFile(const QString& path)
{
    // A pipe named like a photo would block the read; only regular files.
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return isStillImage(file.read(kHeadSize), file.size());
}
