#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

class QIODevice;
class QImageReader;

// Process-wide set-up of Qt's image reading.
class PXImageIO
{
public:
    // What one opened photo costs per pixel while it is edited: the decoded
    // ARGB32 image, the document's original and working BGR copies, the
    // controller's copy and its YUV planes, the shown results and their
    // pixmaps (measured: about 33 bytes).
    static constexpr int kDocumentBytesPerPixel = 33;

    // Whether a photo of this size can be opened as a document: its working
    // set stays within the memory budget.
    static bool documentFits(const QSize& size);
    // A quarter of the machine's physical memory, unless a test has set
    // another budget (0 returns to the default).
    static qint64 documentMemoryBudget();
    static void setDocumentMemoryBudget(qint64 bytes);

    // The largest decoded image any QImageReader of the process may allocate.
    // Larger pictures (or files that merely declare a larger size) fail to
    // read like any unreadable file.
    static constexpr int kImageAllocationLimitMiB = 1024;

    // The formats the application decodes, as Qt's readers name them (lower
    // case): JPEG, PNG, BMP, TIFF, WebP, HEIF, the camera RAW formats, and
    // GIF, which the information pane describes. Icons (ICO, ICNS), vector
    // and the many other formats Qt's plugins read are not among them.
    static bool isOfferedFormat(const QByteArray& format);

    // Whether `reader` may go on to decode: the format it reads with and the
    // format its data has by content are both offered, and a cheap look at
    // the data's own structure (reading no pixel data) finds it sound: a PNG
    // whose chunks run past the end of the data is refused (a text chunk
    // that declares 2 GiB would make the decoder allocate and clear them on
    // every open). Ask before size(), transformation(), canRead() or read():
    // those already hand the data to the decoder. A reader whose file cannot
    // be opened, or whose data no handler recognises, is refused too: it has
    // nothing to decode.
    static bool mayDecode(QImageReader& reader);

    // The same for the file a reader of `path` (no format given) would
    // read.
    static bool isSafeToDecode(const QString& path);
    // The same for an open, random-access device, whose data starts at its
    // current position (as a reader sees it), read with `format` (empty: by
    // content); the position is kept.
    static bool isSafeToDecode(QIODevice* device, const QByteArray& format = QByteArray());

    // Call once at start-up, before any image is read: sets the allocation
    // limit above and registers the application's image plugins (camera RAW,
    // HEIC/HEIF). Safe to call again; later calls do nothing.
    static void initializeImageIO();

    // Registers the camera RAW and HEIC/HEIF plugins with Qt's static plugin
    // registry, once per process (also done before main runs when this file
    // is linked, and by the image reader threads).
    static void registerImagePlugins();
};
