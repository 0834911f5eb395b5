// The mask clean-up: box means and majority smoothing by their worked
// cases, the closing against zero-padded OpenCV morphology, hole filling,
// and one table case for each of the family's other operations.

#include "face/matting/FMCleanup.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>

namespace {

struct Img
{
    FMMyImg* m;
    Img(int w, int h, int depth = 8, int channels = 1) : m(FM_CreateImg(nullptr, w, h, depth, channels)) {}
    ~Img() { FM_ReleaseImg(nullptr, &m); }
    uint8_t& at(int x, int y) { return m->rows[y][x]; }
    int32_t& at32(int x, int y) { return reinterpret_cast<int32_t*>(m->rows[y])[x]; }
    cv::Mat mat() const { return cv::Mat(m->height, m->width, CV_8U, m->data, m->step).clone(); }
    void load(const cv::Mat& a)
    {
        for (int y = 0; y < m->height; ++y)
            std::memcpy(m->rows[y], a.ptr(y), m->width);
    }
};

cv::Mat randomBinary(int w, int h, int density, std::mt19937& rng)
{
    cv::Mat a(h, w, CV_8U);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a.at<uint8_t>(y, x) = static_cast<int>(rng() % 100) < density ? 255 : 0;
    return a;
}

} // namespace

TEST(FmCleanup, BoxMeanAndSmoothing)
{
    Img full(9, 9);
    cv::Mat ones(9, 9, CV_8U, cv::Scalar(255));
    full.load(ones);
    ASSERT_EQ(FM_AverageFilter_Fast(nullptr, full.m, 2), 0);
    EXPECT_EQ(full.at(4, 4), 254);   // k = 2621
    EXPECT_EQ(full.at(1, 4), 255);   // the band keeps its value
    Img low(9, 4);
    low.at(3, 2) = 200;
    ASSERT_EQ(FM_AverageFilter_Fast(nullptr, low.m, 2), 0);
    EXPECT_EQ(low.at(3, 2), 200);
    ASSERT_EQ(FM_AverageFilter_Fast(nullptr, low.m, 0), 0);
    EXPECT_EQ(low.at(3, 2), 200);
    EXPECT_EQ(FM_AverageFilter_Fast(nullptr, nullptr, 1), -4002);
    // Against the exact windows of a random image.
    std::mt19937 rng(2);
    Img rnd(31, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 31; ++x)
            rnd.at(x, y) = static_cast<uint8_t>(rng());
    const cv::Mat before = rnd.mat();
    ASSERT_EQ(FM_AverageFilter_Fast(nullptr, rnd.m, 3), 0);
    for (int y = 3; y < 20; ++y)
        for (int x = 3; x < 28; ++x) {
            const int sum = static_cast<int>(cv::sum(before(cv::Rect(x - 3, y - 3, 7, 7)))[0]);
            ASSERT_EQ(rnd.at(x, y), static_cast<uint8_t>((static_cast<uint64_t>(sum) * (65536 / 49)) >> 16));
        }
    Img three(12, 10, 8, 3);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 36; ++x)
            three.m->rows[y][x] = x % 3 == 1 ? 255 : 0;
    ASSERT_EQ(FM_AverageFilterClr_Fast(nullptr, three.m, 1), 0);
    EXPECT_EQ(three.m->rows[5][3 * 5 + 1], 254);
    EXPECT_EQ(three.m->rows[5][3 * 5], 0);

    // A 5 x 5 block on 0 under (2, 1, 100, 130).
    Img block(15, 15);
    for (int y = 5; y < 10; ++y)
        for (int x = 5; x < 10; ++x)
            block.at(x, y) = 255;
    ASSERT_EQ(FM_SmoothBinaryImg(nullptr, block.m, 2, 1, 100, 130), 0);
    EXPECT_EQ(block.at(7, 7), 255);   // 25 white
    EXPECT_EQ(block.at(5, 5), 0);     // a corner: 9
    EXPECT_EQ(block.at(7, 5), 255);   // middle of an edge: 15
    EXPECT_EQ(block.at(6, 5), 255);   // next to a corner: 12, kept
    EXPECT_EQ(block.at(7, 4), 0);     // outside the middle of an edge: 10, kept
    EXPECT_EQ(FM_SmoothBinaryImg(nullptr, nullptr, 2, 1, 100, 130), -4003);
}

TEST(FmCleanup, ClosingEqualsZeroPaddedOpenCv)
{
    std::mt19937 rng(4);
    for (int r = 1; r <= 3; ++r)
        for (int density : {10, 50, 85}) {
            Img m(29, 21);
            const cv::Mat in = randomBinary(29, 21, density, rng);
            m.load(in);
            ASSERT_EQ(FM_CloseOperation3(nullptr, m.m, r), 0);
            cv::Mat padded, expected;
            cv::copyMakeBorder(in, padded, r, r, r, r, cv::BORDER_CONSTANT, 0);
            const cv::Mat square = cv::Mat::ones(2 * r + 1, 2 * r + 1, CV_8U);
            cv::dilate(padded, padded, square);
            cv::erode(padded, padded, square);
            expected = padded(cv::Rect(r, r, 29, 21));
            EXPECT_EQ(cv::countNonZero(m.mat() != expected), 0) << r << " " << density;
        }
    Img all(6, 6);
    all.load(cv::Mat(6, 6, CV_8U, cv::Scalar(255)));
    FM_CloseOperation3(nullptr, all.m, 1);
    EXPECT_EQ(cv::countNonZero(all.mat()), 36);
    EXPECT_EQ(FM_CloseOperation3(nullptr, nullptr, 1), -4003);
}

TEST(FmCleanup, HoleFilling)
{
    // A ring with its hole inside columns and rows 2..w-3, and one whose hole
    // reaches column 1.
    Img img(12, 12, 32, 1);
    for (int y = 1; y < 11; ++y)
        for (int x = 1; x < 11; ++x)
            img.at32(x, y) = (x >= 4 && x < 8 && y >= 4 && y < 8) ? 0 : 255;
    ASSERT_EQ(FM_Region_Filling(nullptr, img.m, 0), 0);
    EXPECT_EQ(img.at32(5, 5), 255);
    EXPECT_EQ(img.at32(0, 0), 0);   // the frame's background is left alone
    Img edge(12, 12, 32, 1);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            edge.at32(x, y) = (x >= 1 && x < 5 && y >= 4 && y < 7) ? 0 : 255;
    ASSERT_EQ(FM_Region_Filling(nullptr, edge.m, 0), 0);
    EXPECT_EQ(edge.at32(2, 5), 0);
    Img none(6, 6, 32, 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            none.at32(x, y) = 255;
    EXPECT_EQ(FM_Region_Filling(nullptr, none.m, 0), 0);
    EXPECT_EQ(FM_Region_Filling(nullptr, nullptr, 0), -4003);
    // Gated: only where the gate is 255.
    Img gated(12, 12, 32, 1), gate(12, 12);
    for (int y = 1; y < 11; ++y)
        for (int x = 1; x < 11; ++x)
            gated.at32(x, y) = (x >= 4 && x < 8 && y >= 4 && y < 8) ? 0 : 255;
    gate.at(5, 5) = 255;
    ASSERT_EQ(FM_Fill_FaceRegion(nullptr, gated.m, 0, gate.m), 0);
    EXPECT_EQ(gated.at32(5, 5), 255);
    EXPECT_EQ(gated.at32(6, 6), 0);
    EXPECT_EQ(FM_Fill_FaceRegion(nullptr, gated.m, 0, nullptr), -4003);
}

TEST(FmCleanup, TheFamilysOtherOperations)
{
    std::mt19937 rng(6);
    const cv::Mat in = randomBinary(25, 19, 40, rng);
    // Cross erosion and dilation of arm 2, the band of 2 kept.
    for (bool dilate : {false, true}) {
        Img m(25, 19);
        m.load(in);
        ASSERT_EQ(dilate ? FM_Dilate_cross(nullptr, m.m, 2) : FM_Erosion_cross(nullptr, m.m, 2), 0);
        cv::Mat expected;
        const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(5, 5));
        if (dilate)
            cv::dilate(in, expected, cross);
        else
            cv::erode(in, expected, cross);
        const cv::Mat got = m.mat();
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 25; ++x) {
                const bool inner = y >= 2 && y < 17 && x >= 2 && x < 23;
                ASSERT_EQ(got.at<uint8_t>(y, x), inner ? expected.at<uint8_t>(y, x) : in.at<uint8_t>(y, x));
            }
    }
    // Closing by means: a 0 pixel among 255 takes the mean of its disc's 255s.
    Img c(9, 9);
    c.load(cv::Mat(9, 9, CV_8U, cv::Scalar(255)));
    c.at(4, 4) = 0;
    ASSERT_EQ(FM_CloseOperation(nullptr, c.m, 1, 128), 0);
    EXPECT_EQ(c.at(4, 4), 255);
    // Cross closing: a one-pixel hole fills.
    Img c2(11, 11);
    c2.load(cv::Mat(11, 11, CV_8U, cv::Scalar(255)));
    c2.at(5, 5) = 0;
    ASSERT_EQ(FM_CloseOperation2(nullptr, c2.m, 2), 0);
    EXPECT_EQ(c2.at(5, 5), 255);
    // Soft dilation: the dark pixels next to a 255 become 204.
    Img d(9, 9);
    d.at(4, 4) = 255;
    ASSERT_EQ(FM_Dilate(nullptr, d.m, 1, 1, 100), 0);
    EXPECT_EQ(d.at(3, 3), 203);   // (255 * 204) >> 8
    EXPECT_EQ(d.at(4, 4), 255);
    EXPECT_EQ(d.at(2, 2), 0);
    // Contact closing: two blocks two columns apart join; the rest stays.
    Img k(24, 15);
    for (int y = 3; y < 12; ++y)
        for (int x = 2; x < 18; ++x)
            if (x < 9 || x >= 11)
                k.at(x, y) = 200;
    ASSERT_EQ(FM_Region_Contact(nullptr, k.m, 200), 0);
    EXPECT_EQ(k.at(9, 7), 200);
    EXPECT_EQ(k.at(10, 7), 200);
    EXPECT_EQ(k.at(22, 7), 0);
}
