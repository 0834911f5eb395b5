// Integral images, granule levels and the area downscale against OpenCV and
// explicit block sums.
#include "face/detect/AFDIntegral.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

cv::Mat randomImage(int w, int h, std::mt19937& rng)
{
    cv::Mat m(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<uint8_t>(y, x) = uint8_t(rng());
    return m;
}

FDImage header(cv::Mat& m, uint32_t depth)
{
    return FDImage{32, m.cols, m.rows, depth, 1, int32_t(m.step[0]), m.data};
}

} // namespace

TEST(AFDIntegral, SixteenBitIntegralIsOpenCVsModulo)
{
    std::mt19937 rng(108);
    for (auto [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {7, 3}, {640, 480}, {333, 641}}) {
        cv::Mat src = randomImage(w, h, rng);
        cv::Mat sum, sq;
        cv::integral(src, sum, sq, CV_32S, CV_64F);
        for (bool ownSquarePitch : {false, true}) {
            std::vector<uint16_t> s16(size_t(1024) * (h + 3), 0xEEEE);
            const int sqPitch = ownSquarePitch ? w + 1 : 1024;
            std::vector<int32_t> s2(size_t(sqPitch) * (h + 3), 0x5A5A5A5A);
            iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(src.data, int32_t(src.step[0]), s16.data(), 2048, s2.data(),
                                                          sqPitch * 4, face_Size(w, h));
            for (int y = 0; y <= h; ++y)
                for (int x = 0; x <= w; ++x) {
                    ASSERT_EQ(s16[size_t(y) * 1024 + x], uint16_t(sum.at<int32_t>(y, x))) << x << "," << y;
                    ASSERT_EQ(uint32_t(s2[size_t(y) * sqPitch + x]), uint32_t(uint64_t(sq.at<double>(y, x))))
                        << x << "," << y;
                }
        }
    }
    // The family: the same sums, or the sums of the halved pixel.
    {
        cv::Mat src = randomImage(77, 45, rng), half = src / 2, sum, sq, hsum, hsq;
        for (int y = 0; y < src.rows; ++y)
            for (int x = 0; x < src.cols; ++x)
                half.at<uint8_t>(y, x) = uint8_t(src.at<uint8_t>(y, x) >> 1);
        cv::integral(src, sum, sq, CV_32S, CV_64F);
        cv::integral(half, hsum, hsq, CV_32S, CV_64F);
        using Fn = void (*)(const uint8_t*, int32_t, uint16_t*, int32_t, int32_t*, int32_t, uint64_t);
        const std::pair<Fn, bool> family[] = {{iafIntegralImage_8u16u_32s_C1R_SPARSE_FT, false},
                                              {iafIntegralImage_8u16u_32s_C1R_FD, true},
                                              {iafIntegralImage_8u16u_32s_C1R_FT, true}};
        for (auto [fn, halved] : family) {
            std::vector<uint16_t> s16(size_t(1024) * 48);
            std::vector<int32_t> s2(size_t(1024) * 48);
            fn(src.data, int32_t(src.step[0]), s16.data(), 2048, s2.data(), 4096, face_Size(77, 45));
            const cv::Mat& rs = halved ? hsum : sum;
            const cv::Mat& rq = halved ? hsq : sq;
            for (int y = 0; y <= 45; ++y)
                for (int x = 0; x <= 77; ++x) {
                    ASSERT_EQ(s16[size_t(y) * 1024 + x], uint16_t(rs.at<int32_t>(y, x)));
                    ASSERT_EQ(uint32_t(s2[size_t(y) * 1024 + x]), uint32_t(uint64_t(rq.at<double>(y, x))));
                }
        }
    }
    // The two-by-two white square.
    uint8_t white[4] = {255, 255, 255, 255};
    uint16_t s16[3 * 5] = {};
    int32_t s2[3 * 5] = {};
    iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(white, 2, s16, 6, s2, 12, face_Size(2, 2));
    const uint16_t want16[9] = {0, 0, 0, 0, 255, 510, 0, 510, 1020};
    const int32_t want2[9] = {0, 0, 0, 0, 65025, 130050, 0, 130050, 260100};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(s16[i], want16[i]);
        EXPECT_EQ(s2[i], want2[i]);
    }
}

// The integral made in bands (each band's own rows, then the offsets of the
// bands above added) must be the whole integral's buffer byte for byte,
// row 0 and padding included, with and without the squared sums; the
// bright image makes the 16-bit sums wrap many times.
TEST(AFDIntegral, IntegralInBandsIsTheWholeIntegral)
{
    struct Case
    {
        int w, h;
        std::vector<int> cuts;   // band starts after 0
        bool squares;
    };
    const Case cases[] = {
        {600, 400, {29, 57, 86, 114, 143, 171, 200, 229, 257, 286, 314, 343, 371}, true},
        {600, 400, {200}, false},
        {33, 17, {1, 2, 3, 16}, true},   // bands of one row, and the last row alone
        {1, 5, {2}, true},
        {64, 9, {}, true},               // one band
    };
    std::mt19937 rng(62);
    for (const Case& c : cases) {
        cv::Mat src = randomImage(c.w, c.h, rng);
        for (int y = 0; y < c.h; y += 3)
            src.row(y).setTo(255);
        constexpr int pitch = 1024;
        std::vector<uint16_t> whole16(size_t(pitch) * (c.h + 2), 0xEEEE), banded16 = whole16;
        std::vector<int32_t> wholeSq(size_t(pitch) * (c.h + 2), 0x5A5A5A5A), bandedSq = wholeSq;
        int32_t* const wholeSquares = c.squares ? wholeSq.data() : nullptr;
        int32_t* const bandedSquares = c.squares ? bandedSq.data() : nullptr;
        iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(src.data, int32_t(src.step[0]), whole16.data(), 2 * pitch,
                                                      wholeSquares, 4 * pitch, face_Size(c.w, c.h));
        std::vector<int> starts{0};
        starts.insert(starts.end(), c.cuts.begin(), c.cuts.end());
        starts.push_back(c.h);
        // Every band's own rows (in reverse order: no band may need another's).
        for (size_t b = starts.size() - 1; b-- > 0;)
            FDIntegralRows(src.data, int32_t(src.step[0]), banded16.data(), 2 * pitch, bandedSquares, 4 * pitch, c.w,
                           starts[b], starts[b + 1]);
        // Each band's offset: the sum of the last own rows above it.
        std::vector<uint16_t> run16(size_t(c.w) + 1, 0);
        std::vector<uint32_t> runSq(size_t(c.w) + 1, 0);
        std::vector<std::vector<uint16_t>> off16;
        std::vector<std::vector<uint32_t>> offSq;
        for (size_t b = 0; b + 1 < starts.size(); ++b) {
            off16.push_back(run16);
            offSq.push_back(runSq);
            for (int x = 0; x <= c.w; ++x) {
                run16[size_t(x)] = uint16_t(run16[size_t(x)] + banded16[size_t(starts[b + 1]) * pitch + x]);
                runSq[size_t(x)] += uint32_t(bandedSq[size_t(starts[b + 1]) * pitch + x]);
            }
        }
        for (size_t b = 1; b + 1 < starts.size(); ++b)
            FDIntegralAddRow(banded16.data(), 2 * pitch, bandedSquares, 4 * pitch, c.w, starts[b], starts[b + 1],
                             off16[b].data(), offSq[b].data());
        ASSERT_EQ(banded16, whole16) << c.w << "x" << c.h;
        ASSERT_EQ(bandedSq, wholeSq) << c.w << "x" << c.h;
    }
}

TEST(AFDIntegral, ThirtyTwoBitIntegralWithViewsAndChecks)
{
    std::mt19937 rng(1080);
    cv::Mat src = randomImage(200, 150, rng);
    cv::Mat ref, refSq;
    cv::integral(src, ref, refSq, CV_32S, CV_64F);
    FDImage s = header(src, FD_DEPTH_8U);
    // Rows of 1024 elements, as the engine keeps them.
    std::vector<int32_t> sum(size_t(1024) * 153, -1);
    FDImage sumImg{32, 1024, 153, FD_DEPTH_32S, 1, 4096, reinterpret_cast<uint8_t*>(sum.data())};
    ASSERT_EQ(face_Integral(&s, &sumImg, nullptr), 0);
    for (int y = 0; y <= 150; ++y)
        for (int x = 0; x <= 200; ++x)
            ASSERT_EQ(sum[size_t(y) * 1024 + x], ref.at<int32_t>(y, x));
    // 64-bit and 32-bit squared sums.
    std::vector<int64_t> sq64(size_t(201) * 151);
    FDImage sq64Img{32, 201, 151, FD_DEPTH_64S, 1, 201 * 8, reinterpret_cast<uint8_t*>(sq64.data())};
    ASSERT_EQ(face_Integral(&s, &sumImg, &sq64Img), 0);
    std::vector<int32_t> sq32(size_t(201) * 151);
    FDImage sq32Img{32, 201, 151, FD_DEPTH_32S, 1, 201 * 4, reinterpret_cast<uint8_t*>(sq32.data())};
    ASSERT_EQ(face_Integral(&s, &sumImg, &sq32Img), 0);
    for (int y = 0; y <= 150; ++y)
        for (int x = 0; x <= 200; ++x) {
            ASSERT_EQ(sq64[size_t(y) * 201 + x], int64_t(refSq.at<double>(y, x)));
            ASSERT_EQ(uint32_t(sq32[size_t(y) * 201 + x]), uint32_t(int64_t(refSq.at<double>(y, x))));
        }
    // Wrong types compute nothing.
    std::vector<int32_t> untouched(sum);
    FDImage wrong = sumImg;
    wrong.depth = FD_DEPTH_32F;
    EXPECT_NE(face_Integral(&s, &wrong, nullptr), 0);
    FDImage wrongSrc = s;
    wrongSrc.depth = FD_DEPTH_8S;
    EXPECT_NE(face_Integral(&wrongSrc, &sumImg, nullptr), 0);
    // A sum too small for the source is refused, not overrun.
    FDImage small = sumImg;
    small.height = 150;
    EXPECT_NE(face_Integral(&s, &small, nullptr), 0);
    EXPECT_EQ(sum, untouched);

    // The patch integral: exact sizes only.
    cv::Mat patch = randomImage(50, 50, rng);
    cv::Mat pref, psq;
    cv::integral(patch, pref, psq, CV_32S, CV_64F);
    FDImage p = header(patch, FD_DEPTH_8U);
    std::vector<int32_t> ps(51 * 51), pq(51 * 51);
    FDImage psImg{32, 51, 51, FD_DEPTH_32S, 1, 204, reinterpret_cast<uint8_t*>(ps.data())};
    FDImage pqImg{32, 51, 51, FD_DEPTH_32S, 1, 204, reinterpret_cast<uint8_t*>(pq.data())};
    ASSERT_EQ(face_Integral_smallrect(&p, &psImg, &pqImg), 0);
    for (int y = 0; y <= 50; ++y)
        for (int x = 0; x <= 50; ++x) {
            ASSERT_EQ(ps[size_t(y) * 51 + x], pref.at<int32_t>(y, x));
            ASSERT_EQ(pq[size_t(y) * 51 + x], int32_t(psq.at<double>(y, x)));
        }
    std::vector<int32_t> before(ps);
    FDImage narrow{32, 50, 51, FD_DEPTH_32S, 1, 204, reinterpret_cast<uint8_t*>(ps.data())};
    EXPECT_EQ(face_Integral_smallrect(&p, &narrow, nullptr), 51);
    FDImage shortSum{32, 51, 50, FD_DEPTH_32S, 1, 204, reinterpret_cast<uint8_t*>(ps.data())};
    EXPECT_EQ(face_Integral_smallrect(&p, &shortSum, nullptr), 51);
    EXPECT_NE(face_Integral_smallrect(&p, &psImg, &sq64Img), 0);
    EXPECT_EQ(ps, before);
}

TEST(AFDIntegral, GranuleLevelsAreFlooredBlockMeans)
{
    std::mt19937 rng(1081);
    for (auto [w, h] : std::vector<std::pair<int, int>>{{20, 20}, {333, 251}}) {
        for (int kind = 0; kind < 2; ++kind) {
            cv::Mat src = kind ? randomImage(w, h, rng) : cv::Mat(h, w, CV_8UC1, cv::Scalar(200));
            std::vector<uint16_t> s16(size_t(1024) * (h + 3));
            iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(src.data, int32_t(src.step[0]), s16.data(), 2048, nullptr,
                                                          0, face_Size(w, h));
            FDImage sumImg{32, 1024, h + 3, FD_DEPTH_16S, 1, 2048, reinterpret_cast<uint8_t*>(s16.data())};
            for (int level = 1; level <= 3; ++level) {
                const int n = 1 << level;
                std::vector<uint8_t> out(size_t(w) * h, 7);
                FDImage dst{32, w, h, FD_DEPTH_8U, 1, w, out.data()};
                ComputeimgpyramidbasedonIntegral(&dst, &sumImg, w - n + 1, h - n + 1, level, 0, 0);
                for (int y = 0; y + n <= h; ++y)
                    for (int x = 0; x + n <= w; ++x) {
                        int block = 0;
                        for (int j = 0; j < n; ++j)
                            for (int i = 0; i < n; ++i)
                                block += src.at<uint8_t>(y + j, x + i);
                        ASSERT_EQ(out[size_t(y) * w + x], block / (n * n)) << level << ": " << x << "," << y;
                    }
            }
        }
    }
}

// The levels read from the image itself against those read from its 16-bit
// integral, whole and from a band's first row on, on bright images whose
// blocks reach the 16-bit range's top (64 x 255).
TEST(AFDIntegral, GranuleLevelsFromTheImageEqualThoseFromItsIntegral)
{
    std::mt19937 rng(1084);
    for (auto [w, h] : std::vector<std::pair<int, int>>{{8, 8}, {9, 31}, {333, 251}, {640, 480}}) {
        cv::Mat src = randomImage(w, h, rng);
        src(cv::Rect(0, 0, (w + 1) / 2, (h + 1) / 2)).setTo(255);
        std::vector<uint16_t> s16(size_t(1024) * (h + 3));
        iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(src.data, int32_t(src.step[0]), s16.data(), 2048, nullptr, 0,
                                                      face_Size(w, h));
        FDImage sumImg{32, w + 1, h + 1, FD_DEPTH_16S, 1, 2048, reinterpret_cast<uint8_t*>(s16.data())};
        FDImage srcImg = header(src, FD_DEPTH_8U);
        for (int level = 1; level <= 3; ++level) {
            const int n = 1 << level;
            for (int y0 : {0, 1, h / 3}) {
                const int rows = h - n + 1 - y0;
                if (rows <= 0)
                    continue;
                std::vector<uint8_t> want(size_t(w) * h, 7), got(size_t(w) * h, 7);
                FDImage a{32, w, h - y0, FD_DEPTH_8U, 1, w, want.data()};
                FDImage b{32, w, h - y0, FD_DEPTH_8U, 1, w, got.data()};
                ComputeimgpyramidbasedonIntegral(&a, &sumImg, w - n + 1, rows, level, 0, y0);
                FDGranuleLevelFromImage(&b, &srcImg, w - n + 1, rows, level, y0);
                ASSERT_EQ(got, want) << w << "x" << h << " level " << level << " from row " << y0;
                // Asked for more than the image holds: only the blocks inside.
                std::vector<uint8_t> over(size_t(w) * h, 7);
                FDImage c{32, w, h - y0, FD_DEPTH_8U, 1, w, over.data()};
                FDGranuleLevelFromImage(&c, &srcImg, w, h, level, y0);
                EXPECT_EQ(over, want) << w << "x" << h << " level " << level << " from row " << y0;
            }
        }
    }
}

namespace {

// Area downscale through the integral into dw x dh.
cv::Mat downscale(const cv::Mat& src, int dw, int dh)
{
    cv::Mat s = src.clone();
    const int sw = s.cols, sh = s.rows;
    // One spare column and row beyond the integral's used area.
    std::vector<int32_t> integral(size_t(sw + 2) * (sh + 2), 0);
    FDImage srcImg{32, sw, sh, FD_DEPTH_8U, 1, int32_t(s.step[0]), s.data};
    FDImage sumImg{32, sw + 2, sh + 2, FD_DEPTH_32S, 1, (sw + 2) * 4, reinterpret_cast<uint8_t*>(integral.data())};
    EXPECT_EQ(face_Integral(&srcImg, &sumImg, nullptr), 0);
    cv::Mat out(dh, dw, CV_8UC1, cv::Scalar(0));
    FDImage dstImg{32, dw, dh, FD_DEPTH_8U, 1, int32_t(out.step[0]), out.data};
    std::vector<int32_t> table(size_t(2) * (std::max(dw, dh) + 1));
    afResize_area(table.data(), &srcImg, &dstImg, &sumImg, sw, sh, dw, dh);
    return out;
}

} // namespace

// The mean over the square [x0, x1) x [y0, y1) with edges at 1/128 of a
// pixel (truncated), in double precision from the pixels' covered shares.
cv::Mat coverageMean(const cv::Mat& src, int dw, int dh)
{
    const float c = float(src.cols) / float(dw);
    auto edge = [&](int g) {
        const float p = float(g) * c;
        const int whole = int(p);
        return whole + int((p - float(whole)) * 128.0f) / 128.0;
    };
    cv::Mat out(dh, dw, CV_64FC1);
    for (int i = 0; i < dh; ++i)
        for (int j = 0; j < dw; ++j) {
            const double x0 = edge(j), x1 = edge(j + 1), y0 = edge(i), y1 = edge(i + 1);
            double s = 0;
            for (int y = int(y0); y < std::min(int(std::ceil(y1)), src.rows); ++y)
                for (int x = int(x0); x < std::min(int(std::ceil(x1)), src.cols); ++x) {
                    const double wx = std::min(x1, x + 1.0) - std::max(x0, double(x));
                    const double wy = std::min(y1, y + 1.0) - std::max(y0, double(y));
                    s += wx * wy * src.at<uint8_t>(y, x);
                }
            out.at<double>(i, j) = s / (double(c) * c);
        }
    return out;
}

TEST(AFDIntegral, AreaDownscaleFollowsOpenCV)
{
    std::mt19937 rng(1082);
    for (double c : {1.0, 1.2, 2.0, 7.3, 18.5}) {
        for (int kind = 0; kind < 2; ++kind) {
            // Source sizes of exactly c times the destination, so that one
            // factor serves both axes.
            const int dw = 30, dh = 20;
            const int sw = int(std::lround(dw * c)), sh = int(std::lround(dh * c));
            cv::Mat src(sh, sw, CV_8UC1);
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x)
                    src.at<uint8_t>(y, x) = kind ? uint8_t(rng()) : uint8_t((x * 5 / sw + y * 3 / sh) % 2 ? 255 : 0);
            cv::Mat ref;
            cv::resize(src, ref, cv::Size(dw, dh), 0, 0, cv::INTER_AREA);
            const cv::Mat got = downscale(src, dw, dh);
            const cv::Mat cover = coverageMean(src, dw, dh);
            double worstCv = 0, worstCover = 0;
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                    worstCv = std::max(worstCv, std::abs(double(got.at<uint8_t>(y, x)) - ref.at<uint8_t>(y, x)));
                    worstCover = std::max(worstCover, std::abs(got.at<uint8_t>(y, x) - cover.at<double>(y, x)));
                }
            // Square edges fall on 1/128 of a pixel: at c = 1.2 a bright
            // column's share moves the mean by up to about 255 / 128 per edge.
            EXPECT_LE(worstCv, c == 1.2 ? 4.0 : 1.0) << "c = " << c << (kind ? " random" : " steps");
            // Against the same edges: the floors and the rounded inverse area.
            EXPECT_LT(worstCover, 2.0) << "c = " << c << (kind ? " random" : " steps");
        }
    }
    // Equal sizes copy; halving a flat image keeps its value; the edge pixel
    // of a half-black, half-white image gets the covered share.
    cv::Mat flat(40, 40, CV_8UC1, cv::Scalar(100));
    cv::Mat half = downscale(flat, 20, 20);
    EXPECT_EQ(cv::countNonZero(half != 100), 0);
    std::mt19937 r2(5);
    cv::Mat rnd = randomImage(30, 20, r2);
    EXPECT_EQ(cv::countNonZero(downscale(rnd, 30, 20) != rnd), 0);
    cv::Mat edge(10, 40, CV_8UC1, cv::Scalar(0));
    edge(cv::Rect(21, 0, 19, 10)).setTo(255);
    // Factor 4: the pixel of source columns 20-23 is three quarters white.
    cv::Mat e = downscale(edge, 10, 2);
    EXPECT_NEAR(e.at<uint8_t>(0, 5), 191, 1);
    EXPECT_EQ(e.at<uint8_t>(0, 4), 0);
    EXPECT_EQ(e.at<uint8_t>(0, 6), 255);
}

// The row-by-row downscale against its pixel formula (fd_detail::areaPixel)
// at the detector's own factors and odd ones, whole and in bands of rows:
// the same bytes, and nothing written outside the band.
TEST(AFDIntegral, AreaDownscaleRowsEqualTheirPixelFormula)
{
    std::mt19937 rng(1083);
    struct Case { int sw, sh, dw, dh; };
    std::vector<Case> cases = {{640, 480, 533, 400}, {640, 426, 185, 123}, {37, 29, 11, 8}, {640, 480, 31, 23},
                               {300, 300, 299, 299}, {512, 512, 73, 73}};
    for (int k = 0; k < 6; ++k) {
        const int sw = 24 + int(rng() % 400), sh = 24 + int(rng() % 300);
        const double f = 1.01 + (rng() % 1000) / 100.0;
        cases.push_back({sw, sh, std::max(1, int(sw / f)), std::max(1, int(sh / f))});
    }
    for (const Case& c : cases) {
        // Bright extremes, so that the clamps at 0 and 255 are reached too.
        cv::Mat src = randomImage(c.sw, c.sh, rng);
        src(cv::Rect(0, 0, c.sw / 3, c.sh / 3)).setTo(255);
        const int m = std::max(c.dw, c.dh);
        std::vector<int32_t> table(size_t(2) * (m + 1));
        const int32_t A = fd_detail::areaTables(float(c.sw) / float(c.dw), m, table.data(), table.data() + m + 1);
        // One factor serves both axes, so the last rows' squares may reach
        // past the source: the integral has room for every entry read, zero
        // beyond its own, as the detector's buffers are made.
        const int cols = std::max(c.sw + 2, table[size_t(c.dw)] + 2);
        const int rows = std::max(c.sh + 2, table[size_t(c.dh)] + 2);
        std::vector<int32_t> integral(size_t(cols) * rows, 0);
        FDImage srcImg{32, c.sw, c.sh, FD_DEPTH_8U, 1, int32_t(src.step[0]), src.data};
        FDImage sumImg{32, cols, rows, FD_DEPTH_32S, 1, cols * 4, reinterpret_cast<uint8_t*>(integral.data())};
        ASSERT_EQ(face_Integral(&srcImg, &sumImg, nullptr), 0);
        cv::Mat want(c.dh, c.dw, CV_8UC1);
        for (int i = 0; i < c.dh; ++i)
            for (int j = 0; j < c.dw; ++j)
                want.at<uint8_t>(i, j) =
                    fd_detail::areaPixel(integral.data(), cols, table.data(), table.data() + m + 1, j, i, A);
        // The wide road (where the processor has it) and the plain one.
        for (bool wide : {true, false}) {
            FDSetAreaWide(wide);
            for (int bands : {1, 3, 7}) {
                cv::Mat got(c.dh, c.dw, CV_8UC1, cv::Scalar(17));
                FDImage dstImg{32, c.dw, c.dh, FD_DEPTH_8U, 1, int32_t(got.step[0]), got.data};
                for (int b = 0; b < bands; ++b) {
                    const int y0 = c.dh * b / bands, y1 = c.dh * (b + 1) / bands;
                    afResize_area_rows(table.data(), &srcImg, &dstImg, &sumImg, c.sw, c.sh, c.dw, c.dh, y0, y1);
                    if (b == 0 && bands > 1 && y1 < c.dh) {
                        EXPECT_EQ(cv::countNonZero(got.rowRange(y1, c.dh) != 17), 0) << "wrote past its band";
                    }
                }
                EXPECT_EQ(cv::countNonZero(got != want), 0) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh
                                                            << " in " << bands << " band(s), wide " << wide;
            }
        }
        FDSetAreaWide(true);
    }
}
