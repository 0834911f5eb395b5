// Guided filters: agreement with OpenCV's reference guided filter, the
// subsampled variant's special cases and the argument checks.

#include <cmath>
#include <ostream>
#include <string>

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>

#include "QtAlgorithms/QOpenCV/tools/fastguidedfilter/fastguidedfilter.h"
#include "QtAlgorithms/QOpenCV/tools/guidedfilter/guidedfilter.h"
#include "haze_test_util.h"

namespace {

struct Inputs
{
    cv::Mat gray;  // float 0..1
    cv::Mat color; // float 0..1, 3 channels
    cv::Mat color255; // float 0..255, 3 channels
    cv::Mat p;     // float 0..1, a noisy channel
};

const Inputs& inputs()
{
    static const Inputs in = [] {
        Inputs r;
        const cv::Mat image = hazetest::coffee();
        image.convertTo(r.color, CV_32FC3, 1.0 / 255);
        image.convertTo(r.color255, CV_32FC3);
        cv::cvtColor(r.color, r.gray, cv::COLOR_BGR2GRAY);
        std::vector<cv::Mat> ch;
        cv::split(r.color, ch);
        cv::Mat noise(image.size(), CV_32FC1);
        cv::RNG rng(7);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, 0.05);
        r.p = ch[2] + noise;
        return r;
    }();
    return in;
}

// Largest difference away from the borders, where the two filters pad
// differently (two box passes reach 2r pixels in).
double interiorDiff(const cv::Mat& a, const cv::Mat& b, int r)
{
    const cv::Rect inner(2 * r, 2 * r, a.cols - 4 * r, a.rows - 4 * r);
    return cv::norm(a(inner), b(inner), cv::NORM_INF);
}

struct ReferenceCase
{
    bool colorGuide;
    int r;
    double eps;
};

void PrintTo(const ReferenceCase& c, std::ostream* os)
{
    *os << (c.colorGuide ? "colour" : "mono") << " guide, r " << c.r << ", eps " << c.eps;
}

class GuidedFilterReference : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P(GuidedFilterReference, InteriorMatchesOpenCvGuidedFilter)
{
    // A colour guide goes in on the 0..255 scale: on 0..1 with a small eps
    // OpenCV's own colour path loses precision (see the next test).
    const ReferenceCase c = GetParam();
    const Inputs& in = inputs();
    const cv::Mat& guide = c.colorGuide ? in.color255 : in.gray;
    const double eps = c.colorGuide ? c.eps * 255 * 255 : c.eps;

    cv::Mat expected;
    cv::ximgproc::guidedFilter(guide, in.p, expected, c.r, eps, -1);

    const cv::Mat plain = pxcv::GuidedFilter(guide, c.r, eps).filter(in.p);
    const cv::Mat oneCall = pxcv::guidedFilter(guide, in.p, c.r, eps, -1);
    // Without subsampling the fast filter is the plain one.
    const cv::Mat fast = pxcv::fastGuidedFilter(guide, in.p, c.r, 1, eps, -1);

    ASSERT_EQ(plain.type(), CV_32FC1);
    EXPECT_LT(interiorDiff(plain, expected, c.r), 1e-4);
    EXPECT_LT(interiorDiff(oneCall, expected, c.r), 1e-4);
    EXPECT_LT(interiorDiff(fast, expected, c.r), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuidedFilterReference,
                         ::testing::Values(ReferenceCase{false, 2, 1e-2},
                                           ReferenceCase{false, 8, 1e-3},
                                           ReferenceCase{false, 16, 1e-4},
                                           ReferenceCase{true, 2, 1e-2},
                                           ReferenceCase{true, 8, 1e-3},
                                           ReferenceCase{true, 16, 1e-4}),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) {
                             const ReferenceCase& c = info.param;
                             return std::string(c.colorGuide ? "Color" : "Mono") + "R" +
                                    std::to_string(c.r) + "Eps" +
                                    std::to_string(int(std::lround(-std::log10(c.eps))));
                         });

TEST(GuidedFilter, ColorGuideOnUnitScaleKeepsDoublePrecisionAccuracy)
{
    // Covariances of a 0..1 guide are small; the inverse is still taken
    // accurately in single precision.
    const Inputs& in = inputs();
    cv::Mat guide64, p64;
    in.color.convertTo(guide64, CV_64F);
    in.p.convertTo(p64, CV_64F);
    for (double eps : {1e-3, 1e-4}) {
        const cv::Mat single = pxcv::guidedFilter(in.color, in.p, 8, eps, -1);
        const cv::Mat twice = pxcv::guidedFilter(guide64, p64, 8, eps, CV_32F);
        EXPECT_LT(cv::norm(single, twice, cv::NORM_INF), 1e-4) << "eps " << eps;
    }
}

TEST(FastGuidedFilter, SubsampledResultStaysCloseToFullResolution)
{
    const Inputs& in = inputs();
    for (const cv::Mat* guide : {&in.gray, &in.color}) {
        const cv::Mat full = pxcv::guidedFilter(*guide, in.p, 16, 1e-3, -1);
        const cv::Mat fast = pxcv::fastGuidedFilter(*guide, in.p, 16, 4, 1e-3, -1);
        cv::Mat diff;
        cv::absdiff(full, fast, diff);
        EXPECT_LT(cv::mean(diff)[0], 0.01) << "guide channels " << guide->channels();
    }
}

TEST(FastGuidedFilter, ConstantInputComesBackConstant)
{
    const Inputs& in = inputs();
    const cv::Mat p(in.gray.size(), CV_32FC1, cv::Scalar(0.375));
    for (const cv::Mat* guide : {&in.gray, &in.color}) {
        const cv::Mat q = pxcv::fastGuidedFilter(*guide, p, 32, 4, 1e-5, -1);
        EXPECT_LT(cv::norm(q, p, cv::NORM_INF), 1e-4) << "guide channels " << guide->channels();
    }
}

TEST(FastGuidedFilter, RadiusBelowSubsamplingPassesTheSubsampledInput)
{
    // r / s = 0: the windows hold one pixel, so the slope is 0 and the output
    // is p taken down to the small grid and brought back.
    const Inputs& in = inputs();
    const cv::Mat q = pxcv::fastGuidedFilter(in.gray, in.p, 3, 4, 1e-3, -1);
    cv::Mat small, back;
    cv::resize(in.p, small, cv::Size(in.p.cols / 4, in.p.rows / 4), 0, 0, cv::INTER_LINEAR);
    cv::resize(small, back, in.p.size(), 0, 0, cv::INTER_LINEAR);
    EXPECT_LT(cv::norm(q, back, cv::NORM_INF), 1e-4);
}

TEST(FastGuidedFilter, ChannelsAndDepths)
{
    const cv::Mat image = hazetest::coffee();
    const Inputs& in = inputs();
    const pxcv::FastGuidedFilter filter(in.gray, 8, 4, 1e-3);

    // An 8-bit three-channel input comes back 8-bit, channel by channel.
    const cv::Mat q = filter.filter(image);
    ASSERT_EQ(q.type(), CV_8UC3);
    std::vector<cv::Mat> channels;
    cv::split(image, channels);
    std::vector<cv::Mat> out;
    cv::split(q, out);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(hazetest::sameBytes(out[c], filter.filter(channels[c]))) << "channel " << c;

    // The filter can be reused, and asked for another depth.
    const cv::Mat d = filter.filter(channels[1], CV_64F);
    EXPECT_EQ(d.type(), CV_64FC1);
    cv::Mat d8;
    d.convertTo(d8, CV_8U);
    EXPECT_TRUE(hazetest::sameBytes(d8, out[1]));
}

TEST(FastGuidedFilter, DoubleGuideFiltersInDouble)
{
    const Inputs& in = inputs();
    cv::Mat guide64, p64;
    in.gray.convertTo(guide64, CV_64F);
    in.p.convertTo(p64, CV_64F);
    const cv::Mat q = pxcv::fastGuidedFilter(guide64, p64, 8, 4, 1e-3, -1);
    ASSERT_EQ(q.type(), CV_64FC1);
    const cv::Mat q32 = pxcv::fastGuidedFilter(in.gray, in.p, 8, 4, 1e-3, CV_64F);
    EXPECT_LT(cv::norm(q, q32, cv::NORM_INF), 1e-3);
}

TEST(GuidedFilters, RejectBadGuidesAndInputs)
{
    const cv::Mat two(20, 20, CV_32FC2, cv::Scalar::all(0.5));
    const cv::Mat four(20, 20, CV_32FC4, cv::Scalar::all(0.5));
    const cv::Mat p(20, 20, CV_32FC1, cv::Scalar(0.5));
    for (const cv::Mat* guide : {&two, &four}) {
        try {
            pxcv::FastGuidedFilter(*guide, 4, 2, 1e-3);
            ADD_FAILURE() << "no error for " << guide->channels() << " channels";
        } catch (const cv::Exception& e) {
            EXPECT_EQ(e.code, cv::Error::StsAssert);
            EXPECT_NE(e.err.find("I.channels() == 1 || I.channels() == 3"), std::string::npos);
            EXPECT_EQ(e.func, "FastGuidedFilter");
        }
        try {
            pxcv::GuidedFilter(*guide, 4, 1e-3);
            ADD_FAILURE() << "no error for " << guide->channels() << " channels";
        } catch (const cv::Exception& e) {
            EXPECT_NE(e.err.find("I.channels() == 1 || I.channels() == 3"), std::string::npos);
            EXPECT_EQ(e.func, "GuidedFilter");
        }
    }

    // A guide smaller than the subsampling factor has no small grid.
    const cv::Mat tiny(3, 30, CV_32FC1, cv::Scalar(0.5));
    EXPECT_THROW(pxcv::fastGuidedFilter(tiny, tiny, 4, 4, 1e-3, -1), cv::Exception);
    // p must have the guide's size.
    const cv::Mat other(21, 20, CV_32FC1, cv::Scalar(0.5));
    EXPECT_THROW(pxcv::fastGuidedFilter(p, other, 4, 2, 1e-3, -1), cv::Exception);
    EXPECT_THROW(pxcv::guidedFilter(p, other, 4, 1e-3, -1), cv::Exception);
}

} // namespace
