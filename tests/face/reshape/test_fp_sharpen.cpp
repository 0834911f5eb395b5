// The edge sharpening against OpenCV's filter2D with the 13-tap high-pass,
// the flatness gate applied here, on random regions in all three layouts.

#include "face/reshape/FPSharpen.h"
#include "reshape_test_layout.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// One value picks the byte positions, the pixel size and the sharpening function together, so a
// test cannot mix two layouts. The first two hold two bytes a pixel, kPlanar one.
enum Layout { kYUYV, kYVYU, kPlanar };

int lumaByte(Layout l, int c)
{
    return testLumaByte(l == kYUYV ? IMG_FMT_YUYV : l == kYVYU ? IMG_FMT_Y1VY0U : IMG_FMT_GRAY, c);
}

long run(Layout l, const uint8_t* s, int w, int h, int sp, uint8_t* d, int dp, float amount)
{
    if (l == kYUYV)
        return FPSharpenEdge_YUYV(s, w, h, sp, d, dp, amount);
    if (l == kYVYU)
        return FPSharpenEdge_YVYU(s, w, h, sp, d, dp, amount);
    return FPSharpenEdge_YUVPlanar(s, w, h, sp, d, dp, amount);
}

// The expected luma plane: m + ((h * 146) >> 12) where the flatness gate
// lets it through, h from filter2D; the 4-pixel border copied.
cv::Mat expected(const cv::Mat& luma)
{
    // The weights sum to zero (14 - 4 * 2 - 6 * 1), so a constant area gives h = 0. The kernel
    // reaches three columns to each side but only two rows up and down; it is symmetric, so
    // filter2D's correlation needs no flipping.
    cv::Mat k = cv::Mat::zeros(7, 7, CV_32F);
    k.at<float>(3, 3) = 14;
    for (int d = -1; d <= 1; d += 2) {
        k.at<float>(3 + d, 3) = -2;
        k.at<float>(3, 3 + d) = -2;
        k.at<float>(3 + 2 * d, 3) = -1;
        k.at<float>(3, 3 + 2 * d) = -1;
        k.at<float>(3, 3 + 3 * d) = -1;
    }
    cv::Mat hp;
    // CV_32F keeps negative responses, which an 8-bit result would clip to 0. The border mode
    // never shows, since the pixels used below lie at least 4 from the edge and the kernel reaches
    // 3.
    cv::filter2D(luma, hp, CV_32F, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    // Starting from a copy means the border and the gated pixels already hold their expected
    // values.
    cv::Mat out = luma.clone();
    // With 9 rows only r = 4 is left; with 8 or fewer the loop is empty and the whole plane stays
    // a copy. Columns work the same way.
    for (int r = 4; r <= luma.rows - 5; ++r) {
        for (int c = 4; c <= luma.cols - 5; ++c) {
            const int dv = std::abs(luma.at<uint8_t>(r - 1, c) - luma.at<uint8_t>(r + 1, c));
            const int dh = std::abs(luma.at<uint8_t>(r, c - 1) - luma.at<uint8_t>(r, c + 1));
            // The OR can reach 6 when neither difference does: 4 | 2 is 6 and passes, 4 | 1 is 5
            // and does not.
            if ((dv | dh) < 6)
                continue;
            const int m = luma.at<uint8_t>(r, c);
            // The fixed factor 146 holds only for the amount 0.5 that the tests pass. The shift
            // rounds down, also below zero: h = -1 gives -1, not 0.
            const int v = m + ((int(hp.at<float>(r, c)) * 146) >> 12);
            out.at<uint8_t>(r, c) = uint8_t(std::min(255, std::max(0, v)));
        }
    }
    return out;
}

// Packs a luma plane into a buffer of the layout with the given pitch; the
// other bytes from the generator.
std::vector<uint8_t> pack(Layout l, const cv::Mat& luma, int pitch, std::mt19937& g)
{
    // Random chroma and padding make a kernel that reads a wrong byte as luma give a visibly
    // different result.
    std::vector<uint8_t> buf(size_t(pitch) * luma.rows);
    for (auto& b : buf)
        b = uint8_t(g());
    for (int r = 0; r < luma.rows; ++r)
        for (int c = 0; c < luma.cols; ++c)
            buf[size_t(r) * pitch + lumaByte(l, c)] = luma.at<uint8_t>(r, c);
    return buf;
}

cv::Mat randomLuma(int w, int h, std::mt19937& g)
{
    // A gradient with noise of a random amplitude, so that flat and edge
    // pixels both occur, and a few saturating spikes.
    cv::Mat m(h, w, CV_8U);
    const int amp = int(g() % 40);
    const int gx = int(g() % 9) - 4, gy = int(g() % 9) - 4, base = int(g() % 256);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Noise lies in -amp..amp; amp = 0 leaves a pure gradient.
            int v = base + gx * c + gy * r + (amp ? int(g() % (2 * amp + 1)) - amp : 0);
            if (g() % 50 == 0)
                v = (g() & 1) ? 255 : 0;
            m.at<uint8_t>(r, c) = uint8_t(std::min(255, std::max(0, v)));
        }
    return m;
}

} // namespace

TEST(FPSharpen, MatchesFilter2DOnRandomRegions)
{
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 g(4712);
    for (Layout l : {kYUYV, kYVYU, kPlanar}) {
        for (int trial = 0; trial < 120; ++trial) {
            int w = 9 + int(g() % 56), h = 9 + int(g() % 56);
            if (l != kPlanar)
                w &= ~1;
            // Only packed widths get here: 9 is rounded down to 8, too small to be sharpened, so
            // it becomes 10.
            if (w < 9)
                w = 10;
            const int unit = l == kPlanar ? 1 : 2;
            // The two pitches are drawn separately, with 0 to 7 spare bytes each, so swapping them
            // or assuming tight rows would show.
            const int sp = w * unit + int(g() % 8), dp = w * unit + int(g() % 8);
            const cv::Mat luma = randomLuma(w, h, g);
            const std::vector<uint8_t> src = pack(l, luma, sp, g);
            std::vector<uint8_t> dst(size_t(dp) * h);
            for (auto& b : dst)
                b = uint8_t(g());
            const std::vector<uint8_t> before = dst;
            ASSERT_EQ(run(l, src.data(), w, h, sp, dst.data(), dp, 0.5f), 0);
            const cv::Mat want = expected(luma);
            for (int r = 0; r < h; ++r) {
                // Covers the whole pitch, so the check below includes the padding as well as the
                // chroma bytes.
                std::vector<bool> isLuma(size_t(dp), false);
                for (int c = 0; c < w; ++c) {
                    isLuma[size_t(lumaByte(l, c))] = true;
                    ASSERT_EQ(dst[size_t(r) * dp + lumaByte(l, c)], want.at<uint8_t>(r, c))
                        << "layout " << l << " " << w << "x" << h << " at " << r << "," << c;
                }
                for (int b = 0; b < dp; ++b) {
                    if (!isLuma[size_t(b)]) {
                        ASSERT_EQ(dst[size_t(r) * dp + b], before[size_t(r) * dp + b]) << "a non-luma byte changed";
                    }
                }
            }
        }
    }
}

TEST(FPSharpen, OrOfDifferencesGatesAndResultsClamp)
{
    // Vertical difference 4, horizontal 2: OR is 6, the pixel is sharpened.
    cv::Mat luma(11, 11, CV_8U, cv::Scalar(100));
    luma.at<uint8_t>(4, 5) = 98;
    luma.at<uint8_t>(6, 5) = 102;
    luma.at<uint8_t>(5, 4) = 100;
    luma.at<uint8_t>(5, 6) = 102;
    // The gate does not look at the centre pixel. Here h = 2240 - 804 - 600 = 836, and (836 * 146)
    // >> 12 = 29, so 189 is expected.
    luma.at<uint8_t>(5, 5) = 160;
    cv::Mat out(11, 11, CV_8U, cv::Scalar(0));
    ASSERT_EQ(FPSharpenEdge_YUVPlanar(luma.data, 11, 11, int(luma.step), out.data, int(out.step), 0.5f), 0);
    EXPECT_GT(out.at<uint8_t>(5, 5), 160);
    EXPECT_EQ(out.at<uint8_t>(5, 5), expected(luma).at<uint8_t>(5, 5));

    // Differences 4 and 1 OR to 5: flat, copied.
    luma.at<uint8_t>(5, 6) = 101;
    // out still holds the sharpened value from the first call, so finding 160 proves that the
    // gated pixel is written and not skipped.
    ASSERT_EQ(FPSharpenEdge_YUVPlanar(luma.data, 11, 11, int(luma.step), out.data, int(out.step), 0.5f), 0);
    EXPECT_EQ(out.at<uint8_t>(5, 5), 160);

    // A bright spike saturates at 255, a dark pit at 0.
    cv::Mat spike(12, 12, CV_8U, cv::Scalar(128));
    spike.at<uint8_t>(5, 5) = 250;
    // A lone spike has equal neighbours on both sides and would be gated; the uneven neighbour
    // opens the gate. h = 1564 adds 55, and 250 + 55 clamps to 255.
    spike.at<uint8_t>(5, 6) = 200;
    spike.at<uint8_t>(7, 7) = 3;
    // Opens the gate for the pit in the same way: h = -1614 gives -58, and 3 - 58 clamps to 0.
    // Pixel (7, 7) is the last one inside the border of a 12 x 12 region.
    spike.at<uint8_t>(7, 8) = 60;
    cv::Mat o2(12, 12, CV_8U, cv::Scalar(0));
    ASSERT_EQ(FPSharpenEdge_YUVPlanar(spike.data, 12, 12, int(spike.step), o2.data, int(o2.step), 0.5f), 0);
    EXPECT_EQ(o2.at<uint8_t>(5, 5), 255);
    EXPECT_EQ(o2.at<uint8_t>(7, 7), 0);
}

TEST(FPSharpen, FlatAndSmallRegionsAndBordersAreCopied)
{
    std::mt19937 g(4713);
    // A flat region is copied exactly.
    cv::Mat flat(20, 30, CV_8U, cv::Scalar(77));
    cv::Mat out(20, 30, CV_8U, cv::Scalar(1));
    ASSERT_EQ(FPSharpenEdge_YUVPlanar(flat.data, 30, 20, 30, out.data, 30, 0.5f), 0);
    EXPECT_EQ(cv::countNonZero(out != flat), 0);

    // Regions under 9 x 9 are copied unchanged, in every layout.
    for (Layout l : {kYUYV, kYVYU, kPlanar}) {
        // One side below 9 is enough to turn sharpening off. The widths are even because the
        // packed layouts refuse odd ones.
        for (auto [w, h] : {std::pair<int, int>{8, 20}, {20, 8}, {2, 2}, {4, 30}}) {
            const cv::Mat luma = randomLuma(w, h, g);
            const int unit = l == kPlanar ? 1 : 2;
            const std::vector<uint8_t> src = pack(l, luma, w * unit, g);
            std::vector<uint8_t> dst(size_t(w * unit) * h, 0);
            ASSERT_EQ(run(l, src.data(), w, h, w * unit, dst.data(), w * unit, 0.5f), 0);
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    ASSERT_EQ(dst[size_t(r) * w * unit + lumaByte(l, c)], luma.at<uint8_t>(r, c));
        }
    }

    // The 4-pixel border of a noisy region is a plain copy.
    cv::Mat noisy(40, 40, CV_8U);
    cv::randu(noisy, 0, 256);
    cv::Mat o(40, 40, CV_8U, cv::Scalar(0));
    ASSERT_EQ(FPSharpenEdge_YUVPlanar(noisy.data, 40, 40, 40, o.data, 40, 0.5f), 0);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) {
            // The last sharpened index is 40 - 5 = 35.
            if (r < 4 || r > 35 || c < 4 || c > 35) {
                ASSERT_EQ(o.at<uint8_t>(r, c), noisy.at<uint8_t>(r, c));
            }
        }
}

TEST(FPSharpen, BadArgumentsWriteNothing)
{
    std::vector<uint8_t> src(64 * 32, 9), dst(64 * 32, 1);
    // The source is all 9 and the destination all 1, so even a plain copy made before the
    // arguments are checked would show in the final comparison.
    const std::vector<uint8_t> before = dst;
    EXPECT_EQ(FPSharpenEdge_YUYV(src.data(), 15, 16, 64, dst.data(), 64, 0.5f), 2);   // odd packed width
    EXPECT_EQ(FPSharpenEdge_YVYU(src.data(), 15, 16, 64, dst.data(), 64, 0.5f), 2);
    EXPECT_EQ(FPSharpenEdge_YUVPlanar(nullptr, 16, 16, 64, dst.data(), 64, 0.5f), 2);
    EXPECT_EQ(FPSharpenEdge_YUVPlanar(src.data(), -1, 16, 64, dst.data(), 64, 0.5f), 2);
    EXPECT_EQ(FPSharpenEdge_YUVPlanar(src.data(), 16, 16, 64, nullptr, 64, 0.5f), 2);
    EXPECT_EQ(dst, before);
}
