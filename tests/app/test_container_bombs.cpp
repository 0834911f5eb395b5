// Icons named as photos whose embedded PNG declares a 2 GiB text chunk
// (ICO and ICNS, scripts/fixtures/hostile-images.py), and a DNG whose JPEG
// preview is that PNG: no reading road hands the PNG to libpng. Each road
// is asked once per process (ctest runs every case on its own), so that the
// process's peak memory tells what that road cost.
#include "hostile_test_env.h"

#include "app/FileInfoFrame.h"
#include "app/MainWindow.h"
#include "app/PXBrowserFrame.h"
#include "app/PXDocumentInfo.h"
#include "pipeline/io/PXIconReadThread.h"
#include "pipeline/io/PXImageIO.h"
#include "pipeline/io/PXImageReadThread.h"
#include "viewer/ImageViewerWidget.h"
#include "widgets/PXThumbnailItem.h"
#include "widgets/PXThumbsViewer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <sys/resource.h>

using hostiletest::fixture;

namespace {

long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The bound a refusal keeps to. A bomb that gets through costs over a
// second and 2 GiB; a refusal a few milliseconds and nothing.
constexpr long kMaxMiB = 64;
constexpr qint64 kMaxMs = 1000;

struct Road
{
    const char* name;
    // Reads `path` the way that road does; true when nothing of the
    // picture came back.
    std::function<bool(const QString& path)> refuses;
};

const Road kRoads[] = {
    {"editor open", [](const QString& path) {
         QImage image;
         QImage mask;
         return PXImageReadThread::readImage(path, &image, &mask) == PXImageReadThread::ReadFailed && image.isNull();
     }},
    {"tile icon", [](const QString& path) { return PXIconReadThread::readTileImage(path, 2.0).isNull(); }},
    {"grid thumbnail", [](const QString& path) { return PXImageFileItem(path).thumbnail(QSize(240, 240)).isNull(); }},
    {"item image", [](const QString& path) { return PXImageFileItem(path).image().isNull(); }},
    {"document size", [](const QString& path) { return PXDocumentInfo(path).imageSize() == QSize(0, 0); }},
    {"information pane", [](const QString& path) {
         FileInfoFrame pane(nullptr);
         pane.resize(240, 600);
         pane.setFile(path);
         return !pane.previewWidget()->isDisplaying();
     }},
};

const char* const kIcons[] = {"ico-bomb.png", "ico-bomb.jpg", "icns-bomb.png", "icns-bomb.jpg"};

class ContainerBomb : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

// Every road refuses every icon at once and without memory; the same road
// still reads a sound photo.
TEST_P(ContainerBomb, IsRefusedAtOnce)
{
    HOSTILE_REQUIRE_FIXTURES();
    const Road& road = kRoads[std::get<0>(GetParam())];
    const QString file = fixture(QLatin1String(kIcons[std::get<1>(GetParam())]));
    ASSERT_TRUE(QFile::exists(file));
    SCOPED_TRACE(road.name);
    // Set-up the road needs once anyway (plugins, the MIME database, fonts),
    // on a sound photo, which it must read.
    EXPECT_FALSE(road.refuses(fixture(QStringLiteral("tagged.jpg"))));
    const long before = peakMiB();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(road.refuses(file));
    EXPECT_LT(timer.elapsed(), kMaxMs);
    EXPECT_LT(peakMiB() - before, kMaxMiB) << "peak memory grew by " << peakMiB() - before << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Roads, ContainerBomb,
                         ::testing::Combine(::testing::Range(0, int(std::size(kRoads))),
                                            ::testing::Range(0, int(std::size(kIcons)))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             std::string name = std::string(kRoads[std::get<0>(info.param)].name) + "_"
                                                + kIcons[std::get<1>(info.param)];
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The gate itself: the formats a reader goes by and the data's own, for
// readers given a format and not.
TEST(ContainerBombGate, DecidesByContentAndByTheReadersFormat)
{
    HOSTILE_REQUIRE_FIXTURES();
    const struct
    {
        const char* file;
        const char* format;
        bool may;
    } cases[] = {
        {"ico-bomb.png", "", false},   {"ico-bomb.jpg", "", false},  {"icns-bomb.png", "", false},
        {"icns-bomb.jpg", "", false},  {"ico-bomb.png", "png", false}, {"ico-bomb.jpg", "jpeg", false},
        {"icns-bomb.png", "png", false}, {"tagged.jpg", "", true},    {"tagged.jpg", "png", true},
        {"plain.png", "", true},       {"plain.bmp", "", true},      {"tagged.tif", "", true},
        {"tagged.heic", "", true},     {"anim.gif", "", true},       {"text.jpg", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as '" + c.format + "'");
        QImageReader reader(fixture(QLatin1String(c.file)), c.format);
        EXPECT_EQ(PXImageIO::mayDecode(reader), c.may);
        // The same on the bytes in memory, at an offset.
        QFile f(fixture(QLatin1String(c.file)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QBuffer buffer;
        buffer.setData("junk" + f.readAll());
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        buffer.seek(4);
        EXPECT_EQ(PXImageIO::isSafeToDecode(&buffer, c.format), c.may);
        EXPECT_EQ(buffer.pos(), 4);
    }
    for (const char* format : {"jpeg", "jpg", "png", "bmp", "tiff", "tif", "webp", "heic", "heif", "dng", "nef",
                               "raw", "gif", "JPEG"})
        EXPECT_TRUE(PXImageIO::isOfferedFormat(format)) << format;
    for (const char* format : {"ico", "cur", "icns", "svg", "svgz", "xpm", "xbm", "ppm", "pbm", "tga", "wbmp", ""})
        EXPECT_FALSE(PXImageIO::isOfferedFormat(format)) << format;
}

// A DNG whose JPEG preview holds the bomb: the preview goes to the JPEG
// decoder alone, which refuses it; the tile and the thumbnail cost nothing.
TEST(ContainerBombPreview, ARawPreviewThatIsAPngReachesNoPngDecoder)
{
    HOSTILE_REQUIRE_FIXTURES();
    const QString file = fixture(QStringLiteral("preview-png-bomb.dng"));
    ASSERT_TRUE(QFile::exists(file));
    for (const Road& road : {kRoads[1], kRoads[2]}) {
        SCOPED_TRACE(road.name);
        const long before = peakMiB();
        QElapsedTimer timer;
        timer.start();
        road.refuses(file);
        EXPECT_LT(timer.elapsed(), kMaxMs);
        EXPECT_LT(peakMiB() - before, kMaxMiB) << "peak memory grew by " << peakMiB() - before << " MiB";
    }
}

// Through the window: the icons' tiles and the pane come up at once with
// nothing shown for them, and opening one says it cannot be opened.
TEST(ContainerBombBrowser, TheIconsShowNothingAndDoNotOpen)
{
    HOSTILE_REQUIRE_FIXTURES();
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStringList files{fixture(QStringLiteral("tagged.jpg"))};
    for (const char* icon : kIcons)
        files << fixture(QLatin1String(icon));
    FileInfoFrame* pane = w.browserPage()->fileInfoFrame();
    QSignalSpy updated(pane, &FileInfoFrame::exifUpdated);
    ASSERT_TRUE(w.importFiles(files));
    QCoreApplication::processEvents();
    if (updated.isEmpty()) {
        ASSERT_TRUE(updated.wait(10000));
    }
    ASSERT_TRUE(pane->previewWidget()->isDisplaying());
    PXThumbsViewer* grid = w.browserPage()->thumbsViewer();
    const long before = peakMiB();
    for (int r = 1; r <= int(std::size(kIcons)); ++r) {
        SCOPED_TRACE(r);
        const QPoint tile = grid->visualRect(grid->model()->index(r, 0)).center();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, tile);
        EXPECT_LT(timer.elapsed(), kMaxMs);
        EXPECT_FALSE(pane->previewWidget()->isDisplaying());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, tile);
        EXPECT_EQ(w.currentPage(), MainWindow::BrowserPage);
    }
    EXPECT_EQ(hostiletest::toastCount(w, QStringLiteral("The current file cannot be opened. It is either damaged or "
                                                         "unsupported.")),
              int(std::size(kIcons)));
    EXPECT_LT(peakMiB() - before, kMaxMiB) << "peak memory grew by " << peakMiB() - before << " MiB";
}

} // namespace
