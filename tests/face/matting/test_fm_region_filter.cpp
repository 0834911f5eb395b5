// The region filter: short-run erasing by the hairline and sides, the keep
// rules for neck and landmark pieces, upright coordinates and the fringe.

#include "face/matting/FMRegionFilter.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

struct Mask
{
    FMMyImg* m;
    Mask(int w, int h) : m(FM_CreateImg(nullptr, w, h, 8, 1)) {}
    ~Mask() { FM_ReleaseImg(nullptr, &m); }
    cv::Mat view() const { return cv::Mat(m->height, m->width, CV_8U, m->data, m->step); }
    uint8_t at(int x, int y) const { return m->rows[y][x]; }
};

FMFaceRec faceOf(FRRect r, int orientation = 0, std::vector<__tag_point>* points = nullptr)
{
    return {r, orientation, points ? static_cast<int32_t>(points->size()) : 0, points ? points->data() : nullptr};
}

} // namespace

TEST(FmRegionFilter, ShortRuns)
{
    Mask m(20, 10);
    cv::Mat v = m.view();
    v.at<uint8_t>(5, 3) = 255;                  // a single pixel: always erased
    v(cv::Rect(6, 6, 4, 1)).setTo(255);         // 4 below the hairline, inside the sides: stays
    v(cv::Rect(14, 2, 3, 1)).setTo(255);        // 3 above the hairline: erased
    v(cv::Rect(16, 8, 4, 2)).setTo(255);        // in the corner: its runs reach the right and bottom edges
    const FMLineLimits l{2, 4, 12};
    ASSERT_EQ(FM_Line_Erase(m.m, &l, 5), 0);
    EXPECT_EQ(m.at(3, 5), 0);
    EXPECT_EQ(m.at(7, 6), 0);   // its columns: vertical runs of 1, erased too
    EXPECT_EQ(m.at(15, 2), 0);
    EXPECT_EQ(m.at(19, 8), 255);
    EXPECT_EQ(m.at(16, 9), 255);
    Mask block(20, 10);
    block.view()(cv::Rect(6, 5, 4, 3)).setTo(255);
    ASSERT_EQ(FM_Line_Erase(block.m, &l, 5), 0);
    EXPECT_EQ(cv::countNonZero(block.view()), 12);   // 4 x 3 inside the limits stays
    ASSERT_EQ(FM_Line_Erase2(block.m, 3), 0);
    EXPECT_EQ(cv::countNonZero(block.view()), 0);    // rows of 4 stay, then columns of 3 go
    EXPECT_EQ(FM_Line_Erase(nullptr, &l, 5), -4002);
    std::vector<__tag_point> pts = {{1, 2}, {3, 4}};
    ASSERT_EQ(FM_RotatePts(90, 10, 8, pts.data(), 2), 0);
    EXPECT_EQ(pts[0].x, 5);
    EXPECT_EQ(pts[0].y, 1);
}

TEST(FmRegionFilter, MainComponentAndTheNeck)
{
    const int w = 240, h = 260;
    const FRRect rect{60, 20, 180, 170};   // 120 wide, 150 high
    auto scene = [&](int neckDx, int orientation) {
        Mask m(w, h);
        cv::Mat v = m.view();
        cv::ellipse(v, cv::Point(120, 95), cv::Size(55, 75), 0, 0, 360, 255, -1);   // bottom row 170
        v(cv::Rect(110 + neckDx, 173, 20, 20)).setTo(255);                         // 400 pixels, 3 below
        v(cv::Rect(10, 240, 4, 5)).setTo(255);                                     // area 20, far away
        FMFaceRec face = faceOf(rect, orientation);
        EXPECT_EQ(FM_Region_Filter(nullptr, m.m, 1, 0, &face), 0);
        return std::make_pair(m.at(120 + neckDx, 180), m.at(12, 242));
    };
    EXPECT_EQ(scene(0, 0).first, 255);    // centred under the face: kept
    EXPECT_EQ(scene(0, 0).second, 0);     // far: removed
    EXPECT_EQ(scene(60, 0).first, 0);     // moved by half the face width: removed
    // Mode 0 keeps the face only; the face blob itself is kept either way.
    Mask m(w, h);
    cv::ellipse(m.view(), cv::Point(120, 95), cv::Size(55, 75), 0, 0, 360, 255, -1);
    m.view()(cv::Rect(110, 173, 20, 20)).setTo(255);
    FMFaceRec face = faceOf(rect);
    ASSERT_EQ(FM_Region_Filter(nullptr, m.m, 0, 0, &face), 0);
    EXPECT_EQ(m.at(120, 180), 0);
    EXPECT_EQ(m.at(120, 95), 255);
    EXPECT_EQ(FM_Region_Filter(nullptr, nullptr, 1, 0, &face), -4003);
}

TEST(FmRegionFilter, UprightOrientation)
{
    // At 90 degrees the upright y' is the image x: a blob to the image-right
    // of the face counts as below it.
    const int w = 260, h = 240;
    Mask m(w, h);
    cv::Mat v = m.view();
    cv::ellipse(v, cv::Point(95, 120), cv::Size(75, 55), 0, 0, 360, 255, -1);   // right edge 170
    v(cv::Rect(173, 110, 20, 20)).setTo(255);                                  // right of it
    v(cv::Rect(85, 178, 20, 20)).setTo(255);                                   // under it in the image
    FMFaceRec face = faceOf(FRRect{20, 60, 170, 180}, 90);
    ASSERT_EQ(FM_Region_Filter(nullptr, m.m, 1, 0, &face), 0);
    EXPECT_EQ(m.at(180, 120), 255);
    EXPECT_EQ(m.at(95, 185), 0);
}

TEST(FmRegionFilter, LandmarkPiecesAndSparsePoints)
{
    const int w = 240, h = 260;
    std::vector<__tag_point> pts(95, __tag_point{120, 100});
    pts[0] = {70, 40};
    pts[1] = {62, 60};
    pts[17] = {178, 60};
    pts[21] = {100, 60};
    pts[9] = {120, 165};
    pts[94] = {170, 150};
    auto scene = [&](std::vector<__tag_point>& points, int area) {
        Mask m(w, h);
        cv::Mat v = m.view();
        cv::ellipse(v, cv::Point(120, 95), cv::Size(55, 75), 0, 0, 360, 255, -1);
        v(cv::Rect(30, 200, 7, 3)).setTo(255);   // 21 pixels, outside the landmark box: removed
        // A small piece apart from the face, inside the landmark box.
        v(cv::Rect(168, 120, area == 11 ? 11 : 19, 1)).setTo(255);
        v(cv::Rect(168, 121, area == 11 ? 11 : 19, 1)).setTo(255);
        FMFaceRec face = faceOf(FRRect{60, 20, 180, 170}, 0, &points);
        EXPECT_EQ(FM_Region_Filter(nullptr, m.m, 1, 2, &face), 0);
        return std::make_pair(m.at(172, 120), m.at(33, 201));
    };
    const auto full = scene(pts, 11);
    EXPECT_EQ(full.second, 0);
    EXPECT_EQ(full.first, 255);   // inside the landmark box, below half the face: kept by the points
    // The tracker's sparse sets: points 1, 17 and 21 at 0 give hairline 0 and
    // sides 0, so every short run right of column 0 goes.
    std::vector<__tag_point> sparse = pts;
    sparse[1] = sparse[17] = sparse[21] = {0, 0};
    FRRect r{60, 20, 180, 170};
    Mask c(w, h), d(w, h);
    c.view()(cv::Rect(100, 100, 3, 3)).setTo(255);
    d.view()(cv::Rect(100, 100, 3, 3)).setTo(255);
    FM_LineFilterByFeaturePts(c.m, &r, 2, pts.data(), c.m);
    FM_LineFilterByFeaturePts(d.m, &r, 2, sparse.data(), d.m);
    EXPECT_EQ(c.at(101, 101), 255);   // full points: inside the face, kept
    EXPECT_EQ(d.at(101, 101), 0);     // sparse points: right of side 0, erased
    EXPECT_EQ(FM_LineFilterByFeaturePts(c.m, &r, 2, nullptr, c.m), -4002);
}
