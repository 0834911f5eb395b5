// Quarter turns of the document's images: the banded pixel mover gives the
// very pixels of QImage's own turn, for every format the editor turns, odd
// sizes, padded rows and any number of threads; compose turns, crops and
// mirrors as before.
#include "imaging/PXParallel.h"
#include "imaging/PXPixelTurn.h"
#include "pipeline/PXImageCompose.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each channel mixes x and y differently, so a swapped, shifted or reversed pixel shows up: at (1,
// 2) red is 39, green 25, blue 3 and alpha 5. Drawing in ARGB32 first gives every target format
// the same starting colours.
QImage pattern(int w, int h, QImage::Format format)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba((x * 37 + y) & 255, (y * 11 + x * 3) & 255, (x ^ y) & 255, (x + 2 * y) & 255));
    return img.convertToFormat(format);
}

// The expected result. Qt turns clockwise for positive angles, and at 90 and 270 width and height
// change places. A quarter turn maps pixels one to one, so the smooth mode blends nothing.
QImage byQt(const QImage& image, int rotation)
{
    QTransform t;
    t.rotate(rotation);
    return image.transformed(t, Qt::SmoothTransformation);
}

TEST(ImageTurn, SamePixelsAsQtsTurnAtEveryThreadCount)
{
    const QImage::Format formats[] = {QImage::Format_BGR888, QImage::Format_RGB888, QImage::Format_RGB32,
                                      QImage::Format_ARGB32};
    // Single rows and columns are the extremes: 1 x 53 turned by 90 becomes one row of 53, fewer
    // rows than most of the thread counts below. At 131 wide, a 24-bit row holds 393 bytes and is
    // padded to 396.
    const QSize sizes[] = {{1, 1}, {1, 53}, {61, 1}, {2, 300}, {33, 17}, {64, 65}, {131, 77}};
    for (QImage::Format format : formats) {
        for (const QSize& size : sizes) {
            // Rows of 24-bit images of odd width are padded to four bytes.
            const QImage image = pattern(size.width(), size.height(), format);
            for (int rotation : {90, 180, 270}) {
                const QImage expected = byQt(image, rotation);
                for (int threads : {1, 2, 4, 7}) {
                    // This has to be a named local: a temporary would be destroyed before the turn
                    // on the next line runs.
                    PXScopedThreadCount count(threads);
                    const QImage got = PXImageCompose::turned(image, rotation);
                    // QImage equality also fails on differing formats, so checking the format
                    // first tells that case apart from wrong pixels.
                    ASSERT_EQ(got.format(), expected.format());
                    ASSERT_EQ(got, expected) << format << " " << size.width() << "x" << size.height() << " by "
                                             << rotation << " on " << threads;
                }
            }
            // Angles outside 0..359 are the same quarter turns.
            EXPECT_EQ(PXImageCompose::turned(image, -90), PXImageCompose::turned(image, 270));
            EXPECT_EQ(PXImageCompose::turned(image, 450), PXImageCompose::turned(image, 90));
        }
    }
}

TEST(ImageTurn, MirrorsAreQtsMirrorsAtEveryThreadCount)
{
    const QImage::Format formats[] = {QImage::Format_BGR888, QImage::Format_RGB32, QImage::Format_ARGB32};
    const QSize sizes[] = {{1, 1}, {1, 53}, {61, 1}, {33, 17}, {131, 77}};
    for (QImage::Format format : formats) {
        for (const QSize& size : sizes) {
            const QImage image = pattern(size.width(), size.height(), format);
            // The first flag reverses each row, the second the order of the rows; both together
            // amount to a half turn.
            for (const auto& [h, v] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
                const QImage expected = image.mirrored(h, v);
                for (int threads : {1, 3, 7}) {
                    PXScopedThreadCount count(threads);
                    const QImage got = PXImageCompose::mirrored(image, h, v);
                    ASSERT_EQ(got.format(), expected.format());
                    ASSERT_EQ(got, expected) << format << " " << size.width() << "x" << size.height() << " " << h
                                             << v << " on " << threads;
                }
            }
        }
    }
}

TEST(ImageTurn, MoverRefusesWhatItCannotTurn)
{
    uint8_t src[12] = {};
    uint8_t dst[12] = {};
    // Strides are in bytes. Two pixels of 3 bytes need 6, so a source stride of 5 fails; a 3 x 2
    // image turned by 90 is 2 wide and also needs 6, so a target stride of 4 fails.
    const struct { int w, h, stride, bytes, degrees, dstStride; } refused[] = {
        {2, 2, 6, 3, 45, 6},   // not a quarter turn
        {2, 2, 6, 5, 90, 10},  // no such pixel size
        {2, 2, 5, 3, 90, 6},   // source rows too short
        {3, 2, 9, 3, 90, 4},   // turned rows too short
        {0, 2, 6, 3, 90, 6},   // no pixels
    };
    for (const auto& r : refused)
        EXPECT_FALSE(PXTurnPixels(src, r.w, r.h, r.stride, r.bytes, r.degrees, dst, r.dstStride));
    // The geometry here is valid, which leaves the null source as the only reason to refuse.
    EXPECT_FALSE(PXTurnPixels(nullptr, 2, 2, 6, 3, 90, dst, 6));
    // A zero turn is a copy.
    const uint8_t one[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(PXTurnPixels(one, 2, 1, 6, 3, 0, dst, 6));
    // Copying into vectors compares the bytes; comparing the arrays themselves would compare
    // addresses.
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 6), std::vector<uint8_t>(one, one + 6));
}

TEST(ImageTurn, ComposeCropsThenTurnsThenMirrorsAndOwnsItsPixels)
{
    const QImage source = pattern(40, 30, QImage::Format_BGR888);
    std::unique_ptr<PXBGRData> buffer(PXBGRData::bgrData(40, 30));
    // Copied row by row because the buffer has its own stride; only the 120 pixel bytes of each
    // row are written.
    for (int y = 0; y < 30; ++y)
        std::memcpy(buffer->data + y * buffer->stride, source.constScanLine(y), 40 * 3);
    // Crops are in source coordinates, before the turn: the 9 x 27 crop turned by 90 comes out 27
    // x 9. The 270 case with one flip pins the order of turn and mirror, since mirroring left to
    // right before that turn would equal mirroring top to bottom after it.
    const struct { int rotation; bool flipH; bool flipV; QRect crop; } cases[] = {
        {0, false, false, QRect(0, 0, 40, 30)},   {90, false, false, QRect(0, 0, 40, 30)},
        {270, true, false, QRect(0, 0, 40, 30)},  {180, false, true, QRect(5, 3, 20, 11)},
        {90, true, true, QRect(1, 2, 9, 27)},     {0, true, false, QRect(0, 0, 40, 30)},
    };
    for (const auto& c : cases) {
        tagTransformInfo t;
        t.rotation = c.rotation;
        t.flipH = c.flipH;
        t.flipV = c.flipV;
        t.crop = c.crop;
        QImage expected = source.copy(c.crop);
        if (c.rotation)
            expected = byQt(expected, c.rotation);
        expected = expected.mirrored(c.flipH, c.flipV);
        const QImage got = PXImageCompose::compose(buffer.get(), QImage(), t, PXImageCompose::Options());
        // Both sides are converted to one format so that the comparison judges colours, whatever
        // format compose returns.
        EXPECT_EQ(got.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32))
            << c.rotation << " " << c.flipH << c.flipV;
        // Never a view of the buffer.
        EXPECT_NE(got.constBits(), buffer->data);
    }
}

} // namespace
