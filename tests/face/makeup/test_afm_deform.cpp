// Three-point deformation: inverses and products against OpenCV, the mask
// warp against cv::warpAffine, forward splatting against a brute-force
// splat in double, rounding and collinear sets by hand.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "face/makeup/AFMDeform.h"

// Sizes 2 to 16 are checked both into a separate buffer and in place, so the inverse must not
// depend on source values it has already overwritten.
TEST(MakeupDeform, InverseAndProductAgainstOpenCv)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int n = 2; n <= 16; ++n)
        for (int trial = 0; trial < 5; ++trial) {
            cv::Mat a(n, n, CV_32F);
            // Adding 3 to the diagonal puts those entries between 1 and 5, which steers the random
            // matrices away from singular ones, where a comparison in single precision would mean
            // little.
            for (int i = 0; i < n * n; ++i)
                a.at<float>(i / n, i % n) = u(rng) + (i / n == i % n ? 3.0f : 0.0f);
            cv::Mat ref;
            cv::invert(a, ref, cv::DECOMP_LU);
            std::vector<float> d(n * n);
            // A newly allocated cv::Mat is continuous, so its data can be read as a plain
            // row-major array of n * n floats.
            afmMatrixInverse(reinterpret_cast<float*>(a.data), d.data(), n);
            for (int i = 0; i < n * n; ++i)
                ASSERT_NEAR(d[i], ref.at<float>(i / n, i % n), 1e-4 * (1 + std::fabs(ref.at<float>(i / n, i % n)))) << n << " " << i;
            // In place.
            std::vector<float> s(reinterpret_cast<float*>(a.data), reinterpret_cast<float*>(a.data) + n * n);
            afmMatrixInverse(s.data(), s.data(), n);
            for (int i = 0; i < n * n; ++i)
                ASSERT_NEAR(s[i], ref.at<float>(i / n, i % n), 1e-4 * (1 + std::fabs(ref.at<float>(i / n, i % n))));
            cv::Mat b(n, 3, CV_32F), c;
            for (int i = 0; i < 3 * n; ++i)
                b.at<float>(i / 3, i % 3) = u(rng);
            c = a * b;
            std::vector<float> C(3 * n);
            // Each matrix is passed with its row and column counts, here n x n times n x 3, and
            // the result is row-major with three columns.
            afmMatrixMulti(reinterpret_cast<float*>(a.data), n, n, reinterpret_cast<float*>(b.data), n, 3, C.data());
            for (int i = 0; i < 3 * n; ++i)
                ASSERT_NEAR(C[i], c.at<float>(i / 3, i % 3), 1e-4);
        }
    // 2 x 2 determinants 5e-7 (left alone) and 2e-6 (inverted).
    const float small[4] = {1e-3f, 0, 0, 5e-4f};
    // The sevens reveal any write. Together the two cases place the determinant cutoff between
    // 5e-7 and 2e-6, and the second inverse is diagonal with 1 / 0.002 = 500 and 1 / 0.001 = 1000.
    float d[4] = {7, 7, 7, 7};
    afmMatrixInverse(small, d, 2);
    EXPECT_EQ(d[0], 7);
    const float big[4] = {2e-3f, 0, 0, 1e-3f};
    afmMatrixInverse(big, d, 2);
    EXPECT_NEAR(d[0], 500, 1e-2);
    EXPECT_NEAR(d[3], 1000, 1e-2);
    // 3 x 3 singular: untouched.
    const float sing[9] = {1, 2, 3, 2, 4, 6, 1, 1, 1};
    float e[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    afmMatrixInverse(sing, e, 3);
    for (float v : e)
        EXPECT_EQ(v, 5);
}

TEST(MakeupDeform, PointsRectsAndCollinearSets)
{
    // The map from t to f scales by 0.1, so -7 becomes -0.7 and must give 0. With t4 the scale is
    // 0.25 and 10 becomes 2.5, which must give 3. Both fit adding 0.5 and truncating toward zero;
    // rounding to nearest would turn -0.7 into -1.
    const __tag_point t[3] = {{0, 0}, {10, 0}, {0, 10}}, f[3] = {{0, 0}, {1, 0}, {0, 1}};
    __tag_point p{-7, 0};
    EXPECT_EQ(afmDeformPtByThreePts(&p, t, f).x, 0);
    const __tag_point t4[3] = {{0, 0}, {4, 0}, {0, 4}};
    p = {10, 0};
    EXPECT_EQ(afmDeformPtByThreePts(&p, t4, f).x, 3);
    // Footprint of a rotated square: corners not reduced.
    const __tag_point a[3] = {{0, 0}, {10, 0}, {0, 10}}, b[3] = {{20, 20}, {20, 30}, {10, 20}};
    const AFMRect r{0, 0, 10, 10};
    const AFMRect o = afmDeformRectByThreePts(&r, a, b);
    EXPECT_EQ(o.left, 10); EXPECT_EQ(o.top, 20); EXPECT_EQ(o.right, 20); EXPECT_EQ(o.bottom, 30);
    // The coefficients are laid out as x' = c0 * x + c1 * y + c2 and y' = c3 * x + c4 * y + c5.
    float coef[6] = {};
    ASSERT_EQ(afmGetAffineByThreePts(a, b, coef), 0);
    EXPECT_NEAR(coef[0], 0, 1e-5); EXPECT_NEAR(coef[1], -1, 1e-5); EXPECT_NEAR(coef[2], 20, 1e-4);
    EXPECT_NEAR(coef[3], 1, 1e-5); EXPECT_NEAR(coef[4], 0, 1e-5); EXPECT_NEAR(coef[5], 20, 1e-4);
    // Collinear.
    const __tag_point line[3] = {{0, 0}, {5, 5}, {10, 10}};
    float k[6] = {};
    // Three points on one line do not determine an affine map, so there is nothing to solve.
    EXPECT_EQ(afmGetAffineByThreePts(line, b, k), -2);
    AFMAreaMask tpl{};
    ASSERT_EQ(afmAreaMaskCreate(nullptr, &tpl, &r), 0);
    afmAreaMaskSet(&tpl, 100);
    AFMAreaMask out{};
    // A degenerate triple is refused on either side, template or face. The output keeps its null
    // data, so no release is needed for it.
    EXPECT_EQ(afmCreateMaskByThreePts(nullptr, &tpl, line, b, &out, 0, 0), -2);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(afmCreateMaskByThreePts(nullptr, &tpl, a, line, &out, 0, 0), -2);
    AFMAreaMask dst{};
    const AFMRect dr{0, 0, 8, 8};
    ASSERT_EQ(afmAreaMaskCreate(nullptr, &dst, &dr), 0);
    // The value 3 shows that a refused warp leaves the destination as it was.
    afmAreaMaskSet(&dst, 3);
    EXPECT_EQ(afmDeformMaskByThreePts(nullptr, &tpl, a, line, &dst, nullptr, 0), -2);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(dst.data[(i / 8) * dst.pitch + i % 8], 3);
    afmAreaMaskRelease(nullptr, &tpl);
    afmAreaMaskRelease(nullptr, &dst);
}

TEST(MakeupDeform, MaskWarpMatchesWarpAffine)
{
    std::mt19937 rng(32);
    cv::Mat t(86, 200, CV_8U);
    rng.seed(32);
    for (int y = 0; y < t.rows; ++y)
        for (int x = 0; x < t.cols; ++x)
            t.at<uint8_t>(y, x) = uint8_t(rng());
    // Blurring keeps neighbouring pixels close in value, so a small difference in sampling
    // position causes only a small difference in grey level. On raw noise the bounds below would
    // not hold.
    cv::GaussianBlur(t, t, cv::Size(5, 5), 2.0);
    AFMAreaMask tpl{};
    const AFMRect tr{0, 0, 200, 86};
    ASSERT_EQ(afmAreaMaskCreate(nullptr, &tpl, &tr), 0);
    // Rows are copied one at a time because the mask has its own pitch.
    for (int y = 0; y < 86; ++y)
        for (int x = 0; x < 200; ++x)
            tpl.data[y * tpl.pitch + x] = t.at<uint8_t>(y, x);
    const __tag_point tp[3] = {{20, 40}, {180, 40}, {100, 80}};
    const __tag_point faces[][3] = {{{40, 60}, {140, 70}, {95, 95}}, {{300, 200}, {420, 150}, {380, 230}},
                                    {{10, 10}, {70, 10}, {40, 30}}};
    for (const auto& fp : faces) {
        AFMAreaMask out{};
        ASSERT_EQ(afmCreateMaskByThreePts(nullptr, &tpl, tp, fp, &out, 0, 0), 0);
        // out.rect places the result in face coordinates. Subtracting its corner from the face
        // points below gives coordinates in output pixels, which the reference warp needs.
        const int L = out.rect.left, T = out.rect.top, W = out.rect.right - L, H = out.rect.bottom - T;
        cv::Point2f s[3], d[3];
        for (int i = 0; i < 3; ++i) {
            s[i] = cv::Point2f(float(fp[i].x - L), float(fp[i].y - T));
            d[i] = cv::Point2f(float(tp[i].x), float(tp[i].y));
        }
        const cv::Mat M = cv::getAffineTransform(s, d); // output pixel -> template
        // The exact bilinear value (a float template) and OpenCV's 8-bit one.
        cv::Mat tf, ref, ref8;
        t.convertTo(tf, CV_32F);
        // M already leads from output to template, and WARP_INVERSE_MAP makes OpenCV use it as
        // given instead of inverting it first.
        cv::warpAffine(tf, ref, M, cv::Size(W, H), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, 0);
        cv::warpAffine(t, ref8, M, cv::Size(W, H), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, 0);
        int within1 = 0;
        int compared = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double sx = M.at<double>(0, 0) * x + M.at<double>(0, 1) * y + M.at<double>(0, 2);
                const double sy = M.at<double>(1, 0) * x + M.at<double>(1, 1) * y + M.at<double>(1, 2);
                // Samples near or beyond the template's edge are left out, because there the
                // constant border blends into the reference.
                if (sx < 1 || sy < 1 || sx > 198 || sy > 84)
                    continue;
                ++compared;
                // Three floored 16-bit steps: just under 2 below the exact value, and
                // OpenCV samples at 1/32 pixel: half a step either way more.
                const double diff = double(out.data[y * out.pitch + x]) - ref.at<float>(y, x);
                // The bounds are lopsided because flooring can only lower a value.
                ASSERT_GT(diff, -2.5) << x << "," << y;
                ASSERT_LT(diff, 1.0) << x << "," << y;
                within1 += std::abs(int(out.data[y * out.pitch + x]) - int(ref8.at<uint8_t>(y, x))) <= 1;
            }
        // Without a minimum count, a warp that landed wholly outside the compared area would pass
        // unnoticed.
        EXPECT_GT(compared, 100);
        // The floors put a share of pixels 2 below OpenCV's rounded 8-bit warp.
        EXPECT_GT(within1, compared * 3 / 4);
        afmAreaMaskRelease(nullptr, &out);
    }
    afmAreaMaskRelease(nullptr, &tpl);
}

// Every template pixel is pushed forward into the destination and shared among four neighbours.
// The reference gathers weights and weighted values separately and divides at the end, so the
// result does not depend on how many template pixels reach a given spot.
TEST(MakeupDeform, SplatMatchesBruteForce)
{
    std::mt19937 rng(33);
    const AFMRect tr{0, 0, 120, 90};
    AFMAreaMask tpl{};
    ASSERT_EQ(afmAreaMaskCreate(nullptr, &tpl, &tr), 0);
    for (int i = 0; i < 90 * tpl.pitch; ++i)
        tpl.data[i] = uint8_t(rng());
    const __tag_point tp[3] = {{10, 10}, {110, 15}, {60, 85}}, fp[3] = {{5, 4}, {40, 6}, {22, 30}};
    // The rectangle is 44 wide and 35 high, the dw and dh used below. Its corner (2, 1) is
    // subtracted from the mapped positions.
    const AFMRect dr{2, 1, 46, 36};
    AFMAreaMask dst{};
    ASSERT_EQ(afmAreaMaskCreate(nullptr, &dst, &dr), 0);
    afmAreaMaskSet(&dst, 7);
    ASSERT_EQ(afmDeformMaskByThreePts(nullptr, &tpl, tp, fp, &dst, nullptr, 4), 0);
    // The splat in double from the map of cv::getAffineTransform.
    cv::Point2f s[3], d[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = cv::Point2f(float(tp[i].x), float(tp[i].y));
        d[i] = cv::Point2f(float(fp[i].x), float(fp[i].y));
    }
    const cv::Mat M = cv::getAffineTransform(s, d);
    const int dw = 44, dh = 35;
    std::vector<double> W(dw * dh, 0), V(dw * dh, 0);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const double X = M.at<double>(0, 0) * x + M.at<double>(0, 1) * y + M.at<double>(0, 2) - 2;
            const double Y = M.at<double>(1, 0) * x + M.at<double>(1, 1) * y + M.at<double>(1, 2) - 1;
            // Positions are fixed point with 8 fraction bits. An X of 3.25 becomes 832, which
            // splits into column 3 and a fraction of 64.
            const long N = long(Y * 256), P = long(X * 256);
            // The whole 2 x 2 cell has to fit, otherwise c + 1 or c + dw would run into the next
            // row or past the end of the buffers.
            if (N < 0 || P < 0 || (N >> 8) + 1 >= dh || (P >> 8) + 1 >= dw)
                continue;
            const double fx = P & 255, fy = N & 255, q = tpl.data[y * tpl.pitch + x];
            const int c = int(N >> 8) * dw + int(P >> 8);
            // The four weights add up to 65536. With fx = 64 and fy = 0 the left pixel gets 49152
            // and the right one 16384.
            const double w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
            const int at[4] = {c, c + 1, c + dw, c + dw + 1};
            for (int i = 0; i < 4; ++i) {
                W[at[i]] += w[i];
                V[at[i]] += w[i] * q;
            }
        }
    int reached = 0;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const uint8_t got = dst.data[y * dst.pitch + x];
            // Weights are whole numbers, so a sum below 1 means that nothing arrived.
            if (W[y * dw + x] < 1) {
                // Unreached pixels keep their value.
                EXPECT_EQ(got, 7) << x << "," << y;
                continue;
            }
            ++reached;
            ASSERT_NEAR(got, V[y * dw + x] / W[y * dw + x], 3.0) << x << "," << y;
        }
    EXPECT_GT(reached, 500);
    // Under this map X peaks near 41.2 and Y near 30.5, so the splat ends at column 42 and row 31.
    EXPECT_EQ(dst.data[34 * dst.pitch + 43], 7); // last row and column keep the fill
    afmAreaMaskRelease(nullptr, &tpl);
    afmAreaMaskRelease(nullptr, &dst);
}

// The shifted footprint runs from -3 to 7 on both axes. Raising its corner to zero leaves a 7 x 7
// mask, and output column 0 then has to show template column 3, not column 0.
TEST(MakeupDeform, CreateRaisesNegativeCornersAndKeepsLastColumnFill)
{
    const AFMRect tr{0, 0, 10, 10};
    AFMAreaMask tpl{};
    ASSERT_EQ(afmAreaMaskCreate(nullptr, &tpl, &tr), 0);
    afmAreaMaskSet(&tpl, 200);
    // Identity shifted left and up by 3.
    const __tag_point tp[3] = {{0, 0}, {9, 0}, {0, 9}}, fp[3] = {{-3, -3}, {6, -3}, {-3, 6}};
    AFMAreaMask out{};
    // The last two arguments are the mode and then the fill value.
    ASSERT_EQ(afmCreateMaskByThreePts(nullptr, &tpl, tp, fp, &out, 0, 17), 0);
    EXPECT_EQ(out.rect.left, 0);
    EXPECT_EQ(out.rect.top, 0);
    EXPECT_EQ(out.rect.right, 7);
    EXPECT_EQ(out.rect.bottom, 7);
    // Face column 6 is template column 9, the last: it keeps the fill.
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(out.data[y * out.pitch + 0], 200);
        EXPECT_EQ(out.data[y * out.pitch + 6], 17) << y;
    }
    afmAreaMaskRelease(nullptr, &out);
    afmAreaMaskRelease(nullptr, &tpl);
}

TEST(MakeupDeform, ImageWarpsGreyAndColour)
{
    AFMImg t{}, o{};
    ASSERT_EQ(afmImgCreate(nullptr, &t, 0x00700013u, 12, 12), 0);
    // The position is encoded in the colour, so a shift by even one pixel would change the value.
    // The largest component is 11 * 20 = 220, which still fits in a byte.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            afmImgSetPixel(&t, x, y, uint32_t(x * 20) << 16 | uint32_t(y * 20) << 8 | 99);
    const __tag_point tp[3] = {{0, 0}, {11, 0}, {0, 11}}, fp[3] = {{5, 5}, {16, 5}, {5, 16}};
    const AFMRect tr{0, 0, 12, 12};
    AFMRect orc{};
    // Here the fill comes before the mode, the reverse of afmCreateMaskByThreePts.
    ASSERT_EQ(afmCreateImgByThreePts(nullptr, &t, &tr, tp, fp, &o, &orc, 255, 0), 0);
    EXPECT_EQ(orc.left, 5);
    EXPECT_EQ(o.width, 12);
    // A pure shift by whole pixels needs no interpolation, so the pixels must match exactly. The
    // last row and column are skipped because they hold the fill.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            ASSERT_EQ(afmImgGetPixel(&o, x, y), afmImgGetPixel(&t, x, y)) << x << "," << y;
    EXPECT_EQ(afmImgGetPixel(&o, 11, 3), 0xFFFFFFu);
    AFMImg g{};
    ASSERT_EQ(afmImgCreate(nullptr, &g, 0x10100011u, 12, 12), 0);
    // A source and destination created with different formats are refused with -101.
    EXPECT_EQ(afmDeformImgByThreePts(nullptr, &t, 0, 0, tp, fp, &g, 5, 5, nullptr, 0), -101);
    const __tag_point line[3] = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_EQ(afmDeformImgByThreePts(nullptr, &t, 0, 0, tp, line, &o, 5, 5, nullptr, 0), -2);
    afmImgRelease(nullptr, &t);
    afmImgRelease(nullptr, &o);
    afmImgRelease(nullptr, &g);
}

TEST(MakeupDeform, ReduceModeWarpsTheBoxAverage)
{
    // A 2-pixel checker averages to 127 at factor 2 (mode 3); the direct
    // warp samples the checker itself.
    const AFMRect tr{0, 0, 80, 60};
    AFMAreaMask tpl{};
    ASSERT_EQ(afmAreaMaskCreate(nullptr, &tpl, &tr), 0);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            tpl.data[y * tpl.pitch + x] = ((x + y) % 2) ? 255 : 0;
    // The triples shrink the template by exactly 2. Each 2 x 2 box holds two pixels of 255 and two
    // of 0, and 510 / 4 = 127.5 is cut to 127.
    const __tag_point tp[3] = {{0, 0}, {78, 0}, {0, 58}}, fp[3] = {{0, 0}, {39, 0}, {0, 29}};
    AFMAreaMask out{};
    ASSERT_EQ(afmCreateMaskByThreePts(nullptr, &tpl, tp, fp, &out, 3, 255), 0);
    EXPECT_EQ(out.rect.right, 40);
    // The loop keeps clear of the output's edges, where the fill can show.
    for (int y = 2; y < 25; ++y)
        for (int x = 2; x < 35; ++x)
            ASSERT_EQ(out.data[y * out.pitch + x], 127) << x << "," << y;
    afmAreaMaskRelease(nullptr, &out);
    afmAreaMaskRelease(nullptr, &tpl);
}

TEST(MakeupDeform, BgrReduceModeWarpsTheBoxAverage)
{
    // A colour checker twice the footprint's size: mode 3 warps the box
    // average (127 in every byte), mode 0 the checker itself.
    AFMImg t{};
    ASSERT_EQ(afmImgCreate(nullptr, &t, 0x00700013u, 80, 60), 0);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            afmImgSetPixel(&t, x, y, ((x + y) % 2) ? 0xFFFFFFu : 0u);
    const __tag_point tp[3] = {{0, 0}, {78, 0}, {0, 58}}, fp[3] = {{0, 0}, {39, 0}, {0, 29}};
    const AFMRect tr{0, 0, 80, 60};
    AFMImg o{}, d{};
    AFMRect orc{};
    ASSERT_EQ(afmCreateImgByThreePts(nullptr, &t, &tr, tp, fp, &o, &orc, 9, 3), 0);
    ASSERT_EQ(o.width, 40);
    for (int y = 2; y < 25; ++y)
        for (int x = 2; x < 35; ++x)
            ASSERT_EQ(afmImgGetPixel(&o, x, y), 0x7F7F7Fu) << x << "," << y;
    // With mode 0, output (x, y) samples template (2x, 2y), which falls on a single checker
    // colour. More than 600 of the 759 pixels must be pure black or white, which leaves room for
    // small rounding errors in the map.
    ASSERT_EQ(afmCreateImgByThreePts(nullptr, &t, &tr, tp, fp, &d, &orc, 9, 0), 0);
    int extremes = 0;
    for (int y = 2; y < 25; ++y)
        for (int x = 2; x < 35; ++x)
            extremes += afmImgGetPixel(&d, x, y) == 0 || afmImgGetPixel(&d, x, y) == 0xFFFFFFu;
    EXPECT_GT(extremes, 600);
    afmImgRelease(nullptr, &t);
    afmImgRelease(nullptr, &o);
    afmImgRelease(nullptr, &d);
}

TEST(MakeupDeform, GenericImageWarpMatchesTheColourKernel)
{
    // The same bytes as RGB (the per-pixel path in single precision,
    // rounded) and as BGR (the 16.16 kernel, floored at each of its three
    // interpolation steps) warp alike within two steps; a combine
    // operation is applied on the per-pixel path.
    std::mt19937 rng(23);
    AFMImg rgb{}, bgr{};
    ASSERT_EQ(afmImgCreate(nullptr, &rgb, 0x00600013u, 30, 24), 0);
    ASSERT_EQ(afmImgCreate(nullptr, &bgr, 0x00700013u, 30, 24), 0);
    // Each row is 30 pixels of 3 bytes. The blur runs over the bytes without regard to channels,
    // which is enough to keep neighbours close and the two kernels within their tolerance.
    cv::Mat m(24, 90, CV_8U);
    cv::randu(m, 0, 256);
    cv::GaussianBlur(m, m, cv::Size(5, 5), 1.5);
    for (int y = 0; y < 24; ++y) {
        std::copy(m.ptr(y), m.ptr(y) + 90, rgb.plane[0] + y * rgb.pitch[0]);
        std::copy(m.ptr(y), m.ptr(y) + 90, bgr.plane[0] + y * bgr.pitch[0]);
    }
    const __tag_point tp[3] = {{2, 3}, {27, 5}, {4, 21}}, fp[3] = {{12, 10}, {44, 16}, {10, 38}};
    AFMImg a{}, b{};
    ASSERT_EQ(afmImgCreate(nullptr, &a, 0x00600013u, 40, 36), 0);
    ASSERT_EQ(afmImgCreate(nullptr, &b, 0x00700013u, 40, 36), 0);
    // Both targets start at zero, so pixels outside the warped area agree, and a nonzero pixel can
    // be counted as written.
    afmImgSet(&a, 0);
    afmImgSet(&b, 0);
    // The pair 8, 6 is the destination's top-left corner in face coordinates.
    ASSERT_EQ(afmDeformImgByThreePts(nullptr, &rgb, 0, 0, tp, fp, &a, 8, 6, nullptr, 0), 0);
    ASSERT_EQ(afmDeformImgByThreePts(nullptr, &bgr, 0, 0, tp, fp, &b, 8, 6, nullptr, 0), 0);
    int written = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 40; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(a.plane[0][y * a.pitch[0] + 3 * x + c], b.plane[0][y * b.pitch[0] + 3 * x + c], 2)
                    << x << "," << y;
            written += afmImgGetPixel(&a, x, y) != 0;
        }
    EXPECT_GT(written, 500);
    // With afmfunMax the larger packed value stays.
    AFMImg c{};
    ASSERT_EQ(afmImgCreate(nullptr, &c, 0x00600013u, 40, 36), 0);
    afmImgSet(&c, 0x80);
    ASSERT_EQ(afmDeformImgByThreePts(nullptr, &rgb, 0, 0, tp, fp, &c, 8, 6, afmfunMax, 0), 0);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint32_t v = afmImgGetPixel(&a, x, y);
            // Zero in the plain warp marks pixels that were not written, so only the others have a
            // known expected value.
            if (v != 0) {
                ASSERT_EQ(afmImgGetPixel(&c, x, y), std::max(v, 0x808080u)) << x << "," << y;
            }
        }
    for (AFMImg* i : {&rgb, &bgr, &a, &b, &c})
        afmImgRelease(nullptr, i);
}
