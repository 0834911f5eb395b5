// Curves through key points against an exact double solve of the same
// spline system, and grey morphology against OpenCV and brute force.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "face/makeup/AFMCurve.h"
#include "face/makeup/AFMMem.h"
#include "face/makeup/AFMMorph.h"

namespace {

// The C2 spline through the keys with span parameters proportional to span
// length and natural ends, solved exactly in double (Thomas), sampled at
// the same parameters.
std::vector<std::pair<double, double>> exactSpline(const std::vector<__tag_point>& k)
{
    // At least two keys are required, since g[n - 2] is written below without a check. Each
    // tangent is held in units of the 0-to-1 parameter of the span starting at its key, so x and y
    // share one matrix and differ only in their right-hand sides.
    const size_t n = k.size();
    std::vector<double> dx(n), dy(n), L(n), g(n);
    for (size_t i = 0; i + 1 < n; ++i) {
        dx[i] = k[i + 1].x - k[i].x;
        dy[i] = k[i + 1].y - k[i].y;
        L[i] = std::hypot(dx[i], dy[i]);
    }
    // g[i] converts a tangent from the units of span i + 1 to those of span i. Spans of length 10
    // and 20 give 0.5, so a tangent of 8 on the longer span counts as 4 at the end of the shorter
    // one. The length test avoids dividing by zero when two keys coincide.
    for (size_t i = 0; i + 2 < n; ++i)
        g[i] = L[i + 1] < 1e-6 ? 0 : L[i] / L[i + 1];
    // No span starts at the last key, so its tangent stays in the units of the span ending there
    // and needs no conversion.
    g[n - 2] = 1;
    std::vector<double> lo(n), mid(n), up(n), bx(n), by(n);
    // A zero second derivative at the first key gives 2 * t[0] + g[0] * t[1] = 3 * d[0]. The last
    // row, filled after the loop, is the mirror image.
    mid[0] = 2; up[0] = g[0]; bx[0] = 3 * dx[0]; by[0] = 3 * dy[0];
    // An interior row equates the second derivatives of the two spans meeting at key i, both taken
    // per unit of length. With equal spans g is 1 and the coefficients become 1, 4, 1 against 3 *
    // (d[i - 1] + d[i]).
    for (size_t i = 1; i + 1 < n; ++i) {
        lo[i] = 1; mid[i] = 2 * g[i - 1] * (g[i - 1] + 1); up[i] = g[i - 1] * g[i - 1] * g[i];
        bx[i] = 3 * (g[i - 1] * g[i - 1] * dx[i] + dx[i - 1]);
        by[i] = 3 * (g[i - 1] * g[i - 1] * dy[i] + dy[i - 1]);
    }
    lo[n - 1] = 1; mid[n - 1] = 2; bx[n - 1] = 3 * dx[n - 2]; by[n - 1] = 3 * dy[n - 2];
    // Forward elimination followed by back substitution. up[n - 1] is still zero from
    // construction, so the last unknown is final after the forward pass.
    auto thomas = [&](std::vector<double> b) {
        std::vector<double> c(n), d(n);
        c[0] = up[0] / mid[0]; d[0] = b[0] / mid[0];
        for (size_t i = 1; i < n; ++i) {
            const double m = mid[i] - lo[i] * c[i - 1];
            c[i] = up[i] / m;
            d[i] = (b[i] - lo[i] * d[i - 1]) / m;
        }
        // The condition decrements before the body runs, so the first pass has i = n - 2 and the
        // unsigned index does not wrap inside the body.
        for (size_t i = n - 1; i-- > 0;)
            d[i] -= c[i] * d[i + 1];
        return d;
    };
    const auto tx = thomas(bx), ty = thomas(by);
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i + 1 < n; ++i) {
        out.push_back({double(k[i].x), double(k[i].y)});
        // The step count is a quarter of the larger coordinate difference, truncated but at least
        // 1. It has to match the curve's own rule, or the two point lists could not be compared
        // index by index.
        int64_t m = int64_t(std::max(std::fabs(dx[i]), std::fabs(dy[i])) * 0.25);
        if (m == 0) m = 1;
        for (int64_t j = 1; j <= m; ++j) {
            const double u = double(j) / m;
            // At u = 1 the weights are h01 = 1 and h10 = h11 = 0, so the last sample of a span is
            // its end key.
            const double h01 = u * u * (3 - 2 * u), h10 = u * (u - 1) * (u - 1), h11 = u * u * (u - 1);
            out.push_back({k[i].x + h01 * dx[i] + h10 * tx[i] + h11 * g[i] * tx[i + 1],
                           k[i].y + h01 * dy[i] + h10 * ty[i] + h11 * g[i] * ty[i + 1]});
        }
    }
    return out;
}

} // namespace

TEST(MakeupCurve, TwoPointSpansAndScale)
{
    AFMCurve c{nullptr, 0};
    const __tag_point a[] = {{0, 0}, {40, 8}};
    ASSERT_EQ(CreateBSpline(nullptr, a, 2, &c, 1), 0);
    // The larger difference is 40, giving 10 steps plus the start point.
    ASSERT_EQ(c.count, 11);
    EXPECT_EQ(c.points[0].x, 0);
    EXPECT_EQ(c.points[10].x, 40);
    EXPECT_EQ(c.points[10].y, 8);
    // n = 2 is a straight line.
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(c.points[i].y * 5.0, c.points[i].x, 5.0) << i;
    afmReleaseCurve(nullptr, &c);
    EXPECT_EQ(c.points, nullptr);
    EXPECT_EQ(c.count, 0);
    // A quarter of 3 truncates to 0 and is raised to one step, which leaves just the two keys.
    const __tag_point b[] = {{5, 5}, {8, 6}};
    ASSERT_EQ(CreateBSpline(nullptr, b, 2, &c, 1), 0);
    ASSERT_EQ(c.count, 2);
    EXPECT_EQ(c.points[1].x, 8);
    afmReleaseCurve(nullptr, &c);
    // The scale multiplies the output coordinates only. The count stays 11 because the steps come
    // from the unscaled span.
    ASSERT_EQ(CreateBSpline(nullptr, a, 2, &c, 32768), 0);
    ASSERT_EQ(c.count, 11);
    EXPECT_EQ(c.points[10].x, 40 * 32768);
    EXPECT_EQ(c.points[10].y, 8 * 32768);
    afmReleaseCurve(nullptr, &c);
    // A spline needs two keys, so shorter or null input is refused with -2.
    EXPECT_EQ(CreateBSpline(nullptr, a, 1, &c, 1), -2);
    EXPECT_EQ(CreateBSpline(nullptr, a, 0, &c, 1), -2);
    EXPECT_EQ(CreateBSpline(nullptr, nullptr, 2, &c, 1), -2);
}

TEST(MakeupCurve, RandomKeysFollowTheExactSpline)
{
    std::mt19937 rng(12);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 3 + trial % 5;
        std::vector<__tag_point> k(n);
        // Monotone-ish spans of comparable length keep ten sweeps close.
        int x = rng() % 50, y = 200 + rng() % 50;
        // Each span advances 20 to 39 in x and at most 15 in y, so x decides the step count, which
        // lies between 5 and 9.
        for (int i = 0; i < n; ++i) {
            k[i] = {x, y};
            x += 20 + int(rng() % 20);
            y += int(rng() % 31) - 15;
        }
        AFMCurve c{nullptr, 0};
        ASSERT_EQ(CreateBSpline(nullptr, k.data(), n, &c, 1), 0);
        const auto ref = exactSpline(k);
        ASSERT_EQ(size_t(c.count), ref.size());
        for (size_t i = 0; i < ref.size(); ++i) {
            // Rounding to the nearest integer, then the ten sweeps' 0.5.
            ASSERT_NEAR(c.points[i].x, ref[i].first, 0.5 + 0.5) << trial << " " << i;
            ASSERT_NEAR(c.points[i].y, ref[i].second, 0.5 + 0.5) << trial << " " << i;
        }
        // Interior key points come twice.
        int64_t at = 0;
        // at is the index where span s starts. A first span 20 wide takes 5 steps and fills
        // indices 0 to 5, so at moves to 6 and at - 1 is the end key.
        for (int s = 0; s + 1 < n; ++s) {
            EXPECT_EQ(c.points[at].x, k[s].x);
            int64_t m = std::max(std::abs(k[s + 1].x - k[s].x), std::abs(k[s + 1].y - k[s].y)) / 4;
            at += (m == 0 ? 1 : m) + 1;
            EXPECT_EQ(c.points[at - 1].x, k[s + 1].x);
            EXPECT_EQ(c.points[at - 1].y, k[s + 1].y);
        }
        afmReleaseCurve(nullptr, &c);
    }
}

TEST(MakeupCurve, AllCurvePointsAreSingleSteps)
{
    AFMCurve c{nullptr, 0};
    // The repeated last key makes a span of zero length, which still has to yield a valid curve.
    const __tag_point a[] = {{3, 4}, {20, -9}, {2, 30}, {2, 30}};
    ASSERT_EQ(CreateBSpline(nullptr, a, 4, &c, 1), 0);
    // Copied before the call, because filling in the steps changes the count and so the index of
    // the final point.
    const __tag_point last = c.points[c.count - 1];
    ASSERT_EQ(afmGetAllCurvePoints(nullptr, &c), 0);
    EXPECT_EQ(c.points[0].x, 3);
    EXPECT_EQ(c.points[c.count - 1].x, last.x);
    EXPECT_EQ(c.points[c.count - 1].y, last.y);
    for (int64_t i = 0; i + 1 < c.count; ++i) {
        EXPECT_LE(std::abs(c.points[i + 1].x - c.points[i].x), 1) << i;
        EXPECT_LE(std::abs(c.points[i + 1].y - c.points[i].y), 1) << i;
    }
    afmReleaseCurve(nullptr, &c);
    // The step rule by hand: (0, 0) -> (5, 2) -> (4, 9).
    __tag_point* p = static_cast<__tag_point*>(MMemAlloc(nullptr, 3 * sizeof(__tag_point)));
    p[0] = {0, 0}; p[1] = {5, 2}; p[2] = {4, 9};
    // The curve takes over the buffer, which is why it comes from MMemAlloc and is freed through
    // afmReleaseCurve.
    c = {p, 3};
    ASSERT_EQ(afmGetAllCurvePoints(nullptr, &c), 0);
    // The larger differences are 5 and 7, and the start point makes 13. The minor coordinate
    // truncates toward zero: y follows 2i/5 as 0, 0, 1, 1, 2, while x stays at 5 until the seventh
    // step completes its move to 4.
    ASSERT_EQ(c.count, 13);
    const int ex[13][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5},
                           {5, 6}, {5, 7}, {5, 8}, {4, 9}};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(c.points[i].x, ex[i][0]) << i;
        EXPECT_EQ(c.points[i].y, ex[i][1]) << i;
    }
    afmReleaseCurve(nullptr, &c);
}

TEST(MakeupMorph, DilateAndErodeEqualOpenCv)
{
    std::mt19937 rng(21);
    for (auto [w, h] : {std::pair{1, 1}, {9, 5}, {40, 31}, {1, 17}, {64, 3}}) {
        const int pitch = w + 3;
        std::vector<uint8_t> src(pitch * h);
        for (auto& v : src) {
            const uint32_t r = rng() % 10;
            // Extra zeros and 255s put the extremes of the value range into many windows.
            v = r == 0 ? 0 : r == 1 ? 255 : uint8_t(rng());
        }
        cv::Mat m(h, w, CV_8U, src.data(), pitch);
        // Radii 0-8, and radii past the plane's sides (windows clipped).
        for (int r : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 31, 100}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << " r " << r);
            const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
            cv::Mat dil, ero;
            // Replicated borders equal a clipped window here: the repeated edge pixel already lies
            // inside the rectangle, so it cannot alter the maximum or minimum.
            cv::dilate(m, dil, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
            cv::erode(m, ero, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
            // The filters work in place, so each gets its own copy and src stays intact for the
            // OpenCV header m that points into it.
            std::vector<uint8_t> a = src, b = src;
            ASSERT_EQ(afmDilate_Gray(nullptr, a.data(), pitch, w, h, r), 0);
            ASSERT_EQ(afmErose_Gray(nullptr, b.data(), pitch, w, h, r), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    ASSERT_EQ(a[y * pitch + x], dil.at<uint8_t>(y, x)) << x << "," << y;
                    ASSERT_EQ(b[y * pitch + x], ero.at<uint8_t>(y, x)) << x << "," << y;
                }
            for (int y = 0; y < h; ++y)
                for (int x = w; x < pitch; ++x)
                    ASSERT_EQ(a[y * pitch + x], src[y * pitch + x]); // padding untouched
        }
    }
    // Radius 1 spreads the corner pixel over a 2 x 2 block. Indices 2 and 10 are the first pixels
    // beyond it.
    std::vector<uint8_t> one(25, 0);
    one[0] = 255;
    ASSERT_EQ(afmDilate_Gray(nullptr, one.data(), 5, 5, 5, 1), 0);
    EXPECT_EQ(one[0] + one[1] + one[5] + one[6], 4 * 255);
    EXPECT_EQ(one[2] + one[10], 0);
    // A pitch below the width, a negative radius and a null plane each return -2.
    EXPECT_EQ(afmDilate_Gray(nullptr, one.data(), 4, 5, 5, 1), -2);
    EXPECT_EQ(afmErose_Gray(nullptr, one.data(), 5, 5, 5, -1), -2);
    EXPECT_EQ(afmErose_Gray(nullptr, nullptr, 5, 5, 5, 1), -2);
}

TEST(MakeupMorph, RadiusThreeRowMinimumTransposes)
{
    std::mt19937 rng(5);
    const int len = 23, rows = 6, pitch = 27;
    std::vector<uint8_t> src(pitch * rows), dst(len * rows, 0);
    for (auto& v : src)
        v = uint8_t(rng());
    // Output is stored by column: pixel x of row j lands at dst[x * rows + j]. The four random
    // padding bytes in each source row must not enter a minimum.
    Erose_Gray_H_3_EX(src.data(), dst.data(), pitch, len, rows);
    for (int j = 0; j < rows; ++j)
        for (int x = 0; x < len; ++x) {
            uint8_t m = 255;
            for (int i = std::max(0, x - 3); i <= std::min(len - 1, x + 3); ++i)
                m = std::min(m, src[j * pitch + i]);
            ASSERT_EQ(dst[x * rows + j], m) << x << "," << j;
        }
}

TEST(MakeupMorph, EdgeRampRowAndColumn)
{
    // Columns 2..9 of every row at 100: the column pass touches only the
    // top three rows, so row 10 shows the row ramp alone.
    std::vector<uint8_t> img(20 * 20, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 2; x <= 9; ++x)
            img[y * 20 + x] = 100;
    ASSERT_EQ(afmSmoothEdge_U8(nullptr, img.data(), 20, 20, 20, 20, 3), 0);
    const int expect[20] = {0, 0, 40, 60, 80, 100, 100, 80, 60, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(img[10 * 20 + x], expect[x]) << x;
    // The top row: the column pass's full drop, under the row ramp.
    EXPECT_EQ(img[5], 40);
    EXPECT_EQ(img[20 + 5], 60);
    // Column 2 of row 1 lies on both ramps, 40 from the row and 60 from the column. The lower
    // value is expected, not their product.
    EXPECT_EQ(img[20 + 2], 40);
    EXPECT_EQ(img[19 * 20 + 5], 100); // no ramp at the bottom
    // A run ending at width - 2 gets no right ramp.
    std::vector<uint8_t> r2(10 * 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 4; x <= 8; ++x)
            r2[y * 10 + x] = 100;
    ASSERT_EQ(afmSmoothEdge_U8(nullptr, r2.data(), 10, 10, 10, 20, 3), 0);
    // Row 5 is read, below the three rows that the column pass changes.
    const int e2[10] = {0, 0, 0, 0, 40, 60, 80, 100, 100, 0};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(r2[50 + x], e2[x]) << x;
    // Column: entering ramp full strength, leaving one step weaker.
    std::vector<uint8_t> col(20, 0);
    for (int y = 2; y <= 9; ++y)
        col[y] = 100;
    ASSERT_EQ(afmSmoothEdge_U8(nullptr, col.data(), 1, 1, 20, 20, 3), 0);
    const int e3[20] = {0, 0, 40, 60, 80, 100, 100, 100, 80, 60, 0};
    for (int y = 0; y < 11; ++y)
        EXPECT_EQ(col[y], e3[y]) << y;
    EXPECT_EQ(afmSmoothEdge_U8(nullptr, nullptr, 1, 1, 20, 20, 3), -2);
}
