// Face mosaic and blur: kernel sizes by width and strength, the two mask
// shapes, and each face's result byte for byte against the whole-image
// reference (OpenCV's blur, or the block mosaic, copied through the mask),
// with nothing outside the mask touched.

#include "pipeline/PXFaceMaskEngine.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

cv::Mat photo(int w, int h, int seed = 5)
{
    cv::Mat m(h, w, CV_8UC3);
    cv::RNG rng{uint64_t(seed)};
    rng.fill(m, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
    // Some structure besides the noise, so blocks and blurs differ visibly.
    cv::GaussianBlur(m, m, cv::Size(5, 5), 0);
    return m;
}

PXFaceMask faceMask(QRect rect, int type, int strength, int shape)
{
    PXFaceMask m;
    m.rect = rect;
    m.type = type;
    m.strength = strength;
    m.shape = shape;
    return m;
}

// The mosaic as its rule reads, over the whole image: 2h x 2h blocks from
// the top-left corner, each the colour of the pixel at its centre.
cv::Mat referenceMosaic(const cv::Mat& src, int n)
{
    cv::Mat out = src.clone();
    const int h = (n - 1) / 2;
    if (n < 3)
        return out;
    for (int y = h; y < src.rows - h; y += 2 * h)
        for (int x = h; x < src.cols - h; x += 2 * h)
            out(cv::Rect(x - h, y - h, 2 * h, 2 * h)).setTo(cv::Scalar(src.at<cv::Vec3b>(y, x)));
    return out;
}

// The whole-image reference of one list of masks applied in place.
cv::Mat reference(cv::Mat image, const QList<PXFaceMask>& masks)
{
    PXFaceMaskEngine shapes;
    for (const PXFaceMask& m : masks) {
        const int size = PXFaceMaskEngine::kernelSize(m.type, m.strength, m.rect.width());
        const cv::Rect region = PXFaceMaskEngine::clippedRegion(m.rect, image.cols, image.rows);
        // A face outside the image changes nothing (drawn, its empty
        // rectangle would still leave a dot at the origin).
        if (size <= 0 || region.empty())
            continue;
        const cv::Mat mask = shapes.faceRoi(image, region, PXFaceMask::enFaceMaskShape(m.shape));
        cv::Mat work;
        if (m.type == PXFaceMask::Blur)
            cv::blur(image, work, cv::Size(size, size), cv::Point(-1, -1), cv::BORDER_DEFAULT);
        else
            work = referenceMosaic(image, size);
        work.copyTo(image, mask);
    }
    return image;
}

int run(PXFaceMaskEngine& engine, cv::Mat& image)
{
    return engine.runEngine(image.data, image.cols, image.rows, int(image.step), image.data, image.cols, image.rows,
                            int(image.step));
}

} // namespace

TEST(PXFaceMaskEngine, KernelSizesFollowTheFaceWidthAndStrength)
{
    struct Case
    {
        int width, type, strength, kernel;
    };
    const Case cases[] = {
        {200, PXFaceMask::Mosaic, 0, 11}, {200, PXFaceMask::Mosaic, 1, 13}, {200, PXFaceMask::Mosaic, 2, 17},
        {200, PXFaceMask::Blur, 0, 13},   {200, PXFaceMask::Blur, 1, 25},   {200, PXFaceMask::Blur, 2, 51},
        {32, PXFaceMask::Mosaic, 0, 1},   {32, PXFaceMask::Mosaic, 2, 3},   {10, PXFaceMask::Blur, 0, 1},
        {200, PXFaceMask::None, 1, 0},    {200, PXFaceMask::Blur, 3, 0},    {200, PXFaceMask::Mosaic, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " type " << c.type << " strength " << c.strength);
        EXPECT_EQ(PXFaceMaskEngine::kernelSize(c.type, c.strength, c.width), c.kernel);
    }
    PXFaceMaskEngine engine;
    const QRect face(0, 0, 200, 90); // the height plays no part
    EXPECT_EQ(engine.sizeTrans(PXFaceMask::Mosaic, PXFaceMask::Low, face), std::make_pair(11, 25));
    EXPECT_EQ(engine.sizeTrans(PXFaceMask::Mosaic, PXFaceMask::High, face), std::make_pair(17, 101));
    EXPECT_EQ(engine.sizeTrans(PXFaceMask::Blur, PXFaceMask::Medium, face), std::make_pair(25, 25));
    EXPECT_EQ(engine.sizeTrans(PXFaceMask::None, PXFaceMask::Medium, face), std::make_pair(0, 0));
    EXPECT_EQ(makeKernal(200, 20), 11);
    EXPECT_EQ(makeKernal(5, 0), 1);
}

TEST(PXFaceMaskEngine, EllipseAndRoundedBoxCoverTheirRectangle)
{
    PXFaceMaskEngine engine;
    const cv::Mat image(120, 160, CV_8UC3, cv::Scalar::all(0));
    // Ellipse over 100 x 60 at (10, 10): centre (60, 40), axes 50 and 30.
    const cv::Mat ellipse = engine.faceRoi(image, cv::Rect(10, 10, 100, 60), PXFaceMask::Ellipse);
    ASSERT_EQ(ellipse.size(), image.size());
    ASSERT_EQ(ellipse.type(), CV_8UC1);
    EXPECT_EQ(ellipse.at<uchar>(40, 10), 255);  // leftmost point
    EXPECT_EQ(ellipse.at<uchar>(40, 110), 255); // rightmost
    EXPECT_EQ(ellipse.at<uchar>(10, 60), 255);  // top
    EXPECT_EQ(ellipse.at<uchar>(70, 60), 255);  // bottom
    EXPECT_EQ(ellipse.at<uchar>(40, 9), 0);
    EXPECT_EQ(ellipse.at<uchar>(9, 60), 0);
    EXPECT_EQ(ellipse.at<uchar>(12, 12), 0); // the rectangle's corner is outside
    EXPECT_EQ(cv::countNonZero(ellipse(cv::Rect(0, 0, 160, 9))), 0);

    // Rounded box over 100 x 50 at (20, 30): radius 5, anti-aliased edges.
    const cv::Mat box = engine.faceRoi(image, cv::Rect(20, 30, 100, 50), PXFaceMask::RoundedBox);
    EXPECT_EQ(box.at<uchar>(55, 70), 255);
    EXPECT_EQ(box.at<uchar>(55, 21), 255);
    EXPECT_EQ(box.at<uchar>(30, 20), 0); // rounded off
    EXPECT_EQ(box.at<uchar>(55, 10), 0);
    const cv::Mat corner = box(cv::Rect(18, 28, 8, 8));
    EXPECT_GT(cv::countNonZero((corner > 0) & (corner < 255)), 0);

    EXPECT_EQ(cv::countNonZero(engine.faceRoi(image, cv::Rect(20, 30, 100, 50), PXFaceMask::enFaceMaskShape(7))), 0);
}

// Every face result equals the whole-image filter copied through the mask,
// at the image's edges and corners as inside it, and changes nothing
// outside the mask.
TEST(PXFaceMaskEngine, EachFaceEqualsTheWholeImageReferenceAndChangesOnlyItsMask)
{
    const cv::Mat source = photo(300, 220);
    const QRect places[] = {
        QRect(QPoint(80, 50), QPoint(279, 169)),   // inside, 200 wide
        QRect(QPoint(-60, 30), QPoint(99, 149)),   // half out on the left
        QRect(QPoint(200, -40), QPoint(339, 99)),  // over the top-right corner
        QRect(QPoint(37, 150), QPoint(136, 249)),  // over the bottom edge, odd origin
    };
    for (const QRect& place : places) {
        for (int type : {int(PXFaceMask::Mosaic), int(PXFaceMask::Blur)}) {
            for (int shape : {int(PXFaceMask::RoundedBox), int(PXFaceMask::Ellipse)}) {
                for (int strength = 0; strength <= 2; ++strength) {
                    SCOPED_TRACE(testing::Message() << "face at " << place.x() << "," << place.y() << " type "
                                                    << type << " shape " << shape << " strength " << strength);
                    const QList<PXFaceMask> masks = {faceMask(place, type, strength, shape)};
                    PXFaceMaskParam param;
                    param.masks = masks;
                    PXFaceMaskEngine engine;
                    engine.setMaskParam(param);
                    cv::Mat ours = source.clone();
                    ASSERT_EQ(run(engine, ours), 0);
                    const cv::Mat expected = reference(source.clone(), masks);
                    ASSERT_EQ(cv::norm(ours, expected, cv::NORM_INF), 0);

                    cv::Mat difference;
                    cv::absdiff(ours, source, difference);
                    std::vector<cv::Mat> channels;
                    cv::split(difference, channels);
                    const cv::Mat changed = (channels[0] | channels[1] | channels[2]) > 0;
                    const cv::Mat mask = engine.faceRoi(
                        source, PXFaceMaskEngine::clippedRegion(place, source.cols, source.rows),
                        PXFaceMask::enFaceMaskShape(shape));
                    EXPECT_EQ(cv::countNonZero(changed & (mask == 0)), 0);
                    EXPECT_GT(cv::countNonZero(changed), 0);
                }
            }
        }
    }
}

TEST(PXFaceMaskEngine, MosaicBlocksAreAlignedToTheImageAndTakeTheirCentre)
{
    const cv::Mat source = photo(200, 200, 9);
    PXFaceMaskParam param;
    // 200 wide, strength 0: cell 11, blocks of 10 x 10 from the image's corner.
    param.masks = {faceMask(QRect(0, 0, 200, 200), PXFaceMask::Mosaic, 0, PXFaceMask::RoundedBox)};
    PXFaceMaskEngine engine;
    engine.setMaskParam(param);
    cv::Mat ours = source.clone();
    run(engine, ours);
    const cv::Mat block = ours(cv::Rect(90, 90, 10, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(block.at<cv::Vec3b>(y, x), source.at<cv::Vec3b>(95, 95));
    // A face 32 wide at strength 0 has cell 1: it keeps its pixels.
    param.masks = {faceMask(QRect(40, 40, 32, 32), PXFaceMask::Mosaic, 0, PXFaceMask::Ellipse)};
    engine.setMaskParam(param);
    cv::Mat small = source.clone();
    run(engine, small);
    EXPECT_EQ(cv::norm(small, source, cv::NORM_INF), 0);
}

TEST(PXFaceMaskEngine, LaterMasksSeeEarlierOnesAndNothingElseIsTouched)
{
    const cv::Mat source = photo(240, 160, 3);
    const QList<PXFaceMask> masks = {
        faceMask(QRect(20, 20, 120, 100), PXFaceMask::Blur, 2, PXFaceMask::Ellipse),
        faceMask(QRect(90, 40, 120, 100), PXFaceMask::Mosaic, 1, PXFaceMask::RoundedBox), // overlaps the first
        faceMask(QRect(500, 500, 50, 50), PXFaceMask::Blur, 2, PXFaceMask::Ellipse),      // outside the image
        faceMask(QRect(10, 10, 80, 80), PXFaceMask::None, 2, PXFaceMask::Ellipse),
        faceMask(QRect(10, 10, 80, 80), PXFaceMask::Blur, 9, PXFaceMask::Ellipse), // no such strength
    };
    PXFaceMaskParam param;
    param.masks = masks;
    PXFaceMaskEngine engine;
    engine.setMaskParam(param);
    cv::Mat ours = source.clone();
    ASSERT_EQ(run(engine, ours), 0);
    EXPECT_EQ(cv::norm(ours, reference(source.clone(), masks), cv::NORM_INF), 0);

    // Between two buffers the destination is written only through masks;
    // an empty list leaves it as it was.
    cv::Mat dst(source.size(), CV_8UC3, cv::Scalar(1, 2, 3));
    engine.setMaskParam(PXFaceMaskParam());
    cv::Mat src = source.clone();
    EXPECT_EQ(engine.runEngine(src.data, src.cols, src.rows, int(src.step), dst.data, dst.cols, dst.rows,
                               int(dst.step)),
              0);
    EXPECT_EQ(cv::norm(dst, cv::Mat(source.size(), CV_8UC3, cv::Scalar(1, 2, 3)), cv::NORM_INF), 0);

    EXPECT_NE(engine.runEngine(nullptr, 10, 10, 30, dst.data, 10, 10, 30), 0);
    EXPECT_NE(engine.runEngine(src.data, src.cols, src.rows, int(src.step), dst.data, 10, 10, int(dst.step)), 0);
}

TEST(PXFaceMaskEngine, MosaicFunctionMatchesTheRuleOverTheWholeImage)
{
    const cv::Mat source = photo(123, 77, 4);
    for (int n : {1, 2, 3, 11, 17}) {
        SCOPED_TRACE(n);
        cv::Mat out;
        mosaic(source, out, n);
        EXPECT_EQ(cv::norm(out, referenceMosaic(source, n), cv::NORM_INF), 0);
    }
}
