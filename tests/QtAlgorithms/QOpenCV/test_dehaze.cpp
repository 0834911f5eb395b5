// Dark channel and haze removal: the dark channel against OpenCV's erosion,
// the light search, the gamma table, the transmission bound and real photos.

#include <opencv2/imgproc.hpp>

#include "QtAlgorithms/QOpenCV/dehazing/darkchannel/darkchannel.h"
#include "QtAlgorithms/QOpenCV/dehazing/dehaze/dehaze.h"
#include "haze_test_util.h"

namespace {

// Fixes the last three constructor arguments, so the tests differ only in the radius. The 0.1 is
// the floor that TransmissionIsBoundedBelowByT0 checks; changing it here means changing that test
// too.
pxcv::DeHaze makeRemover(int radius)
{
    return pxcv::DeHaze(radius, 0.1, 0.95, 0.00001);
}

// Independent reference for calcMinChannel. It takes any channel count: with one channel the loop
// does not run and the result is a copy of the input.
cv::Mat perPixelMin(const cv::Mat& src)
{
    std::vector<cv::Mat> ch;
    cv::split(src, ch);
    cv::Mat m = ch[0].clone();
    for (size_t c = 1; c < ch.size(); ++c)
        m = cv::min(m, ch[c]);
    return m;
}

TEST(DarkChannel, EqualsErosionOfTheMinimumChannel)
{
    const cv::Mat image = hazetest::coffee();
    cv::Mat floats;
    image.convertTo(floats, CV_32FC3, 1.0 / 255);
    // The cast makes both list entries const pointers. Without it the braced list would mix two
    // pointer types and not compile.
    for (const cv::Mat* src : {&image, static_cast<const cv::Mat*>(&floats)}) {
        const cv::Mat m = perPixelMin(*src);
        EXPECT_TRUE(hazetest::sameBytes(pxcv::calcMinChannel(*src), m));
        for (int r : {1, 7, 24}) {
            cv::Mat expected;
            // A radius r stands for a square of side 2r + 1, so 7 means 15 x 15. The default
            // border of cv::erode never lowers a minimum, so near the edges only pixels inside the
            // image count.
            cv::erode(m, expected,
                      cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1)));
            EXPECT_TRUE(hazetest::sameBytes(pxcv::calcDarkChannel(*src, r), expected))
                << "depth " << src->depth() << " radius " << r;
        }
    }
}

TEST(DarkChannel, EqualsErosionForOtherDepthsSizesAndRadii)
{
    // Windows larger than the image, one-pixel images and radius 0 included.
    cv::RNG rng(11);
    for (int depth : {CV_8U, CV_16U, CV_16S, CV_32F, CV_64F}) {
        for (const cv::Size size : {cv::Size(1, 1), cv::Size(5, 3), cv::Size(37, 23), cv::Size(130, 70)}) {
            cv::Mat m(size, CV_MAKETYPE(depth, 1));
            // The upper bound of 250 fits all five depths, so no value saturates while the matrix
            // is filled. The input has one channel, which makes the channel minimum the identity
            // and leaves only the window minimum under test.
            rng.fill(m, cv::RNG::UNIFORM, 0, 250);
            for (int r : {0, 1, 2, 5, 30}) {
                cv::Mat expected;
                cv::erode(m, expected,
                          cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1)));
                EXPECT_TRUE(hazetest::sameBytes(pxcv::calcDarkChannel(m, r), expected))
                    << "depth " << depth << " size " << size << " radius " << r;
            }
        }
    }
    // A region of interest sees only its own pixels.
    const cv::Mat image = hazetest::coffee();
    // The region shares its parent's rows, so its step is longer than its own pixels, and readable
    // neighbours lie just past its edges.
    const cv::Mat roi = image(cv::Rect(100, 50, 200, 120));
    cv::Mat expected;
    // The reference is eroded as a matrix of its own, because OpenCV filters on a region may read
    // the parent's pixels beyond its edge. The side 15 belongs to radius 7.
    cv::erode(perPixelMin(roi.clone()), expected,
              cv::getStructuringElement(cv::MORPH_RECT, cv::Size(15, 15)));
    EXPECT_TRUE(hazetest::sameBytes(pxcv::calcDarkChannel(roi, 7), expected));
}

TEST(DarkChannel, OtherChannelCountsAndEmptyInput)
{
    cv::Mat four(9, 7, CV_8UC4);
    cv::randu(four, 0, 256);
    EXPECT_TRUE(hazetest::sameBytes(pxcv::calcMinChannel(four), perPixelMin(four)));
    const cv::Mat one = perPixelMin(four);
    EXPECT_TRUE(hazetest::sameBytes(pxcv::calcMinChannel(one), one));

    // A plain try block instead of EXPECT_THROW, because the text and the function name inside the
    // exception are checked as well.
    try {
        pxcv::calcMinChannel(cv::Mat());
        ADD_FAILURE() << "no error for an empty image";
    } catch (const cv::Exception& e) {
        // CV_Assert stores the failed expression as text, so renaming the parameter or rewording
        // the condition breaks this check.
        EXPECT_NE(e.err.find("!src.empty()"), std::string::npos);
        EXPECT_EQ(e.func, "calcMinChannel");
    }
}

TEST(DeHaze, GammaTableAnchors)
{
    const pxcv::DeHaze remover = makeRemover(24);
    const cv::Mat& table = remover.getGammaTable();
    // The size must hold before the loop indexes up to entry 255, hence the fatal assertion.
    ASSERT_EQ(table.total(), 256u);
    // The anchors follow round(255 * (v / 255)^0.7). For 64 this is 96.9, giving 97, and for 128
    // it is 157.4, giving 157, so rounding and not truncation is expected.
    const std::pair<int, int> anchors[] = {{0, 0},     {1, 5},     {16, 37},   {64, 97},
                                           {128, 157}, {200, 215}, {254, 254}, {255, 255}};
    for (const auto& [in, out] : anchors)
        EXPECT_EQ(table.at<uchar>(in), out) << "entry " << in;
}

TEST(DeHaze, RejectsImagesWithoutThreeChannels)
{
    pxcv::DeHaze remover = makeRemover(4);
    cv::Mat out;
    for (int type : {CV_8UC1, CV_8UC4}) {
        const cv::Mat image(16, 16, type, cv::Scalar::all(100));
        try {
            remover.imageHazeRemove(image, out);
            ADD_FAILURE() << "no error for type " << type;
        } catch (const cv::Exception& e) {
            EXPECT_NE(e.err.find("I.channels() == 3"), std::string::npos);
            EXPECT_EQ(e.func, "imageHazeRemove");
        }
        // The same matrix serves both types, so it must still be unallocated after each refusal:
        // the channel check has to come before the output is created.
        EXPECT_TRUE(out.empty());
    }
}

TEST(DeHaze, ImageSmallerThanTheRadiusIsOneBlock)
{
    // With 8 x 10 pixels and radius 24 the first block is cut down to the whole image, so the
    // light must be the mean of all pixels.
    cv::Mat image(10, 8, CV_8UC3);
    cv::randu(image, 150, 200);
    pxcv::DeHaze remover = makeRemover(24);
    cv::Mat out;
    remover.imageHazeRemove(image, out);
    const cv::Scalar mean = cv::mean(image);
    const cv::Vec3f light = remover.getAtmosphericLight();
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(light[c], float(mean[c]));
}

TEST(DeHaze, LightSearchPrefersTheFirstOfEqualBlocks)
{
    // Two uniform blocks with the same minimum channel: the upper one wins,
    // even though the other lies further left.
    cv::Mat image(8, 16, CV_8UC3, cv::Scalar::all(0));
    // This is the fourth 4 x 4 block of the upper row, the next one the first block of the lower
    // row. Both have minimum channel 200, but the lower has the larger mean, so ranking by overall
    // brightness would give (200, 240, 250).
    image(cv::Rect(12, 0, 4, 4)).setTo(cv::Scalar(200, 210, 220));
    image(cv::Rect(0, 4, 4, 4)).setTo(cv::Scalar(200, 240, 250));
    pxcv::DeHaze remover = makeRemover(4);
    cv::Mat out;
    remover.imageHazeRemove(image, out);
    EXPECT_EQ(remover.getAtmosphericLight(), cv::Vec3f(200, 210, 220));
}

TEST(DeHaze, LastNarrowBlockOfARowTakesPart)
{
    // Width 10, radius 4: the third block of a row is 2 pixels wide.
    cv::Mat image(8, 10, CV_8UC3, cv::Scalar::all(20));
    // The bright patch fills exactly columns 8 and 9 of the second block row. A search that
    // skipped incomplete blocks would return the background, 20 in each channel.
    image(cv::Rect(8, 4, 2, 4)).setTo(cv::Scalar(180, 190, 200));
    pxcv::DeHaze remover = makeRemover(4);
    cv::Mat out;
    remover.imageHazeRemove(image, out);
    EXPECT_EQ(remover.getAtmosphericLight(), cv::Vec3f(180, 190, 200));
}

TEST(DeHaze, BlackImageStaysBlackWithoutDividingByZero)
{
    const cv::Mat black(40, 60, CV_8UC3, cv::Scalar::all(0));
    pxcv::DeHaze remover = makeRemover(24);
    cv::Mat out;
    remover.imageHazeRemove(black, out);
    EXPECT_EQ(remover.getAtmosphericLight(), cv::Vec3f(0, 0, 0));
    EXPECT_TRUE(hazetest::sameBytes(out, black));
    // Without bounds checkRange fails only on NaN and infinity, which is what a division by the
    // zero light would leave in the map.
    EXPECT_TRUE(cv::checkRange(remover.getTransmission()));
}

TEST(DeHaze, NoQualifyingBlockFallsBackToTheBrightest)
{
    // Isolated dots: every 3 x 3 block has a mean below its deviation, so no
    // block qualifies; the block with two dots is the brightest.
    cv::Mat image(9, 9, CV_8UC3, cv::Scalar::all(0));
    for (int y = 1; y < 9; y += 3)
        for (int x = 1; x < 9; x += 3)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(255, 255, 255);
    // This second dot is the top left corner of the block at rows 3 to 5 and columns 6 to 8, whose
    // centre is already white. Its blue mean becomes (255 + 90) / 9 = 38.3, against 255 / 9 = 28.3
    // in the other blocks.
    image.at<cv::Vec3b>(3, 6) = cv::Vec3b(90, 180, 252);
    pxcv::DeHaze remover = makeRemover(3);
    cv::Mat out, again;
    remover.imageHazeRemove(image, out);
    const cv::Vec3f light = remover.getAtmosphericLight();
    EXPECT_FLOAT_EQ(light[0], (255.0f + 90) / 9);
    EXPECT_FLOAT_EQ(light[1], (255.0f + 180) / 9);
    EXPECT_FLOAT_EQ(light[2], (255.0f + 252) / 9);
    EXPECT_TRUE(cv::checkRange(remover.getTransmission()));
    // A fresh remover must give the same bytes, so the fallback may not depend on leftover or
    // uninitialised state.
    makeRemover(3).imageHazeRemove(image, again);
    EXPECT_TRUE(hazetest::sameBytes(out, again));
}

// A photo with haze added by the haze model: I t + A (1 - t).
cv::Mat hazed(const cv::Mat& image, double t, double A)
{
    cv::Mat out;
    // convertTo computes alpha * value + beta and rounds. With t = 0.55 and A = 235, black becomes
    // 105.75, stored as 106, and white becomes 246.
    image.convertTo(out, CV_8UC3, t, A * (1 - t));
    return out;
}

TEST(DeHaze, TransmissionIsBoundedBelowByT0)
{
    // A bright haze over a photo with dark regions drives the raw
    // transmission towards 0 and below near the sky-like light.
    cv::Mat image = hazed(hazetest::coffee(), 0.3, 250);
    // The white patch lies above the haze value of 250, while the red one next to it has a minimum
    // channel of 0, so both extremes meet within a few pixels.
    image(cv::Rect(0, 0, 120, 80)).setTo(cv::Scalar::all(252));
    image(cv::Rect(130, 0, 60, 60)).setTo(cv::Scalar(0, 0, 255));
    for (int radius : {1, 7, 24}) {
        pxcv::DeHaze remover = makeRemover(radius);
        cv::Mat out;
        remover.imageHazeRemove(image, out);
        double minT = 0, maxT = 0;
        cv::minMaxLoc(remover.getTransmission(), &minT, &maxT);
        // As a double, float(0.1) is slightly more than 0.1, so the map has to respect the bound
        // as rounded to single precision.
        EXPECT_GE(minT, float(0.1)) << "radius " << radius;
        EXPECT_TRUE(cv::checkRange(remover.getTransmission()));
    }
}

TEST(DeHaze, RemovesAddedHazeFromARealPhoto)
{
    const cv::Mat original = hazetest::coffee();
    const cv::Mat hazy = hazed(original, 0.55, 235);
    pxcv::DeHaze remover = makeRemover(15);
    cv::Mat out;
    remover.imageHazeRemove(hazy, out);
    ASSERT_EQ(out.type(), CV_8UC3);
    ASSERT_EQ(out.size(), original.size());

    // Undo the brightening table, then compare with the photo before haze.
    cv::Mat inverse(1, 256, CV_8UC1);
    // Exponent 1 / 0.7 reverses the table's 0.7: 64 was raised to 97, and 97 comes back as 64.
    // Without this step the comparison would count the brightening as error.
    for (int v = 0; v < 256; ++v)
        inverse.at<uchar>(v) = cv::saturate_cast<uchar>(std::pow(v / 255.0, 1 / 0.7) * 255);
    cv::Mat linear;
    cv::LUT(out, inverse, linear);
    // NORM_L1 sums over all channels, so dividing by three times the pixel count gives the mean
    // error per channel value.
    const double before = cv::norm(hazy, original, cv::NORM_L1) / double(original.total() * 3);
    const double after = cv::norm(linear, original, cv::NORM_L1) / double(original.total() * 3);
    EXPECT_LT(after, before * 0.6) << "mean error before " << before << ", after " << after;

    // The light is the haze's colour.
    const cv::Vec3f light = remover.getAtmosphericLight();
    // The light is taken from pixels that still contain 0.55 of the scene, so it can only be near
    // 235; the tolerance covers that share.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(light[c], 235, 25) << "channel " << c;
}

TEST(DeHaze, InPlaceAndFloatInputGiveTheSameResult)
{
    const cv::Mat image = hazed(hazetest::coffee(), 0.6, 220);
    cv::Mat reference;
    makeRemover(10).imageHazeRemove(image, reference);

    cv::Mat inPlace = image.clone();
    makeRemover(10).imageHazeRemove(inPlace, inPlace);
    EXPECT_TRUE(hazetest::sameBytes(inPlace, reference));

    // A header over the same pixels, as the engine passes them.
    cv::Mat buffer = image.clone();
    const cv::Mat view(buffer.rows, buffer.cols, CV_8UC3, buffer.data, buffer.step);
    // The target already has the right size and type, so the remover can write into it without
    // reallocating. If it did allocate, buffer would keep the hazy pixels and the comparison below
    // would fail.
    cv::Mat target(buffer.rows, buffer.cols, CV_8UC3, buffer.data, buffer.step);
    makeRemover(10).imageHazeRemove(view, target);
    EXPECT_TRUE(hazetest::sameBytes(buffer, reference));

    cv::Mat floats;
    // No scale factor: the floats keep the range 0 to 255, unlike the 0 to 1 range used in the
    // dark channel test.
    image.convertTo(floats, CV_32FC3);
    cv::Mat fromFloat;
    makeRemover(10).imageHazeRemove(floats, fromFloat);
    EXPECT_TRUE(hazetest::sameBytes(fromFloat, reference));

    // One remover serves several images.
    pxcv::DeHaze remover = makeRemover(10);
    cv::Mat first, second;
    remover.imageHazeRemove(image, first);
    // A different photo in between would expose light or transmission carried over from one call
    // to the next.
    remover.imageHazeRemove(hazetest::coffee(), second);
    remover.imageHazeRemove(image, second);
    EXPECT_TRUE(hazetest::sameBytes(second, reference));
}

TEST(DeHaze, RadiusIsAtLeastOne)
{
    for (int radius : {0, -3}) {
        pxcv::DeHaze remover = makeRemover(radius);
        EXPECT_EQ(remover.getRadius(), 1);
        cv::Mat out;
        remover.imageHazeRemove(hazed(hazetest::coffee(), 0.6, 220), out);
        EXPECT_EQ(out.size(), cv::Size(600, 400));
    }
}

TEST(DeHaze, ImagesUnderFourPixelsAreRefusedBeforeWriting)
{
    // One short side is enough for the refusal: 3 rows fail although there are 20 columns.
    const cv::Mat tiny(3, 20, CV_8UC3, cv::Scalar::all(128));
    pxcv::DeHaze remover = makeRemover(1);
    cv::Mat out;
    EXPECT_THROW(remover.imageHazeRemove(tiny, out), cv::Exception);
    EXPECT_TRUE(out.empty());
}

TEST(DeHaze, VideoModeAveragesTheLightOverTwoSecondsOfFrames)
{
    cv::Mat first(16, 16, CV_8UC3, cv::Scalar(100, 120, 140));
    cv::Mat second(16, 16, CV_8UC3, cv::Scalar(200, 220, 240));
    pxcv::DeHaze remover = makeRemover(4);
    cv::Mat out;
    EXPECT_THROW(remover.videoHazeRemove(first, out), cv::Exception);

    // Two frames per second over two seconds give a window of four lights. Until a rate is set,
    // the video call throws, as checked above.
    remover.setFrameRate(2);
    remover.videoHazeRemove(first, out);
    EXPECT_EQ(remover.getAtmosphericLight(), cv::Vec3f(100, 120, 140));
    // The first frame filled the window of four; the second replaces one.
    remover.videoHazeRemove(second, out);
    // Three lights of the first frame and one of the second: (3 * 100 + 200) / 4 = 125 in blue.
    // One more frame makes it two and two, which gives 150.
    EXPECT_EQ(remover.getAtmosphericLight(), cv::Vec3f(125, 145, 165));
    remover.videoHazeRemove(second, out);
    EXPECT_EQ(remover.getAtmosphericLight(), cv::Vec3f(150, 170, 190));
}

} // namespace
