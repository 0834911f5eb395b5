#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

class QIODevice;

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

    // A cheap look at a file's own structure before any decoder sees it,
    // reading no pixel data: a PNG whose chunks run past the end of the file
    // is refused (a text chunk that declares 2 GiB would make the decoder
    // allocate and clear them on every open). Other files pass.
    static bool isSafeToDecode(const QString& path);
    // The same for an open, random-access device, whose data starts at its
    // current position (as a reader sees it); the position is kept.
    static bool isSafeToDecode(QIODevice* device);

    // Call once at start-up, before any image is read: sets the allocation
    // limit above and registers the application's image plugins (camera RAW,
    // HEIC/HEIF). Safe to call again; later calls do nothing.
    static void initializeImageIO();

    // Registers the camera RAW and HEIC/HEIF plugins with Qt's static plugin
    // registry, once per process (also done before main runs when this file
    // is linked, and by the image reader threads).
    static void registerImagePlugins();
};
