// Connected-component labelling against OpenCV's connectedComponentsWithStats
// and the cases the region filters rely on.

#include "face/matting/FMLabel.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

namespace {

// Runs the labeller once on a copy of the matrix and keeps the result for the checks. It owns both
// images and the region list.
struct Labelled
{
    FMMyImg* input;
    FMMyImg* labels;
    FMRegion* regions = nullptr;
    int32_t n = 0;
    Labelled(const cv::Mat& m, int32_t background = 0)
    {
        // The labeller works on 32-bit, one-channel images, so each pixel is an int32_t behind the
        // byte row pointers.
        input = FM_CreateImg(nullptr, m.cols, m.rows, 32, 1);
        labels = FM_CreateImg(nullptr, m.cols, m.rows, 32, 1);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x)
                at(input, x, y) = m.at<int32_t>(y, x);
        n = FM_Connectivity_labeling2(nullptr, input, background, labels, &regions);
    }
    ~Labelled()
    {
        // The labeller allocates the region list and the caller frees it with std::free. With no
        // list the pointer is null, which free accepts.
        std::free(regions);
        FM_ReleaseImg(nullptr, &input);
        FM_ReleaseImg(nullptr, &labels);
    }
    // Takes x before y, the reverse of cv::Mat::at, which takes the row first.
    static int32_t& at(FMMyImg* img, int x, int y) { return reinterpret_cast<int32_t*>(img->rows[y])[x]; }
};

cv::Mat randomMask(int w, int h, int density, std::mt19937& rng)
{
    cv::Mat m(h, w, CV_32S);
    // density is a percentage. Set pixels get values from 1 to 5, so neighbours often differ in
    // value and still have to join.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<int32_t>(y, x) = static_cast<int>(rng() % 100) < density ? 1 + static_cast<int>(rng() % 5) : 0;
    return m;
}

void expectLikeOpenCv(const cv::Mat& m)
{
    Labelled ours(m);
    cv::Mat bin = m != 0;
    // The labeller ignores row 0 and column 0, so they are cleared here before OpenCV counts them.
    bin.row(0).setTo(0);
    bin.col(0).setTo(0);
    cv::Mat cvLabels, stats, centroids;
    // OpenCV counts the background as label 0, hence the - 1. Label numbers are compared one by
    // one below, so the numbering order matters as well as the grouping.
    const int cvN = cv::connectedComponentsWithStats(bin, cvLabels, stats, centroids, 8, CV_32S, cv::CCL_SAUF) - 1;
    ASSERT_EQ(ours.n, cvN);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            ASSERT_EQ(Labelled::at(ours.labels, x, y), cvLabels.at<int32_t>(y, x)) << x << "," << y;
    std::vector<int64_t> area(cvN + 1, 0), sx(cvN + 1, 0), sy(cvN + 1, 0);
    // Area and centre leave out the last row and column although the box includes them, so
    // OpenCV's own area cannot serve and the sums are made here.
    for (int y = 1; y < m.rows - 1; ++y)
        for (int x = 1; x < m.cols - 1; ++x) {
            const int l = cvLabels.at<int32_t>(y, x);
            ++area[l], sx[l] += x, sy[l] += y;
        }
    for (int k = 1; k <= cvN; ++k) {
        const FMRegion& g = ours.regions[k - 1];
        EXPECT_EQ(g.label, k);
        EXPECT_EQ(g.left, stats.at<int>(k, cv::CC_STAT_LEFT));
        EXPECT_EQ(g.top, stats.at<int>(k, cv::CC_STAT_TOP));
        // Our right and bottom edges are inclusive: left 2 with width 5 gives right 6.
        EXPECT_EQ(g.right, stats.at<int>(k, cv::CC_STAT_LEFT) + stats.at<int>(k, cv::CC_STAT_WIDTH) - 1);
        EXPECT_EQ(g.bottom, stats.at<int>(k, cv::CC_STAT_TOP) + stats.at<int>(k, cv::CC_STAT_HEIGHT) - 1);
        EXPECT_EQ(g.area, area[k]);
        // A region lying wholly in the last row or column has area 0, and dividing by it must be
        // avoided.
        if (area[k] > 0) {
            EXPECT_EQ(g.centreX, sx[k] / area[k]);
            EXPECT_EQ(g.centreY, sy[k] / area[k]);
        }
    }
}

} // namespace

TEST(FmLabel, EqualsOpenCvOnRandomMasks)
{
    std::mt19937 rng(8);
    // Low densities give many small regions; high ones force many provisional labels to merge. The
    // 3-wide size leaves a single column that counts towards the area.
    for (int density : {5, 30, 50, 70, 95})
        for (auto [w, h] : {std::pair<int, int>{37, 23}, {64, 64}, {3, 50}, {120, 7}})
            expectLikeOpenCv(randomMask(w, h, density, rng));
}

TEST(FmLabel, TwoThousandIsolatedPixels)
{
    // 2,000 isolated pixels on a lattice: far past a fixed table of 1,024.
    cv::Mat m = cv::Mat::zeros(102, 162, CV_32S);
    int placed = 0;
    // Steps of 2 leave a gap between pixels even diagonally, so none join. Each row holds 80, and
    // 2,000 are placed after 25 rows.
    for (int y = 1; y < 101 && placed < 2000; y += 2)
        for (int x = 1; x < 161 && placed < 2000; x += 2, ++placed)
            m.at<int32_t>(y, x) = 9;
    expectLikeOpenCv(m);
    Labelled l(m);
    EXPECT_EQ(l.n, 2000);
}

TEST(FmLabel, TheFiltersCases)
{
    cv::Mat one = cv::Mat::zeros(4, 4, CV_32S);
    one.at<int32_t>(1, 1) = 1;
    Labelled a(one);
    ASSERT_EQ(a.n, 1);
    EXPECT_EQ(a.regions[0].left, 1);
    EXPECT_EQ(a.regions[0].bottom, 1);
    EXPECT_EQ(a.regions[0].area, 1);
    EXPECT_EQ(a.regions[0].centreX, 1);
    cv::Mat diag = cv::Mat::zeros(5, 5, CV_32S);
    diag.at<int32_t>(1, 1) = 3;
    diag.at<int32_t>(2, 2) = 7;   // other values on background 0 join
    Labelled b(diag);
    // Touching at a corner is enough, since connectivity is 8-way.
    EXPECT_EQ(b.n, 1);
    // Row 0 and column 0 never count; the last row counts in the box, not the area.
    cv::Mat edge = cv::Mat::zeros(4, 4, CV_32S);
    edge.at<int32_t>(0, 2) = 1;
    edge.at<int32_t>(2, 0) = 1;
    edge.at<int32_t>(2, 2) = 1;
    edge.at<int32_t>(3, 2) = 1;
    Labelled c(edge);
    ASSERT_EQ(c.n, 1);
    EXPECT_EQ(c.regions[0].bottom, 3);
    EXPECT_EQ(c.regions[0].area, 1);
    EXPECT_EQ(Labelled::at(c.labels, 2, 3), 1);   // final label in the last row too
    EXPECT_EQ(Labelled::at(c.labels, 2, 0), 0);
    // A region only in the last column: area 0, its box centre.
    cv::Mat last = cv::Mat::zeros(6, 4, CV_32S);
    last.at<int32_t>(2, 3) = 1;
    last.at<int32_t>(4, 3) = 1;
    Labelled d(last);
    // The two pixels are two rows apart, so they stay separate regions.
    ASSERT_EQ(d.n, 2);
    EXPECT_EQ(d.regions[0].area, 0);
    // With no counted pixels there is no mean, so the centre falls back to the box, here the
    // single row 2.
    EXPECT_EQ(d.regions[0].centreY, 2);
    EXPECT_EQ(FM_Connectivity_labeling2(nullptr, nullptr, 0, d.labels, &d.regions), -4003);
}

TEST(FmLabel, RowTableFormAndThePickOfARegion)
{
    cv::Mat m = cv::Mat::zeros(20, 30, CV_32S);
    m(cv::Rect(2, 2, 5, 5)).setTo(1);     // 25 pixels, near the reference
    m(cv::Rect(15, 10, 10, 8)).setTo(1);  // 80 pixels, far
    m.at<int32_t>(0, 5) = 1;              // row 0: cleared by the row-table form
    FMMyImg* in = FM_CreateImg(nullptr, 30, 20, 32, 1);
    FMMyImg* lab = FM_CreateImg(nullptr, 30, 20, 32, 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            Labelled::at(in, x, y) = m.at<int32_t>(y, x);
    FMRegion* list = nullptr;
    ASSERT_EQ(FM_Connectivity_labeling(nullptr, in, 0, lab, &list), 2);
    // The row-table form changes its input, so a caller that needs row 0 must keep a copy.
    EXPECT_EQ(Labelled::at(in, 5, 0), 0);
    EXPECT_EQ(list[1].centreX, 19);   // columns 15 to 24: 19.5 in single precision, truncated
    std::free(list);
    FRRect box{};
    // The larger one wins: 80 >= 1.8 x 25.
    EXPECT_EQ(FM_Maxregion_labeling(nullptr, in, 0, &box, FRRect{0, 0, 8, 8}), 80);
    EXPECT_EQ(box.left, 15);
    // The box is inclusive: rows 10 to 17 make up the 8 rows.
    EXPECT_EQ(box.bottom, 17);
    // The input is rewritten as the result: the chosen region becomes 255 and the other is erased.
    EXPECT_EQ(Labelled::at(in, 3, 3), 0);
    EXPECT_EQ(Labelled::at(in, 16, 11), 255);
    // The previous call overwrote the mask, so it is filled again before the second variant runs.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            Labelled::at(in, x, y) = m.at<int32_t>(y, x);
    EXPECT_EQ(FM_Maxregion_labeling2(nullptr, in, 0, &box, FRRect{0, 0, 8, 8}), 80);
    // This variant keeps the rejected region, marked 64, instead of erasing it.
    EXPECT_EQ(Labelled::at(in, 3, 3), 64);
    FMMyImg* empty = FM_CreateImg(nullptr, 5, 5, 32, 1);
    // With nothing set there is no region to pick, and the returned area is 0.
    EXPECT_EQ(FM_Maxregion_labeling(nullptr, empty, 0, &box, FRRect{0, 0, 5, 5}), 0);
    FM_ReleaseImg(nullptr, &in);
    FM_ReleaseImg(nullptr, &lab);
    FM_ReleaseImg(nullptr, &empty);
}
