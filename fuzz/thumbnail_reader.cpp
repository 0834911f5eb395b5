// The pictures of a file at reduced size: the tile icon reader
// (PXIconReadThread, which the application offers but does not use) and
// the grid's thumbnail (PXImageFileItem::thumbnail), both read through Qt's
// image readers with the application's plugins from a file on disk, at the
// reduced sizes that the embedded previews and scaled decoding serve.
//
// Input: the first byte picks the file's suffix (its value modulo 6: jpg,
// png, heic, dng, nef, tif) and the device pixel ratio (the next "digit":
// 1 or 2); the rest is the file.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

#include "widgets/PXThumbnailItem.h"
#include "fuzz/FuzzSupport.h"
#include "pipeline/io/PXIconReadThread.h"
#include "pipeline/io/PXImageIO.h"

namespace {

const char* const kSuffixes[] = {"jpg", "png", "heic", "dng", "nef", "tif"};
constexpr int kSuffixCount = int(sizeof(kSuffixes) / sizeof(kSuffixes[0]));
// The browser grid's thumbnail side in device-independent pixels.
constexpr int kThumbnailSide = 120;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pxfuzz::startGuiApplication();
    PXImageIO::initializeImageIO();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int suffix = data[0] % kSuffixCount;
    const qreal ratio = (data[0] / kSuffixCount) % 2 ? 2.0 : 1.0;
    const std::string path = pxfuzz::scratchDir() + "/photo." + kSuffixes[suffix];
    pxfuzz::writeFile(path, data + 1, size - 1);
    const QString file = QString::fromStdString(path);

    const QImage tile = PXIconReadThread::readTileImage(file, ratio);
    const QIcon icon = PXIconReadThread::tileIcon(tile, ratio);
    (void)icon;

    PXImageFileItem item(file);
    const int side = int(kThumbnailSide * ratio);
    const QImage thumbnail = item.thumbnail(QSize(side, side));
    if (!thumbnail.isNull()) {
        const QPixmap pixmap = QPixmap::fromImage(thumbnail);
        (void)pixmap;
    }
    return 0;
}
