// Highlight and shadow recovery functions and the fast power approximation.

#include <algorithm>
#include <cmath>

#include "QtAlgorithms/QOpenCV/cvengine/PXCVEngine.h"
#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcvutils.h"
#include "haze_test_util.h"

namespace {

TEST(FastPow, Anchors)
{
    struct Case
    {
        double a, b, expected;
    };
    const Case cases[] = {
        {0.25, 1.0, 0.25},                // lower 32 bits already 0
        {0.2, 1.0, 0.19999992847442627},  // 0.2 with its lower 32 bits cleared
        {1.0, 2.0, 1.0579843521118164},   // not 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(pxcv::fastPow(c.a, c.b), c.expected) << c.a << " ^ " << c.b;
    // The highlight curve's example: 64 / 255 to the power 0.5.
    EXPECT_NEAR(pxcv::fastPow(64.0f / 255.0f, 0.5f), 0.49324, 5e-6);
}

TEST(FastPow, VanishingPowersAreZeroAndEveryResultIsFinite)
{
    // 0 to a power above 1, and tiny bases to large powers, would need a
    // negative high word; they are 0.
    for (double b : {1.0001, 2.0, 3.5, 100.0, 128.0, 1e4})
        EXPECT_EQ(pxcv::fastPow(0.0, b), 0.0) << "0 ^ " << b;
    EXPECT_EQ(pxcv::fastPow(1.0 / 255, 200.0), 0.0);

    for (int v = 0; v <= 255; ++v) {
        for (double b : {0.5, 0.8, 1.0, 1.25, 2.0, 10.0, 128.0}) {
            const double a = v / 255.0;
            const double r = pxcv::fastPow(a, b);
            ASSERT_TRUE(std::isfinite(r) && r >= 0.0) << a << " ^ " << b;
            if (v > 25 && b <= 2.0) {
                EXPECT_NEAR(r, std::pow(a, b), 0.06) << a << " ^ " << b;
            }
        }
    }
}

cv::Mat grayRamp()
{
    cv::Mat ramp(1, 256, CV_8UC3);
    for (int v = 0; v < 256; ++v)
        ramp.at<cv::Vec3b>(0, v) = cv::Vec3b(v, v, v);
    return ramp;
}

TEST(HighLight, ZeroPercentShortensMostValuesByOne)
{
    const cv::Mat ramp = grayRamp();
    cv::Mat out;
    pxcv::highLight(ramp, out, 0);
    int lower = 0;
    for (int v = 0; v < 256; ++v) {
        const int o = out.at<cv::Vec3b>(0, v)[0];
        ASSERT_TRUE(o == v || o == v - 1) << v << " -> " << o;
        lower += o == v - 1;
    }
    EXPECT_EQ(lower, 239);
    for (int v : {1, 51, 64, 128})
        EXPECT_EQ(out.at<cv::Vec3b>(0, v)[0], v - 1) << v;
    for (int v : {0, 255})
        EXPECT_EQ(out.at<cv::Vec3b>(0, v)[0], v) << v;
}

TEST(Shadow, ZeroPercentIsTheIdentity)
{
    const cv::Mat image = hazetest::coffee();
    cv::Mat out;
    pxcv::shadow(image, out, 0);
    EXPECT_TRUE(hazetest::sameBytes(out, image));
}

TEST(HighLight, WhiteInsideTheMask)
{
    // A uniform image lies wholly in the mask.
    const std::pair<int, int> cases[] = {{10, 255}, {15, 255}, {20, 255}, {30, 255}, {-20, 246}};
    const cv::Mat white(6, 5, CV_8UC3, cv::Scalar::all(255));
    for (const auto& [percent, expected] : cases) {
        cv::Mat out;
        pxcv::highLight(white, out, percent);
        EXPECT_EQ(cv::countNonZero(out.reshape(1) != expected), 0) << "percent " << percent;
    }
}

TEST(HighLightShadow, UniformImageGetsOneCurve)
{
    cv::Mat image(7, 9, CV_8UC3, cv::Scalar(40, 90, 200));
    for (int percent : {-60, 35}) {
        cv::Mat h, s;
        pxcv::highLight(image, h, percent);
        pxcv::shadow(image, s, percent);
        for (const cv::Mat* m : {&h, &s}) {
            const cv::Vec3b first = m->at<cv::Vec3b>(0, 0);
            EXPECT_TRUE(std::all_of(m->begin<cv::Vec3b>(), m->end<cv::Vec3b>(),
                                    [&](const cv::Vec3b& p) { return p == first; }));
        }
    }
}

TEST(HighLightShadow, DirectionAndInPlace)
{
    const cv::Mat image = hazetest::coffee();
    for (int percent : {-100, -20, 30, 100}) {
        cv::Mat h, s;
        pxcv::highLight(image, h, percent);
        pxcv::shadow(image, s, percent);
        // A positive amount never darkens a channel (up to the one step of
        // the power approximation), a negative one darkens. The exact power
        // of the shadows never brightens; the approximate power of the
        // highlights lifts values near 1 a little for exponents above 1,
        // so there only the image as a whole must darken.
        cv::Mat diffH, diffS;
        cv::subtract(h, image, diffH, cv::noArray(), CV_16S);
        cv::subtract(s, image, diffS, cv::noArray(), CV_16S);
        double loH, hiH, loS, hiS;
        cv::minMaxLoc(diffH.reshape(1), &loH, &hiH);
        cv::minMaxLoc(diffS.reshape(1), &loS, &hiS);
        if (percent > 0) {
            EXPECT_GE(loH, -1) << percent;
            EXPECT_GE(loS, 0) << percent;
        } else {
            EXPECT_LT(cv::mean(h)[1], cv::mean(image)[1]) << percent;
            EXPECT_LE(hiS, 0) << percent;
        }

        cv::Mat inPlace = image.clone();
        pxcv::highLight(inPlace, inPlace, percent);
        EXPECT_TRUE(hazetest::sameBytes(inPlace, h)) << percent;
        inPlace = image.clone();
        pxcv::shadow(inPlace, inPlace, percent);
        EXPECT_TRUE(hazetest::sameBytes(inPlace, s)) << percent;
    }
}

TEST(HighLightShadow, MinusHundredIsFiniteAndRepeatable)
{
    const cv::Mat image = hazetest::coffee();
    cv::Mat a, b;
    pxcv::highLight(image, a, -100);
    pxcv::highLight(image, b, -100);
    EXPECT_TRUE(hazetest::sameBytes(a, b));
    // Inside the mask the gamma is held at its minimum, so the brightest
    // values survive instead of collapsing to 0.
    const cv::Mat white(2, 2, CV_8UC3, cv::Scalar::all(255));
    cv::Mat w;
    pxcv::highLight(white, w, -100);
    EXPECT_GT(w.at<cv::Vec3b>(0, 0)[0], 150);
    pxcv::shadow(image, a, -100);
    pxcv::shadow(image, b, -100);
    EXPECT_TRUE(hazetest::sameBytes(a, b));
}

TEST(HighLight, MatchesTheEngineOverTheSameImage)
{
    // The engine's highlight reads masks made once from the same image and
    // uses the same power, so both give the same bytes.
    cv::Mat image = hazetest::coffee();
    PXCVEngine engine;
    engine.setImage(image.data, image.cols, image.rows, int(image.step));
    for (int percent : {-70, 25, 100}) {
        cv::Mat viaFunction, viaEngine;
        pxcv::highLight(image, viaFunction, percent);
        engine.highlight(image, viaEngine, percent);
        EXPECT_TRUE(hazetest::sameBytes(viaFunction, viaEngine)) << percent;
    }
}

} // namespace
