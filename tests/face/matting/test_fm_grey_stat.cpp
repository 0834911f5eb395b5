// Grey statistics, Otsu against OpenCV, the k-means family and byte-wise
// arithmetic.

#include "face/matting/FMGreyStat.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>

namespace {

// Owns one 8-bit image and releases it at the end of the scope. Tests that set only a few pixels
// count on the rest starting at zero.
struct Img
{
    FMMyImg* m;
    Img(int w, int h, int channels = 1) : m(FM_CreateImg(nullptr, w, h, 8, channels)) {}
    ~Img() { FM_ReleaseImg(nullptr, &m); }
    // The address of the first channel of pixel (x, y), so further channels follow at [1] and [2].
    uint8_t* at(int x, int y) { return m->rows[y] + x * m->channels; }
    void fill(uint8_t v) { std::memset(m->data, v, m->size); }
};

} // namespace

TEST(FmGreyStat, GreyAndHistograms)
{
    Img c(2, 1, 3), g(2, 1);
    uint8_t* p = c.at(0, 0);
    p[0] = p[1] = p[2] = 255;
    c.at(1, 0)[1] = 255;
    ASSERT_EQ(FM_RGB2Grey(c.m, g.m), 0);
    // White gives 254 and not 255, and pure green 255 * 0.587 = 149.7 gives 149: the weighted sum
    // is cut, not rounded.
    EXPECT_EQ(*g.at(0, 0), 254);
    EXPECT_EQ(*g.at(1, 0), 149);
    int32_t h[256];
    ASSERT_EQ(FM_Histgram_Grey(nullptr, c.m, h), 0);
    EXPECT_EQ(h[254], 1);
    EXPECT_EQ(h[149], 1);
    Img mask(2, 1);
    *mask.at(1, 0) = 255;
    ASSERT_EQ(FM_Histgram_Grey_Local(nullptr, c.m, mask.m, h), 0);
    // The mask selects only the second pixel. The 1 that the previous call left in h[254] is gone,
    // so the histogram is cleared on each call.
    EXPECT_EQ(h[254], 0);
    std::vector<int32_t> bins(8 * 8 * 8);
    ASSERT_EQ(FM_Histgram_RBG(c.m, 32, bins.data()), 0);
    // A bin width of 32 makes 8 bins per channel, and 255 falls into bin 7. The first channel
    // counts in steps of 1, the second of 8 and the third of 64: white is at 511 and pure green at
    // 56.
    EXPECT_EQ(bins[7 + 8 * 7 + 64 * 7], 1);
    EXPECT_EQ(bins[0 + 8 * 7 + 0], 1);
    Img r(2, 1, 3);
    ASSERT_EQ(FM_ReverseImgClr(c.m, r.m), 0);
    EXPECT_EQ(r.at(1, 0)[0], 255);
    EXPECT_EQ(r.at(1, 0)[1], 0);
    Img t(2, 1);
    // With a threshold of 200, the grey 254 becomes 255 and 149 becomes 0.
    ASSERT_EQ(FM_Thresh_Proces(g.m, t.m, 200, 2), 0);
    EXPECT_EQ(*t.at(0, 0), 255);
    EXPECT_EQ(*t.at(1, 0), 0);
    EXPECT_EQ(FM_RGB2Grey(c.m, t.m), 0);
    Img small(1, 1);
    EXPECT_EQ(FM_RGB2Grey(c.m, small.m), -4002);
}

TEST(FmGreyStat, OtsuCasesAndOpenCv)
{
    Img g(2, 1), mask(2, 1), out(2, 1);
    mask.fill(255);
    int32_t score = -1;
    *g.at(0, 0) = *g.at(1, 0) = 100;
    // A single grey value cannot be split: the result is -1 with score 0, and the pixels are
    // marked 255.
    EXPECT_EQ(FM_Otsu_Local(nullptr, g.m, mask.m, out.m, &score), -1);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(*out.at(0, 0), 255);
    *g.at(0, 0) = 10;
    *g.at(1, 0) = 200;
    // Each split from 11 to 200 separates 10 from 200 equally well, and the first one wins. Values
    // at or above the threshold are marked. The score is the between-class variance, 0.5 * 0.5 *
    // 190 * 190 = 9025.
    EXPECT_EQ(FM_Otsu_Local(nullptr, g.m, mask.m, out.m, &score), 11);
    EXPECT_EQ(score, 9025);
    EXPECT_EQ(*out.at(0, 0), 0);
    EXPECT_EQ(*out.at(1, 0), 255);
    // 10 and 17: the first best split keeps the upper class.
    *g.at(1, 0) = 17;
    EXPECT_EQ(FM_Otsu_Local(nullptr, g.m, mask.m, out.m, &score), 11);
    EXPECT_EQ(*out.at(1, 0), 255);
    Img none(2, 1);
    // An empty mask has its own code, -2, distinct from the -1 for a single grey value.
    EXPECT_EQ(FM_Otsu_Local(nullptr, g.m, none.m, out.m, &score), -2);
    // Gapped bimodal data: the marks equal OpenCV's.
    std::mt19937 rng(9);
    for (int trial = 0; trial < 10; ++trial) {
        // The dark values end at 73 at most and the bright ones start at 140 at least. Any
        // threshold in the gap gives the same marks, so the masks are compared and not the
        // thresholds.
        const int lo = 20 + static_cast<int>(rng() % 40), hi = 140 + static_cast<int>(rng() % 60);
        Img grey(40, 30), all(40, 30), ours(40, 30);
        all.fill(255);
        cv::Mat view(30, 40, CV_8U);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint8_t v = static_cast<uint8_t>((rng() % 3 ? lo : hi) + static_cast<int>(rng() % 15));
                *grey.at(x, y) = v;
                view.at<uint8_t>(y, x) = v;
            }
        ASSERT_GT(FM_Otsu_Local(nullptr, grey.m, all.m, ours.m, &score), 0);
        cv::Mat theirs;
        cv::threshold(view, theirs, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        const cv::Mat mine(30, 40, CV_8U, ours.m->data, ours.m->step);
        EXPECT_EQ(cv::countNonZero(mine != theirs), 0) << trial;
    }
    // In a rectangle: a bright blob beside a dark rest is accepted.
    Img grey(30, 20), all(30, 20), rectOut(30, 20);
    all.fill(255);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            *grey.at(x, y) = x >= 15 && x < 25 && y >= 5 && y < 12 ? 220 : 30;
    const int32_t th = FM_Otsu_Local_Rect(nullptr, grey.m, all.m, FRRect{2, 2, 27, 17}, 0, rectOut.m, &score);
    EXPECT_GT(score, 200);
    EXPECT_EQ(th, 220 - 8);   // the whole-number score moves the split up to 220, lowered by 8
    EXPECT_EQ(*rectOut.at(20, 8), 255);
    EXPECT_EQ(*rectOut.at(5, 8), 0);
    // This rectangle runs from column 0 to the last column, 29, and is refused with the same -2.
    EXPECT_EQ(FM_Otsu_Local_Rect(nullptr, grey.m, all.m, FRRect{0, 0, 29, 10}, 0, rectOut.m, &score), -2);
}

TEST(FmGreyStat, KMeans)
{
    // Three colour blocks, the third with noise: k-means with quantile seeds
    // separates them.
    std::mt19937 rng(12);
    // Each block is ten columns wide, so x / 10 is the true class.
    Img c(30, 30, 3), labels(30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            uint8_t* p = c.at(x, y);
            const int cls = x / 10;
            p[0] = static_cast<uint8_t>(cls == 0 ? 20 : cls == 1 ? 120 : 220 + static_cast<int>(rng() % 20));
            p[1] = static_cast<uint8_t>(cls == 0 ? 30 : cls == 1 ? 110 : 210 + static_cast<int>(rng() % 20));
            p[2] = static_cast<uint8_t>(cls == 0 ? 40 : cls == 1 ? 100 : 200 + static_cast<int>(rng() % 20));
        }
    int32_t centres[9];
    ASSERT_EQ(FM_KmeansInitial(nullptr, c.m, 3, centres), 0);
    // Thresholds count at or below a grey value: the first block's grey is
    // the first threshold, so it is class 1 and class 0 stays empty.
    EXPECT_EQ(centres[0], 0);
    // Centres are stored three channels at a time, so index 3 is the first channel of class 1.
    EXPECT_EQ(centres[3], 20);
    ASSERT_EQ(FM_KmeansNew(nullptr, c.m, 3, labels.m), 0);
    // From those seeds the first block takes class 1, the others share the
    // third centre until it splits them.
    EXPECT_EQ(*labels.at(5, 5), 1);
    // Only the difference is checked, because the number a class ends up with depends on how the
    // seeds fall.
    EXPECT_NE(*labels.at(15, 5), *labels.at(5, 5));
    EXPECT_EQ(FM_KmeansNew(nullptr, c.m, 1, labels.m), -4002);
    // Covers only the first two blocks, so two classes are enough for the masked pixels.
    Img half(30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            *half.at(x, y) = 255;
    ASSERT_EQ(FM_kmeansNew_local(nullptr, c.m, half.m, 2, labels.m), 0);
    EXPECT_LE(*labels.at(5, 5), 1);
    // Two classes from the central third: a bright square on a dark field.
    Img blob(30, 30, 3), two(30, 30);
    // The square covers 8 to 21 and so contains the whole central third, 10 to 19, from which the
    // bright class starts.
    for (int y = 8; y < 22; ++y)
        for (int x = 8; x < 22; ++x)
            std::memset(blob.at(x, y), 200, 3);
    FM_Kmeans(blob.m, two.m);
    // (9, 9) is in the square but outside the central third, so its label must come from its
    // colour and not from the starting region.
    EXPECT_EQ(*two.at(9, 9), 255);
    EXPECT_EQ(*two.at(2, 2), 0);
    Img region(30, 30), twoLocal(30, 30);
    region.fill(255);
    EXPECT_EQ(FM_Kmeans_local(blob.m, region.m, twoLocal.m), 0);
    EXPECT_EQ(*twoLocal.at(9, 9), 255);
    // One colour: no label moves.
    Img flat(12, 12, 3), three(12, 12);
    flat.fill(90);
    ASSERT_EQ(FM_Kmeans3(flat.m, three.m), 0);
    // On a flat image the starting labels remain, and the three points read them directly: 255 in
    // the middle, 128 near the top left and 0 near the bottom left.
    EXPECT_EQ(*three.at(1, 1), 128);
    EXPECT_EQ(*three.at(5, 5), 255);
    EXPECT_EQ(*three.at(1, 10), 0);
}

TEST(FmGreyStat, Arithmetic)
{
    Img a(3, 1), b(3, 1), out(3, 1);
    *a.at(0, 0) = 10, *b.at(0, 0) = 20;
    *a.at(1, 0) = 200, *b.at(1, 0) = 100;
    ASSERT_EQ(FM_ImgAbstract(a.m, b.m, out.m), 0);
    // Bytes wrap instead of saturating: 10 - 20 = -10 becomes 246, and below 200 + 100 = 300
    // becomes 44.
    EXPECT_EQ(*out.at(0, 0), 246);
    ASSERT_EQ(FM_ImgAdd(a.m, b.m, out.m), 0);
    EXPECT_EQ(*out.at(1, 0), 44);
    ASSERT_EQ(FM_ImgIntersect(a.m, b.m, out.m), 0);
    // The intersection is the smaller value, 100; a bitwise AND of 200 and 100 would give 64.
    EXPECT_EQ(*out.at(1, 0), 100);
    Img big(5, 2);
    // The 3 x 1 image is placed in the top left corner of the 5 x 2 one, and what it does not
    // cover is filled with 7.
    ASSERT_EQ(FM_MakeSameSize(big.m, a.m, 7), 0);
    EXPECT_EQ(*big.at(1, 0), 200);
    EXPECT_EQ(*big.at(4, 0), 7);
    EXPECT_EQ(*big.at(0, 1), 7);
    Img colour(3, 1, 3);
    // Sizes may differ here but channel counts may not, while FM_ImgAdd also insists on equal
    // sizes.
    EXPECT_EQ(FM_MakeSameSize(big.m, colour.m, 7), -4002);
    EXPECT_EQ(FM_ImgAdd(a.m, big.m, out.m), -4002);
}
