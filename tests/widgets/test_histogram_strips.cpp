// The histogram of photos far longer one way than the other: counted from
// a small copy whatever the shape, never from a copy of billions of pixels.
#include "widgets/QHistogramWidget.h"

#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

TEST(QHistogramStrips, LongStripsAreCountedFromASmallCopy)
{
    struct Case {
        int width;
        int height;
    };
    // One pixel across and 20000 along, both ways, and a photo in portrait.
    const Case cases[] = {{1, 20000}, {20000, 1}, {3, 60000}, {3000, 4000}};
    QHistogramWidget hist;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // The upper half white, the lower half black, whichever way it runs.
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(qRgb(0, 0, 0));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                if ((c.height >= c.width ? y * 2 < c.height : x * 2 < c.width))
                    image.setPixel(x, y, qRgb(255, 255, 255));
            }
        }
        QElapsedTimer clock;
        clock.start();
        const QList<double> bins = hist.calcHist(image);
        // A bound on the runaway, not a speed goal: the copy is a few hundred
        // pixels; one of billions takes tens of seconds and gigabytes.
        EXPECT_LT(clock.elapsed(), 5000);
        ASSERT_EQ(bins.size(), 256);
        EXPECT_NEAR(bins[0], 1.0, 0.05);
        EXPECT_NEAR(bins[255], 1.0, 0.05);
        for (int i = 1; i < 255; ++i)
            EXPECT_EQ(bins[i], 0.0) << "bin " << i;
    }
}
