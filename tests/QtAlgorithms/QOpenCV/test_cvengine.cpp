// The highlight, shadow and haze engine of the Adjust tool.

#include <opencv2/imgproc.hpp>

#include <utility>

#include "QtAlgorithms/QOpenCV/cvengine/PXCVEngine.h"
#include "QtAlgorithms/QOpenCV/dehazing/dehaze/dehaze.h"
#include "haze_test_util.h"

namespace {

PXCVParameters params(int highlight, int shadow, int dehaze)
{
    PXCVParameters p;
    p.highlight = highlight;
    p.shadow = shadow;
    p.dehaze = dehaze;
    return p;
}

// Passes the row stride in bytes. The masks and weights that the tests read afterwards belong to
// the image given here, so a test calls this before it uses highlights or shadows.
void setImage(PXCVEngine& engine, cv::Mat& image)
{
    engine.setImage(image.data, image.cols, image.rows, int(image.step));
}

// Runs the engine in place on a copy of image, as the controller does.
cv::Mat runInPlace(PXCVEngine& engine, const cv::Mat& image, const PXCVParameters& p)
{
    // Source and destination are the same memory in this run; the clone leaves the caller's image
    // intact for the comparison that follows.
    cv::Mat buffer = image.clone();
    engine.setEngineParam(p);
    engine.runEngine(buffer.data, buffer.cols, buffer.rows, int(buffer.step), buffer.data,
                     buffer.cols, buffer.rows, int(buffer.step));
    return buffer;
}

// Runs the engine from one buffer into another. The destination starts out filled with 7, so
// pixels the engine failed to write would show up in the caller's comparison, and the source is
// checked to be unchanged.
cv::Mat runInto(PXCVEngine& engine, const cv::Mat& image, const PXCVParameters& p)
{
    cv::Mat src = image.clone();
    cv::Mat dst(image.size(), CV_8UC3, cv::Scalar::all(7));
    engine.setEngineParam(p);
    engine.runEngine(src.data, src.cols, src.rows, int(src.step), dst.data, dst.cols, dst.rows,
                     int(dst.step));
    EXPECT_TRUE(hazetest::sameBytes(src, image)) << "the source was changed";
    return dst;
}

// Moves one parameter at a time, so a field left out of isDefault() makes exactly one of these
// lines fail. The -1 checks that negative amounts count as changes too.
TEST(PXCVParameters, DefaultsAndIsDefault)
{
    PXCVParameters p;
    EXPECT_TRUE(p.isDefault());
    EXPECT_FALSE(params(1, 0, 0).isDefault());
    EXPECT_FALSE(params(0, -1, 0).isDefault());
    EXPECT_FALSE(params(0, 0, 1).isDefault());
}

TEST(PXCVEngine, IdentityCases)
{
    cv::Mat image = hazetest::coffee();
    PXCVEngine engine;
    setImage(engine, image);
    // A haze amount of 1 must leave the image as it is, just like 0; the haze step starts at 2.
    for (const PXCVParameters& p : {params(0, 0, 0), params(0, 0, 1)}) {
        EXPECT_TRUE(hazetest::sameBytes(runInPlace(engine, image, p), image));
        EXPECT_TRUE(hazetest::sameBytes(runInto(engine, image, p), image));
    }
}

TEST(PXCVEngine, HazeRadiusOfEachAmount)
{
    // The radius is 25 - floor(amount / 2), but at least 1. Amounts 2 and 3 both give 25 - 1 = 24,
    // 30 gives 10, 49 gives 1, and 50 would give 0 and is raised to 1.
    const std::pair<int, int> cases[] = {{2, 24}, {3, 24}, {4, 23}, {30, 10},
                                         {48, 1}, {49, 1}, {50, 1}};
    for (const auto& [amount, radius] : cases)
        EXPECT_EQ(PXCVEngine::hazeRadius(amount), radius) << "amount " << amount;
}

TEST(PXCVEngine, HazeStepIsTheRemoverOfThatRadius)
{
    cv::Mat image = hazetest::coffee();
    PXCVEngine engine;
    setImage(engine, image);
    // Radius 25 - floor(amount / 2): 24 for 2, 10 for 31.
    for (const auto& [amount, radius] : {std::pair{2, 24}, std::pair{31, 10}}) {
        cv::Mat expected;
        // The expected image comes from the remover itself with the same three constants, so a
        // change to either the radius or those constants in the engine breaks the byte comparison.
        pxcv::DeHaze(radius, 0.1, 0.95, 0.00001).imageHazeRemove(image, expected);
        EXPECT_TRUE(hazetest::sameBytes(runInPlace(engine, image, params(0, 0, amount)), expected));
        EXPECT_TRUE(hazetest::sameBytes(runInto(engine, image, params(0, 0, amount)), expected));
    }
}

TEST(PXCVEngine, LargestHazeAmountTerminatesRepeatably)
{
    cv::Mat image = hazetest::coffee();
    PXCVEngine engine;
    setImage(engine, image);
    const cv::Mat first = runInPlace(engine, image, params(0, 0, 50));
    const cv::Mat second = runInPlace(engine, image, params(0, 0, 50));
    EXPECT_TRUE(hazetest::sameBytes(first, second));
    EXPECT_FALSE(hazetest::sameBytes(first, image));
    // Amounts 49 and 50 share radius 1, so their results must be identical.
    EXPECT_TRUE(hazetest::sameBytes(first, runInPlace(engine, image, params(0, 0, 49))));
}

TEST(PXCVEngine, MaskPixelExamples)
{
    // A uniform image lies wholly in both masks.
    struct Case
    {
        int highlight, value, expected;
    };
    // The middle row checks the upper limit: 200 raised by 100 stops at 255 and must not wrap
    // round.
    const Case cases[] = {{100, 64, 167}, {100, 200, 255}, {-50, 64, 15}};
    for (const Case& c : cases) {
        cv::Mat image(5, 8, CV_8UC3, cv::Scalar::all(c.value));
        PXCVEngine engine;
        setImage(engine, image);
        // In a uniform image every weight equals the mean, and the mask takes weights at or above
        // it, so all 5 x 8 = 40 pixels are in. Without a full mask the expected values below would
        // not hold for each pixel, hence ASSERT.
        ASSERT_EQ(cv::countNonZero(engine.getHighlightsMask()), 40);
        const cv::Mat out = runInPlace(engine, image, params(c.highlight, 0, 0));
        // countNonZero accepts one channel only, so reshape(1) lays the three channels side by
        // side; zero differing bytes means that every channel has the expected value.
        EXPECT_EQ(cv::countNonZero(out.reshape(1) != c.expected), 0)
            << "highlight " << c.highlight << " value " << c.value;
        // The shadow step over the same mask follows the same curve.
        const cv::Mat shadowed = runInPlace(engine, image, params(0, c.highlight, 0));
        EXPECT_TRUE(hazetest::sameBytes(shadowed, out));
    }
}

TEST(PXCVEngine, MasksHoldThePixelsAtOrAboveTheMeanWeight)
{
    cv::Mat image = hazetest::coffee();
    PXCVEngine engine;
    setImage(engine, image);

    cv::Mat f;
    image.convertTo(f, CV_32FC3);
    std::vector<cv::Mat> ch;
    cv::split(f, ch);
    // Recomputes the weights independently. The planes are in BGR order, so ch[2] is red. With L
    // from 0 to 1, the highlight weight is L squared and the shadow weight (1 - L) squared: L =
    // 0.8 gives 0.64 and 0.04.
    const cv::Mat L = (0.299f * ch[2] + 0.587 * ch[1] + 0.114 * ch[0]) / 255;
    const cv::Mat hw = L.mul(L);
    const cv::Mat sw = (1 - L).mul(1 - L);
    EXPECT_LT(cv::norm(engine.getHighlightsWeight(), hw, cv::NORM_INF), 1e-6);
    EXPECT_LT(cv::norm(engine.getShadowsWeight(), sw, cv::NORM_INF), 1e-6);
    EXPECT_NEAR(engine.getHighlightsMean(), cv::mean(hw)[0], 1e-9);
    EXPECT_NEAR(engine.getShadowsMean(), cv::mean(sw)[0], 1e-9);
    // A matrix comparison yields 255 where true and 0 elsewhere, so this also fixes the mask's
    // format.
    EXPECT_TRUE(hazetest::sameBytes(engine.getHighlightsMask(),
                                    engine.getHighlightsWeight() >= engine.getHighlightsMean()));
    EXPECT_TRUE(hazetest::sameBytes(engine.getShadowsMask(),
                                    engine.getShadowsWeight() >= engine.getShadowsMean()));
    // Both regions are real parts of the photo.
    const int n = image.rows * image.cols;
    EXPECT_GT(cv::countNonZero(engine.getHighlightsMask()), n / 10);
    EXPECT_LT(cv::countNonZero(engine.getHighlightsMask()), n * 9 / 10);
    EXPECT_GT(cv::countNonZero(engine.getShadowsMask()), n / 10);
    EXPECT_LT(cv::countNonZero(engine.getShadowsMask()), n * 9 / 10);
}

TEST(PXCVEngine, BlackAndWhiteImagesFillTheirMasks)
{
    cv::Mat black(6, 6, CV_8UC3, cv::Scalar::all(0));
    cv::Mat white(6, 6, CV_8UC3, cv::Scalar::all(255));
    PXCVEngine engine;
    setImage(engine, black);
    // All highlight weights are 0 and so is their mean. Because 0 >= 0 holds, all 36 pixels enter
    // the mask; a strict comparison would leave it empty.
    EXPECT_EQ(engine.getHighlightsMean(), 0.0);
    EXPECT_EQ(cv::countNonZero(engine.getHighlightsMask()), 36);
    EXPECT_TRUE(hazetest::sameBytes(runInPlace(engine, black, params(100, 0, 0)), black));
    setImage(engine, white);
    EXPECT_EQ(engine.getShadowsMean(), 0.0);
    EXPECT_EQ(cv::countNonZero(engine.getShadowsMask()), 36);
    // checkRange fails on NaN or infinity, which a division by the zero mean would produce.
    EXPECT_TRUE(cv::checkRange(engine.getShadowsWeight()));
}

TEST(PXCVEngine, ZeroChannelStaysZeroForEveryAmount)
{
    cv::Mat image = hazetest::coffee();
    // One row per pixel and one column per channel, so column 0 is blue. The reshaped header
    // shares the image's data, and setTo therefore changes the image itself.
    image.reshape(1, image.rows * image.cols).col(0).setTo(0);
    PXCVEngine engine;
    setImage(engine, image);
    for (int amount = -100; amount <= 100; ++amount) {
        for (const PXCVParameters& p : {params(amount, 0, 0), params(0, amount, 0)}) {
            const cv::Mat out = runInPlace(engine, image, p);
            std::vector<cv::Mat> ch;
            cv::split(out, ch);
            ASSERT_EQ(cv::countNonZero(ch[0]), 0)
                << "highlight " << p.highlight << " shadow " << p.shadow;
        }
    }
}

TEST(PXCVEngine, MinusHundredIsDefinedAndRepeatable)
{
    cv::Mat image = hazetest::coffee();
    PXCVEngine engine;
    setImage(engine, image);
    for (const PXCVParameters& p : {params(-100, 0, 0), params(0, -100, 0), params(-100, -100, 0)}) {
        const cv::Mat a = runInPlace(engine, image, p);
        const cv::Mat b = runInto(engine, image, p);
        EXPECT_TRUE(hazetest::sameBytes(a, b));
        // Darker overall, and not down to black: the brightest mask values
        // keep a part of their light.
        for (int c = 0; c < 3; ++c)
            EXPECT_LT(cv::mean(a)[c], cv::mean(image)[c] * 0.9);
        double maxOut;
        cv::minMaxLoc(a.reshape(1), nullptr, &maxOut);
        EXPECT_GT(maxOut, 100);
    }
    // -100 continues -99 inside the mask.
    const cv::Mat white(3, 3, CV_8UC3, cv::Scalar::all(255));
    // setImage() takes a non-const matrix, so it gets a copy of the const white one.
    cv::Mat w = white.clone();
    setImage(engine, w);
    const int at100 = runInPlace(engine, white, params(-100, 0, 0)).at<cv::Vec3b>(0, 0)[0];
    const int at99 = runInPlace(engine, white, params(-99, 0, 0)).at<cv::Vec3b>(0, 0)[0];
    // The end of the range must neither be brighter than -99 nor drop suddenly towards black,
    // hence the lower bound of 150.
    EXPECT_LE(at100, at99);
    EXPECT_GT(at100, 150);
}

TEST(PXCVEngine, OrderIsHazeThenHighlightsThenShadows)
{
    cv::Mat image = hazetest::coffee();
    PXCVEngine engine;
    setImage(engine, image);
    // Builds the expected result by hand, one step after another. setImage() is not called again
    // in between, so the highlight and shadow steps work on the dehazed pixels without a new image
    // being set.
    cv::Mat expected = runInPlace(engine, image, params(0, 0, 20));
    engine.highlight(expected, expected, 40);
    engine.shadow(expected, expected, -30);
    EXPECT_TRUE(hazetest::sameBytes(runInPlace(engine, image, params(40, -30, 20)), expected));
    EXPECT_TRUE(hazetest::sameBytes(runInto(engine, image, params(40, -30, 20)), expected));
}

TEST(PXCVEngine, ImagesUnderFourPixelsSkipTheHaze)
{
    // One short side is enough to skip the haze, so 3 x 40 and 40 x 3 are tried as well as the
    // small squares.
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(3, 3), cv::Size(3, 40), cv::Size(40, 3)}) {
        cv::Mat image(size, CV_8UC3);
        // The upper bound of randu is exclusive, so the values run from 0 to 255.
        cv::randu(image, 0, 256);
        PXCVEngine engine;
        setImage(engine, image);
        EXPECT_TRUE(hazetest::sameBytes(runInPlace(engine, image, params(0, 0, 20)), image))
            << size;
        // Highlights and shadows still apply.
        EXPECT_NO_THROW(runInPlace(engine, image, params(30, 30, 20)));
    }
    // Four pixels a side is the smallest size not skipped; only the absence of an exception is
    // checked here.
    cv::Mat four(4, 4, CV_8UC3);
    cv::randu(four, 0, 256);
    PXCVEngine engine;
    setImage(engine, four);
    EXPECT_NO_THROW(runInPlace(engine, four, params(0, 0, 20)));
}

TEST(PXCVEngine, MismatchedSizesAreRefused)
{
    cv::Mat image = hazetest::coffee();
    PXCVEngine engine;
    cv::Mat dst(image.rows - 1, image.cols, CV_8UC3);
    // With all amounts at 0 no step has work to do, so the exception must come from the size check
    // itself.
    engine.setEngineParam(params(0, 0, 0));
    EXPECT_THROW(engine.runEngine(image.data, image.cols, image.rows, int(image.step), dst.data,
                                  dst.cols, dst.rows, int(dst.step)),
                 cv::Exception);
    // Highlights without masks of the image's size.
    EXPECT_THROW(runInPlace(engine, image, params(10, 0, 0)), cv::Exception);
    cv::Mat small(8, 8, CV_8UC3, cv::Scalar::all(90));
    setImage(engine, small);
    // The masks are now 8 x 8 while the photo is 600 x 400, so masks left from another image must
    // be refused, not applied.
    EXPECT_THROW(runInPlace(engine, image, params(0, 10, 0)), cv::Exception);
    EXPECT_THROW(engine.setImage(nullptr, 4, 4, 12), cv::Exception);
}

TEST(PXCVEngine, HistogramTools)
{
    const cv::Mat image = hazetest::coffee();
    const cv::Mat gray(4, 4, CV_8UC1, cv::Scalar(3));
    EXPECT_TRUE(pxcv::equalizeChannelHist(gray).empty());
    EXPECT_TRUE(pxcv::equalizeIntensityHist(gray).empty());
    EXPECT_EQ(pxcv::equalizeChannelHist(image).type(), CV_8UC3);
    EXPECT_EQ(pxcv::equalizeIntensityHist(image).size(), image.size());

    // With both cuts 0 the bounds are 0 and 255: the table maps 0 to 0 and
    // v to truncate(v / 255 * 255).
    const cv::Mat ramp = [] {
        // Holds each grey value exactly once, which makes the share of pixels below any value easy
        // to work out.
        cv::Mat r(1, 256, CV_8UC3);
        for (int v = 0; v < 256; ++v)
            r.at<cv::Vec3b>(0, v) = cv::Vec3b(v, v, v);
        return r;
    }();
    const cv::Mat leveled = pxcv::AutoLevel(ramp, 0, 0);
    // Uses the same float arithmetic and truncation as the table, since rounding in the division
    // may land just under v.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(leveled.at<cv::Vec3b>(0, v)[1], int(float(v) / 255.0f * 255.0f)) << v;

    // Cutting 10 % off each end stretches the middle of a ramp.
    const cv::Mat stretched = pxcv::AutoLevel(ramp, 10, 10);
    // Ten per cent of 256 pixels is about 25, so the bounds lie near 25 and 230: 20 falls below
    // the lower one and 240 above the upper one.
    EXPECT_EQ(stretched.at<cv::Vec3b>(0, 20)[0], 0);
    EXPECT_EQ(stretched.at<cv::Vec3b>(0, 240)[0], 255);
}

} // namespace
