// The face mask's companions: frame reduction per layout against means
// over the pixel accessors, the centre histograms against counts written
// out, mask smoothing inside its widened rectangle, and cutting one face
// out of a mask of all faces.
#include "face/image/FRFaceMask.h"
#include "face/image/FRImgArith.h"
#include "face/image/FRImgFmt.h"
#include "face/image/fr_test_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Checks frame reduction, face histograms, mask smoothing and face cut-out by computing the
// expected result a second time with plain loops and comparing. Img owns one image for the length
// of a test, fills it with repeatable pseudo-random 24-bit pixels and reads them back through the
// pixel accessor, so expectations need no knowledge of the byte layout. The mask tests do the same
// over small masks, with rectangles given as left, top, right, bottom and the last two exclusive.
struct Img
{
    FRImg img{};
    // EXPECT is used because ASSERT returns from the function and cannot stand in a constructor.
    // In pair layouts a later write replaces the chroma of its neighbour, so tests must take
    // expectations from at() and not from the values written here.
    Img(uint32_t f, int w, int h, uint32_t seed = 0)
    {
        EXPECT_EQ(FRImgCreate(nullptr, &img, f, w, h), 0);
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                FRImgSetPixel(&img, x, y, rng() & 0xFFFFFF);
    }
    ~Img() { FRImgRelease(nullptr, &img); }
    uint32_t at(int x, int y) const { return FRImgGetPixel(&img, x, y); }
};

// Picks component i counted from the top of the low 24 bits: for 0x123456 and i = 1 the shift is 8
// and the result 0x34.
int ch(uint32_t p, int i) { return int(p >> (16 - 8 * i) & 0xFF); }

TEST(FRReduceImage, EachLayoutByItsRule)
{
    // 24 x 12 divides evenly by the factors used below (1, 2 and 4 across, 1, 2 and 3 down), so no
    // partial block arises.
    const int W = 24, H = 12;
    // YUYV into YUYV at factor 2: each pair the means of a 4 x 2 area.
    {
        const Img src(FR_FMT_YUYV, W, H, 1);
        Img dst(FR_FMT_YUYV, W / 2, H / 2);
        FRReduceImage(&src.img, &dst.img, 2, 2);
        for (int j = 0; j < H / 2; ++j)
            for (int k = 0; k < W / 4; ++k) {
                // Output pair k covers source columns 4k to 4k + 3. Each luma sums 2 columns over
                // 2 rows and each chroma sums 2 pairs over 2 rows, so all four sums hold 4 samples
                // and are divided by 4, truncating.
                int y0 = 0, y1 = 0, u = 0, v = 0;
                for (int r = 2 * j; r < 2 * j + 2; ++r) {
                    for (int c = 0; c < 2; ++c) {
                        y0 += ch(src.at(4 * k + c, r), 0);
                        y1 += ch(src.at(4 * k + 2 + c, r), 0);
                    }
                    u += ch(src.at(4 * k, r), 1) + ch(src.at(4 * k + 2, r), 1);
                    v += ch(src.at(4 * k, r), 2) + ch(src.at(4 * k + 2, r), 2);
                }
                const uint32_t a = dst.at(2 * k, j), b = dst.at(2 * k + 1, j);
                ASSERT_EQ(ch(a, 0), y0 / 4);
                ASSERT_EQ(ch(b, 0), y1 / 4);
                ASSERT_EQ(ch(a, 1), u / 4);
                ASSERT_EQ(ch(a, 2), v / 4);
            }
        // Factor 1 in both directions must leave each pixel as it was.
        Img same(FR_FMT_YUYV, W, H);
        FRReduceImage(&src.img, &same.img, 1, 1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(same.at(x, y), src.at(x, y));
    }
    // UYVY and Y1VY0U into YUV: block means (factor 2), and pairs
    // averaged over the rows (factor 1 across, 3 down).
    for (const uint32_t f : {FR_FMT_UYVY, FR_FMT_Y1VY0U}) {
        const Img src(f, W, H, f);
        Img dst(FR_FMT_YUV, W / 2, H / 2), tall(FR_FMT_YUV, W, H / 3);
        FRReduceImage(&src.img, &dst.img, 2, 2);
        FRReduceImage(&src.img, &tall.img, 1, 3);
        for (int j = 0; j < H / 2; ++j)
            for (int i = 0; i < W / 2; ++i) {
                int y = 0, u = 0, v = 0;
                for (int r = 2 * j; r < 2 * j + 2; ++r) {
                    y += ch(src.at(2 * i, r), 0) + ch(src.at(2 * i + 1, r), 0);
                    // Both pixels of a source pair share one chroma sample, so reading the left
                    // one is enough. The sum then holds 2 samples, and the expected value doubles
                    // it before dividing by 4: 101 + 102 = 203 gives 406 / 4 = 101.
                    u += ch(src.at(2 * i, r), 1);
                    v += ch(src.at(2 * i, r), 2);
                }
                const uint32_t p = dst.at(i, j);
                ASSERT_EQ(ch(p, 0), y / 4);
                ASSERT_EQ(ch(p, 1), 2 * u / 4);
                ASSERT_EQ(ch(p, 2), 2 * v / 4);
            }
        for (int j = 0; j < H / 3; ++j)
            for (int x = 0; x < W; ++x) {
                // With no reduction across, each output pixel keeps its own luma column and takes
                // its pair's chroma, averaged over 3 rows. Both pixels of a pair therefore expect
                // equal chroma.
                int y = 0, u = 0, v = 0;
                for (int r = 3 * j; r < 3 * j + 3; ++r) {
                    y += ch(src.at(x, r), 0);
                    u += ch(src.at(x, r), 1);
                    v += ch(src.at(x, r), 2);
                }
                const uint32_t p = tall.at(x, j);
                ASSERT_EQ(ch(p, 0), y / 3);
                ASSERT_EQ(ch(p, 1), u / 3);
                ASSERT_EQ(ch(p, 2), v / 3);
            }
    }
    // RGB-family and planar codes: the block's first pixel (converted).
    for (const uint32_t f : {FR_FMT_RGB, FR_FMT_BGR, FR_FMT_RGB565, FR_FMT_YUV420LP, FR_FMT_YUYV, FR_FMT_YUV}) {
        SCOPED_TRACE(f);
        const Img src(f, W, H, f + 1);
        Img dst(FR_FMT_YUV, W / 4, H / 2);
        FRReduceImage(&src.img, &dst.img, 4, 2);
        for (int j = 0; j < H / 2; ++j)
            for (int i = 0; i < W / 4; ++i) {
                uint32_t want = src.at(4 * i, 2 * j);
                // The accessor returns BGR pixels with blue in the top byte, so the outer bytes
                // are swapped before converting: 0x112233 becomes 0x332211.
                if (f == FR_FMT_BGR)
                    want = (want & 0xFF) << 16 | (want & 0xFF00) | (want >> 16);
                if (f == FR_FMT_RGB || f == FR_FMT_BGR || f == FR_FMT_RGB565)
                    FRRGB2YUV(want, &want);
                ASSERT_EQ(dst.at(i, j), want & 0xFFFFFF) << i << "," << j;
            }
    }
}

TEST(FRFaceHisto, CentreHalfAsRunningSums)
{
    Img yuv(FR_FMT_YUV, 20, 20);
    const uint32_t colour = 150u << 16 | 110u << 8 | 150u;
    // Exactly 16 pixels carry the colour. A read outside the centre would pick up the other value
    // and disturb the counts below.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            FRImgSetPixel(&yuv.img, x, y, (x >= 6 && x < 10 && y >= 4 && y < 8) ? colour : 0x108080u);
    // Three channels of 256 bins each: red from 0, green from 256, blue from 512.
    std::vector<int32_t> h(768, 0);
    const FRRect face{4, 2, 12, 10};   // 8 x 8: the centre is 6..9, 4..7
    ASSERT_EQ(FRFaceCenterRGBHisto(nullptr, &yuv.img, &face, h.data()), 0);
    uint32_t rgb;
    FRYUV2RGB(colour, &rgb);
    // With running sums the last bin of a channel holds its total, here 4 x 4 = 16.
    EXPECT_EQ(h[255], 16);
    EXPECT_EQ(h[511], 16);
    EXPECT_EQ(h[767], 16);
    EXPECT_EQ(h[(rgb >> 16 & 0xFF)], 16);
    // A step from 0 to 16 between neighbouring bins shows that all samples fell on that one red
    // value.
    EXPECT_EQ(h[(rgb >> 16 & 0xFF) - 1], 0);
    EXPECT_EQ(h[256 + (rgb >> 8 & 0xFF) - 1], 0);
    // The rectangle ends at 40 in a 20 x 20 image and must be refused.
    const FRRect outside{10, 10, 40, 40};
    EXPECT_EQ(FRFaceCenterRGBHisto(nullptr, &yuv.img, &outside, h.data()), FR_ERR_ARG);

    // Sampled: a 200-wide face is read every 1.5625 columns into 128.
    const Img frame(FR_FMT_YUV, 260, 150, 5);
    const FRRect big{30, 10, 230, 110};   // 200 x 100
    std::vector<int32_t> got(768, 0), want(768, 0);
    ASSERT_EQ(FRGetTheRGBHisto(nullptr, &frame.img, &big, got.data()), 0);
    // The width of 200 is sampled at 128 columns, while the 100 rows are read one by one. The
    // column step is 8-bit fixed point, 200 * 256 / 128 = 400, so c = 32 reads column 30 + (12800
    // >> 8) = 80.
    const int sw = 128, sh = 100;
    for (int r = sh / 4; r < sh - sh / 4; ++r)
        for (int c = sw / 4; c < sw - sw / 4; ++c) {
            uint32_t p;
            FRYUV2RGB(frame.at(30 + (c * 400 >> 8), 10 + r), &p);
            ++want[p >> 16 & 0xFF];
            ++want[256 + (p >> 8 & 0xFF)];
            ++want[512 + (p & 0xFF)];
        }
    // Starting at i = 1 restarts the sum in each channel, so red's total is not carried into
    // green.
    for (int c = 0; c < 3; ++c)
        for (int i = 1; i < 256; ++i)
            want[256 * c + i] += want[256 * c + i - 1];
    EXPECT_EQ(got, want);
}

TEST(FRSmoothMask, SmoothsTheWidenedRectangleOnly)
{
    FRTestMask src(40, 30), dst(40, 30, 3);
    std::mt19937 rng(2);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            src.at(x, y) = uint8_t(rng());
    src.m.valid = {10, 8, 20, 14};
    ASSERT_EQ(FRSmoothMask(nullptr, &src.m, &dst.m, 5), 0);
    // A window of 5 widens the rectangle by 5 / 2 = 2 on each side: {10, 8, 20, 14} becomes {8, 6,
    // 22, 16}, which is 14 x 10.
    EXPECT_EQ(dst.m.valid.left, 8);
    EXPECT_EQ(dst.m.valid.top, 6);
    EXPECT_EQ(dst.m.valid.right, 22);
    EXPECT_EQ(dst.m.valid.bottom, 16);
    // Inside: the box smoothing of that block of the source; outside: the
    // source's copy.
    std::vector<uint8_t> block(14 * 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 14; ++x)
            block[y * 14 + x] = src.at(8 + x, 6 + y);
    // Smoothing a cut-out block in place gives the expected edges without any pixel beyond the
    // widened rectangle. The filter itself is taken from FRSmoothBlock, so this test covers only
    // where and on what it is applied.
    ASSERT_EQ(FRSmoothBlock(nullptr, block.data(), 14, FR_SAMPLE_U8, block.data(), 14, FR_SAMPLE_U8, 14, 10, 5), 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool in = x >= 8 && x < 22 && y >= 6 && y < 16;
            ASSERT_EQ(dst.at(x, y), in ? block[(y - 6) * 14 + x - 8] : src.at(x, y)) << x << "," << y;
        }
    // The rectangle is trimmed to the mask.
    src.m.valid = {0, 0, 40, 30};
    // Source and destination are the same mask here, and a rectangle already covering the full
    // width must not grow past 0 and 40.
    ASSERT_EQ(FRSmoothMask(nullptr, &src.m, &src.m, 9), 0);
    EXPECT_EQ(src.m.valid.right, 40);
    EXPECT_EQ(src.m.valid.left, 0);
}

TEST(FRMoveFaceMask, CopiesTheRegionsThatReachTheFace)
{
    FRTestMask all({"..............................",
                    "..####........................",
                    "..####.............###........",
                    "....####...........###........",
                    ".....#####....................",
                    "......######..................",
                    "......######..................",
                    ".......####...................",
                    "..............................",
                    ".........................##..."},
                   200);
    // (5, 4) lies within the distance limit (16 + 4 = 20), so only the threshold of 15 removes it.
    all.at(5, 4) = 10;   // weak: cleared before the copy
    FRTestMask face(30, 10, 9);
    const FRRect rect{4, 2, 14, 10};   // centre (9, 6), inner ellipse of radii 2, 2
    ASSERT_EQ(FRMoveFaceMask(nullptr, &all.m, &face.m, &rect), 0);
    // Reference: pixels within sqrt(2) x the larger half side of the centre
    // and of at least 15, flooded 4-connected from those inside the inner
    // ellipse (radii 10 / 4 and 8 / 4: x^2 + y^2 < 4 around (9, 6)).
    std::vector<uint8_t> work(300, 0), want(300, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) {
            const int v = all.at(x, y);
            // The larger half side is 5, and (sqrt(2) * 5) squared is 50. The limit is inclusive:
            // (4, 1) has 25 + 25 = 50 and stays, although it lies above the rectangle's top row 2.
            if ((x - 9) * (x - 9) + (y - 6) * (y - 6) <= 50 && v >= 15)
                work[y * 30 + x] = uint8_t(v);
        }
    std::vector<int> stack;
    for (int y = 2; y < 10; ++y)
        for (int x = 4; x < 14; ++x)
            if ((x - 9) * (x - 9) + (y - 6) * (y - 6) < 4 && work[y * 30 + x])
                stack.push_back(y * 30 + x);
    // The box starts empty at the centre and grows with each flooded pixel; right and bottom are
    // exclusive, hence the x + 1 and y + 1 below.
    int l = 9, t = 6, r = 9, b = 6;
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        // A pixel may be pushed several times, so the visit is settled here: want doubles as the
        // visited mark.
        if (!work[i] || want[i])
            continue;
        want[i] = work[i];
        const int x = i % 30, y = i / 30;
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
        // The column checks stop i - 1 and i + 1 from wrapping into a neighbouring row; the row
        // checks keep the index within the 300 bytes.
        if (x > 0) stack.push_back(i - 1);
        if (x < 29) stack.push_back(i + 1);
        if (y > 0) stack.push_back(i - 30);
        if (y < 9) stack.push_back(i + 30);
    }
    int copied = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(face.at(x, y), want[y * 30 + x]) << x << "," << y;
            copied += want[y * 30 + x] != 0;
        }
    // Guards against the comparison passing on two empty masks.
    EXPECT_GT(copied, 10);
    EXPECT_EQ(face.at(20, 2), 0);   // the blob at the right does not reach the face
    EXPECT_EQ(face.m.valid.left, l);
    EXPECT_EQ(face.m.valid.top, t);
    EXPECT_EQ(face.m.valid.right, r);
    EXPECT_EQ(face.m.valid.bottom, b);
    // Nothing within the inner ellipse: -1003 and an empty face mask.
    const FRRect far{18, 4, 30, 10};
    FRTestMask none(30, 10, 9);
    EXPECT_EQ(FRMoveFaceMask(nullptr, &all.m, &none.m, &far), FR_ERR_FACE_MASK_EMPTY);
    EXPECT_EQ(cv::countNonZero(cv::Mat(10, 30, CV_8U, none.m.data, none.m.pitch)), 0);
}

} // namespace
