// The masked edges beside OpenCV's Canny: on random smooth images the
// pixels marked 2 are those cv::Canny marks from cv::Sobel derivatives with
// the thresholds the histogram rule gives (computed here on OpenCV's
// derivatives), without a mask and with one, which moves the thresholds;
// the candidates and the gradient block; a flat block has no candidates
// and no edges; a block of height 4.

#include "face/skin/AFSCanny.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>

namespace {

cv::Mat smoothRandom(int w, int h, uint32_t seed)
{
    cv::Mat noise(h, w, CV_8U);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat smooth;
    cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 2.0 + (seed % 3));
    cv::normalize(smooth, smooth, 0, 255, cv::NORM_MINMAX);
    return smooth;
}

// The same with its texture faded out toward a flat frame of 8 pixels, so
// that no edge runs through the frame rows and columns that the masked
// detector leaves out and OpenCV's does not.
cv::Mat smoothRandomFramed(int w, int h, uint32_t seed)
{
    cv::Mat y = smoothRandom(w, h, seed);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const int d = std::min(std::min(r, h - 1 - r), std::min(c, w - 1 - c));
            const double k = d < 8 ? 0.0 : d >= 24 ? 1.0 : (d - 8) / 16.0;
            y.at<uint8_t>(r, c) = cv::saturate_cast<uint8_t>(128 + k * (y.at<uint8_t>(r, c) - 128));
        }
    return y;
}

// The threshold rule on OpenCV's derivatives.
FRCannyThresholds expectedThresholds(const cv::Mat& dx, const cv::Mat& dy, const cv::Mat& mask)
{
    const int w = dx.cols, h = dx.rows;
    int mmax = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            mmax = std::max(mmax, std::abs(dx.at<int16_t>(y, x)) + std::abs(dy.at<int16_t>(y, x)));
    std::vector<int32_t> hist(257, 0);
    int n = 0;
    const uint32_t q = (1u << 24) / uint32_t(mmax);
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            if (!mask.empty() && mask.at<uint8_t>(y, x) != 255)
                continue;
            int m = 0;
            if (y > 0 && y < h - 1 && x > 0 && x < w - 1)
                m = std::abs(dx.at<int16_t>(y, x)) + std::abs(dy.at<int16_t>(y, x));
            ++hist[(q * uint32_t(m)) >> 16];
            ++n;
        }
    const int p1 = n / 100, p5 = n / 20;
    int sum = 0, u = -1;
    bool passed = false;
    for (int b = 255; b >= 0; --b) {
        sum += hist[b];
        if (!passed && sum >= p1) {
            passed = true;
            sum = 0;
        }
        if (passed && sum >= p5) {
            u = b;
            break;
        }
    }
    int hi = u < 0 ? 200 : std::min(200, std::max(50, (u * mmax) >> 8));
    return FRCannyThresholds{int(std::floor(0.6 * hi + 1e-9)), hi};
}

struct Result
{
    cv::Mat C, E;
    cv::Mat G;
};

Result run(const cv::Mat& Y, const cv::Mat& S)
{
    const int w = Y.cols, h = Y.rows, gp = (w + 3) & ~3;
    Result r{cv::Mat(h, w, CV_8U, cv::Scalar(77)), cv::Mat(h, w, CV_8U, cv::Scalar(77)), cv::Mat(h, gp, CV_16S)};
    EXPECT_EQ(FRSobelCannyByMask(nullptr, Y.data, int(Y.step), S.empty() ? nullptr : S.data, int(S.step), r.C.data,
                                 int(r.C.step), r.E.data, int(r.E.step), reinterpret_cast<int16_t*>(r.G.data), gp, w,
                                 h),
              0);
    return r;
}

void expectEdgesLikeOpenCV(const cv::Mat& Y, const cv::Mat& S, FRCannyThresholds* used)
{
    cv::Mat dx, dy;
    cv::Sobel(Y, dx, CV_16S, 1, 0, 3);
    cv::Sobel(Y, dy, CV_16S, 0, 1, 3);
    const FRCannyThresholds t = expectedThresholds(dx, dy, S);
    *used = t;
    cv::Mat edges;
    cv::Canny(dx, dy, edges, t.lo, t.hi, false);
    const Result r = run(Y, S);
    int differ = 0, marked = 0;
    for (int y = 2; y <= Y.rows - 5; ++y)
        for (int x = 2; x <= Y.cols - 4; ++x) {
            const bool ours = r.E.at<uint8_t>(y, x) == 2, theirs = edges.at<uint8_t>(y, x) != 0;
            differ += ours != theirs;
            marked += ours;
        }
    EXPECT_EQ(differ, 0) << "lo " << t.lo << ", hi " << t.hi;
    EXPECT_GT(marked, 20);
}

TEST(AFSBlemishCanny, EdgesEqualOpenCVsCannyWithTheHistogramThresholds)
{
    cv::setNumThreads(1);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const cv::Mat Y = smoothRandomFramed(300, 400, seed);
        FRCannyThresholds plain{}, masked{};
        expectEdgesLikeOpenCV(Y, cv::Mat(), &plain);
        // A mask over the left half of a softer copy counts only that half:
        // the thresholds move, and the edges follow them.
        cv::Mat S(Y.rows, Y.cols, CV_8U, cv::Scalar(0));
        cv::Mat blurred;
        cv::GaussianBlur(Y, blurred, cv::Size(0, 0), 1.5);
        S(cv::Rect(0, 0, 150, 400)).setTo(255);
        expectEdgesLikeOpenCV(blurred, S, &masked);
        EXPECT_NE(masked.hi, plain.hi);
    }
}

TEST(AFSBlemishCanny, CandidatesAndGradient)
{
    const cv::Mat Y = smoothRandom(120, 90, 9);
    cv::Mat S(Y.rows, Y.cols, CV_8U, cv::Scalar(255));
    S(cv::Rect(60, 0, 60, 90)).setTo(0);
    const Result r = run(Y, S);
    cv::Mat dx, dy;
    cv::Sobel(Y, dx, CV_16S, 1, 0, 3);
    cv::Sobel(Y, dy, CV_16S, 0, 1, 3);
    long long sum = 0;
    for (int y = 1; y < Y.rows - 1; ++y)
        for (int x = 1; x < Y.cols - 1; ++x)
            sum += std::abs(dx.at<int16_t>(y, x)) + std::abs(dy.at<int16_t>(y, x));
    const long long R = 3 * sum / ((2LL * Y.cols - 2) * (Y.rows - 1));
    for (int y = 0; y < Y.rows; ++y)
        for (int x = 0; x < Y.cols; ++x) {
            const bool frame = y == 0 || x == 0 || y == Y.rows - 1 || x == Y.cols - 1;
            const int m = frame ? 0 : std::abs(dx.at<int16_t>(y, x)) + std::abs(dy.at<int16_t>(y, x));
            ASSERT_EQ(r.G.at<int16_t>(y, x), m) << x << ", " << y;
            const bool candidate = y >= 2 && y <= Y.rows - 3 && m > R && x < 60;
            ASSERT_EQ(r.C.at<uint8_t>(y, x), candidate ? 0 : 255) << x << ", " << y;
        }
}

TEST(AFSBlemishCanny, FlatAndShortBlocks)
{
    // No gradient at all: no candidates (255) and no edges (1).
    const cv::Mat flat(40, 50, CV_8U, cv::Scalar(120));
    const Result f = run(flat, cv::Mat());
    EXPECT_EQ(cv::countNonZero(f.C != 255), 0);
    EXPECT_EQ(cv::countNonZero(f.E != 1), 0);
    // Height 4: E all 1 and C all 255.
    const cv::Mat shortBlock = smoothRandom(50, 4, 3);
    const Result s = run(shortBlock, cv::Mat());
    EXPECT_EQ(cv::countNonZero(s.C != 255), 0);
    EXPECT_EQ(cv::countNonZero(s.E != 1), 0);
    // A horizontal step: the edge row is 2 across.
    cv::Mat step(30, 40, CV_8U, cv::Scalar(40));
    step(cv::Rect(0, 15, 40, 15)).setTo(200);
    const Result e = run(step, cv::Mat());
    int rowEdges = 0;
    for (int x = 2; x <= 37; ++x)
        rowEdges += e.E.at<uint8_t>(14, x) == 2 || e.E.at<uint8_t>(15, x) == 2;
    EXPECT_EQ(rowEdges, 36);
    for (int x = 0; x < 40; ++x)
        for (int y : {0, 1, 28, 29})
            EXPECT_EQ(e.C.at<uint8_t>(y, x), 255);
}

TEST(AFSBlemishCanny, ThresholdRuleLimits)
{
    // Fewer than 20 pixels: p5 = 0, u = 255 -> hi = 255 * max >> 8.
    std::vector<int32_t> hist(257, 0);
    hist[40] = 10;
    FRCannyThresholds t = FRCannyThresholdsFromHistogram(hist.data(), 10, 100);
    EXPECT_EQ(t.hi, 99);
    EXPECT_EQ(t.lo, 59);
    t = FRCannyThresholdsFromHistogram(hist.data(), 10, 20);
    EXPECT_EQ(t.hi, 50);
    EXPECT_EQ(t.lo, 30);
    t = FRCannyThresholdsFromHistogram(hist.data(), 10, 4000);
    EXPECT_EQ(t.hi, 200);
    EXPECT_EQ(t.lo, 120);
}

} // namespace
