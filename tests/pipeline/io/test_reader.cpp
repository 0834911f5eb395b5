// The image reader thread (decoding, orientation, masks, failures) and the
// tile icon reader.
#include <QIcon>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "input_test_util.h"
#include "pipeline/io/PXIconReadThread.h"
#include "pipeline/io/PXImageIO.h"
#include "pipeline/io/PXImageReadThread.h"

namespace {

// The mask a case expects. Null demands a null QImage; the other kinds demand a mask of the case's
// size, white where the picture is opaque. AllWhite has no branch of its own in checkMask: every
// pixel keeps the initial opaque = true.
enum class Mask { Null, AllWhite, Bands, HalfWhite };

// Returns an empty string on a match, otherwise a text on the first mismatch, so callers compare
// with QString() and a failure carries its reason.
QString checkMask(const QImage& mask, Mask kind, const QSize& size)
{
    if (kind == Mask::Null)
        return mask.isNull() ? QString() : QStringLiteral("mask not null");
    if (mask.isNull())
        return QStringLiteral("null mask");
    // The loops below run over the mask's own width and height, so a mask of the wrong size could
    // pass them; the size has to be settled first.
    if (mask.format() != QImage::Format_MonoLSB || mask.size() != size)
        return QStringLiteral("mask format %1 size %2x%3").arg(mask.format()).arg(mask.width()).arg(mask.height());
    const QRgb white = qRgb(255, 255, 255);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            bool opaque = true;
            // With the 32 pixel wide fixture, column 15 must be white and column 16 black.
            // HalfWhite on a 64 pixel wide mask changes between columns 31 and 32.
            if (kind == Mask::Bands)
                opaque = x < 16; // alpha 255 and 128 are opaque; 127 and 0 are not
            else if (kind == Mask::HalfWhite)
                opaque = x < mask.width() / 2;
            const QRgb expected = opaque ? white : black;
            // pixel() looks the bit up in the colour table, so the test does not depend on which
            // bit value means white. The OR forces alpha to 255, as qRgb() does: 0x00ffffff
            // becomes 0xffffffff and equals white.
            if ((mask.pixel(x, y) | 0xff000000u) != expected)
                return QStringLiteral("mask at (%1, %2) is %3").arg(x).arg(y).arg(mask.pixel(x, y), 0, 16);
        }
    }
    return QString();
}

} // namespace

TEST(ImageReadThread, DecodesEachFixtureUprightWithItsMask)
{
    // Sizes are those after orientation is applied. opaque.png expects no mask but
    // alpha-opaque.png a white one, so a mask is not dropped merely because nothing in it is
    // transparent.
    const struct { const char* file; QSize size; Mask mask; bool scene; } cases[] = {
        {"plain.jpg", QSize(64, 48), Mask::Null, true},
        {"orient-1.jpg", QSize(64, 48), Mask::Null, true},
        {"orient-2.jpg", QSize(64, 48), Mask::Null, true},
        {"orient-3.jpg", QSize(64, 48), Mask::Null, true},
        {"orient-6.jpg", QSize(64, 48), Mask::Null, true},
        {"orient-8.jpg", QSize(64, 48), Mask::Null, true},
        {"opaque.png", QSize(64, 48), Mask::Null, true},
        {"scene.tif", QSize(64, 48), Mask::Null, true},
        {"alpha-bands.png", QSize(32, 16), Mask::Bands, false},
        {"alpha-opaque.png", QSize(16, 16), Mask::AllWhite, false},
        {"scene-alpha.png", QSize(64, 48), Mask::HalfWhite, false},
        // A RAW file never has a mask; it is read through the RAW plugin.
        {"landscape.dng", QSize(256, 192), Mask::Null, true},
        {"portrait.dng", QSize(192, 256), Mask::Null, false},
        // Not RAW inside: the RAW plugin declines and Qt reads it by content.
        {"not-raw.nef", QSize(64, 48), Mask::Null, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QImage image;
        QImage mask;
        PXImageReadThread::readImage(fixture(c.file), &image, &mask);
        // A fatal failure ends the whole test, not just this case; the checks below need an image
        // with pixels.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(image.size(), c.size);
        if (c.scene) {
            EXPECT_EQ(checkUprightScene(image), QString());
        }
        EXPECT_EQ(checkMask(mask, c.mask, c.size), QString());
    }
}

TEST(ImageReadThread, UnreadableFilesGiveTwoNullImages)
{
    for (const char* name : {"damaged.jpg", "fake.jpg", "empty.jpg", "no-such-file.jpg", "truncated.dng",
                             "damaged.heic", "huge.png"}) {
        // Both outputs start as valid 4 x 4 images, so a readImage() that fails and leaves them
        // untouched is caught too.
        QImage image(4, 4, QImage::Format_ARGB32);
        QImage mask(4, 4, QImage::Format_MonoLSB);
        PXImageReadThread::readImage(fixture(name), &image, &mask);
        EXPECT_TRUE(image.isNull()) << name;
        EXPECT_TRUE(mask.isNull()) << name;
    }
}

TEST(ImageReadThread, AllocationLimitIsFiniteAndLarge)
{
    PXImageIO::initializeImageIO();
    EXPECT_EQ(QImageReader::allocationLimit(), PXImageIO::kImageAllocationLimitMiB);
    // Pins the number itself, as the line above only compares the limit with the constant. To Qt
    // the value is in MiB, and 0 would switch the limit off.
    EXPECT_EQ(PXImageIO::kImageAllocationLimitMiB, 1024);
    // Reading does not change it.
    QImage image;
    QImage mask;
    PXImageReadThread::readImage(fixture("plain.jpg"), &image, &mask);
    // The limit is one static setting for every QImageReader in the process, so a read that
    // altered it would affect all later ones.
    EXPECT_EQ(QImageReader::allocationLimit(), 1024);
}

TEST(ImageReadThread, RunsOnItsOwnThreadAndEmitsOnce)
{
    const struct { const char* file; bool decoded; } cases[] = {
        {"orient-6.jpg", true},
        {"fake.jpg", false},
    };
    for (const auto& c : cases) {
        auto* thread = new PXImageReadThread(fixture(c.file));
        QThread* emitter = nullptr;
        // The direct connection runs the lambda on the emitting thread. The thread object itself
        // lives on the test's thread, so an automatic connection would queue the call there and no
        // event loop would deliver it. wait() below makes reading emitter afterwards well ordered.
        QObject::connect(thread, &PXImageReadThread::readFinished, thread,
                         [&emitter] { emitter = QThread::currentThread(); }, Qt::DirectConnection);
        // Both spies have to be attached before start(), or a quick run could emit before anyone
        // listens.
        QSignalSpy spy(thread, &PXImageReadThread::readFinished);
        QSignalSpy done(thread, &QThread::finished);
        thread->start();
        // The thread may be done before the spy starts waiting.
        ASSERT_TRUE(thread->wait(10000)) << c.file;
        ASSERT_EQ(done.count(), 1) << c.file;
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toString(), fixture(c.file));
        // A failed decode still emits once, with a null image in argument 1. Argument 2, the mask,
        // is null in both cases.
        EXPECT_EQ(!spy.at(0).at(1).value<QImage>().isNull(), c.decoded);
        EXPECT_TRUE(spy.at(0).at(2).value<QImage>().isNull());
        EXPECT_NE(emitter, QThread::currentThread());
        // A QThread must not be destroyed while it runs; wait() has returned true by this point.
        delete thread;
    }
}

TEST(IconReadThread, LargePhotoAtRatioTwo)
{
    // The longer side is limited to 120 times the ratio: 240 pixels here, and 120 at ratio 1.
    const QImage picture = PXIconReadThread::readTileImage(fixture("large.jpg"), 2.0);
    EXPECT_EQ(picture.size(), QSize(240, 180));

    const QIcon icon = PXIconReadThread::tileIcon(picture, 2.0);
    const QImage tile = icon.pixmap(QSize(240, 240)).toImage();
    ASSERT_EQ(tile.size(), QSize(240, 240));
    // 240 x 180 fitted into the square x 10, y 0, side 220: 220 x 165 at y 27.
    auto alpha = [&](int x, int y) { return qAlpha(tile.pixel(x, y)); };
    // The picture covers x 10 to 229 and y 27 to 191. The first four probes lie left, right, above
    // and below it; (12, 30) and (227, 190) lie just inside two opposite corners.
    EXPECT_EQ(alpha(5, 100), 0);
    EXPECT_EQ(alpha(235, 100), 0);
    EXPECT_EQ(alpha(120, 10), 0);
    EXPECT_EQ(alpha(120, 230), 0);
    EXPECT_EQ(alpha(12, 30), 255);
    EXPECT_EQ(alpha(227, 190), 255);
    EXPECT_EQ(hueOf(tile.pixel(120, 110)), Hue::Red);
}

TEST(IconReadThread, SmallPictureKeepsItsSizeAndUnreadableGivesAnEmptyTile)
{
    // 64 x 48 already fits into 120 x 120 and is not enlarged, while the 256 x 192 RAW picture
    // shrinks to 120 x 90.
    EXPECT_EQ(PXIconReadThread::readTileImage(fixture("plain.jpg"), 1.0).size(), QSize(64, 48));
    EXPECT_EQ(PXIconReadThread::readTileImage(fixture("landscape.dng"), 1.0).size(), QSize(120, 90));

    const QImage none = PXIconReadThread::readTileImage(fixture("fake.jpg"), 1.0);
    EXPECT_TRUE(none.isNull());
    // A null picture still has to give a tile of full size, only fully transparent.
    const QImage tile = PXIconReadThread::tileIcon(none, 1.0).pixmap(QSize(120, 120)).toImage();
    ASSERT_EQ(tile.size(), QSize(120, 120));
    // Steps of 7 run from 0 to 119, as 17 x 7 = 119, so the last row and column are sampled as
    // well.
    for (int y = 0; y < tile.height(); y += 7)
        for (int x = 0; x < tile.width(); x += 7)
            ASSERT_EQ(qAlpha(tile.pixel(x, y)), 0) << x << "," << y;
}

TEST(IconReadThread, AbortedBeforeStartEmitsNothing)
{
    PXIconReadThread thread(fixture("plain.jpg"), 7);
    QSignalSpy spy(&thread, &PXIconReadThread::readFinished);
    thread.abort();
    // Calling run() directly keeps the work on this thread, so anything emitted would be counted
    // by the time it returns. The abort() made beforehand must still hold inside run().
    thread.run();
    EXPECT_EQ(spy.count(), 0);

    // The counterpart without abort(): the same file and number emit once, which shows that the
    // zero above comes from the abort.
    PXIconReadThread running(fixture("plain.jpg"), 7);
    QSignalSpy emitted(&running, &PXIconReadThread::readFinished);
    QSignalSpy done(&running, &QThread::finished);
    running.start();
    // The thread may be done before the spy starts waiting.
    ASSERT_TRUE(running.wait(10000));
    ASSERT_EQ(done.count(), 1);
    ASSERT_EQ(emitted.count(), 1);
    // The number given to the constructor comes back unchanged as argument 1, after the icon.
    EXPECT_EQ(emitted.at(0).at(1).toInt(), 7);
    EXPECT_FALSE(emitted.at(0).at(0).value<QIcon>().isNull());
}
