// Local measures and shape filters: the signed distance against OpenCV's
// L1 distance transform, and one table case for each of the others.

#include "face/matting/FMLocalMeasure.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>

namespace {

struct Img
{
    FMMyImg* m;
    Img(int w, int h, int depth = 8, int channels = 1) : m(FM_CreateImg(nullptr, w, h, depth, channels)) {}
    ~Img() { FM_ReleaseImg(nullptr, &m); }
    uint8_t& at(int x, int y) { return m->rows[y][x * m->channels]; }
    int32_t v32(int x, int y, int c = 0) const
    {
        return static_cast<int32_t*>(m->data)[(static_cast<size_t>(y) * m->width + x) * m->channels + c];
    }
    cv::Mat view() const { return cv::Mat(m->height, m->width, CV_8UC(m->channels), m->data, m->step); }
};

} // namespace

TEST(FmLocalMeasure, SignedDistanceEqualsTheL1Transform)
{
    Img block(11, 11), dist(11, 11, 32, 1);
    block.view()(cv::Rect(3, 3, 5, 5)).setTo(7);
    ASSERT_EQ(FM_CalcSignedDistance(block.m, dist.m, 7), 0);
    EXPECT_EQ(dist.v32(5, 5), -2);
    EXPECT_EQ(dist.v32(3, 5), 0);
    EXPECT_EQ(dist.v32(2, 5), 1);
    std::mt19937 rng(21);
    for (int trial = 0; trial < 5; ++trial) {
        Img m(40, 30), d(40, 30, 32, 1);
        cv::Mat v = m.view();
        for (int k = 0; k < 6; ++k)
            cv::circle(v, cv::Point(rng() % 40, rng() % 30), 2 + rng() % 8, 255, -1);
        ASSERT_EQ(FM_CalcSignedDistance(m.m, d.m, 255), 0);
        // The boundary: region pixels on the edge or with an 8-neighbour outside.
        cv::Mat eroded;
        cv::erode(v, eroded, cv::Mat::ones(3, 3, CV_8U), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, 0);
        const cv::Mat boundary = (v == 255) & (eroded != 255);
        if (cv::countNonZero(boundary) == 0)
            continue;
        cv::Mat l1;
        cv::distanceTransform(boundary == 0, l1, cv::DIST_L1, 3, CV_32F);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const int expected = static_cast<int>(l1.at<float>(y, x));
                ASSERT_EQ(d.v32(x, y), v.at<uint8_t>(y, x) == 255 ? -expected : expected) << x << "," << y;
            }
    }
}

TEST(FmLocalMeasure, WeightsDeviationsAndEdges)
{
    Img c(5, 4, 8, 3), g(5, 4, 32, 4);
    c.view().setTo(cv::Scalar(10, 10, 10));
    c.m->rows[1][3 * 2] = 13;   // pixel (2, 1) differs by 3 in B
    ASSERT_EQ(FM_Get_Gradient(c.m, g.m), 0);
    EXPECT_EQ(g.v32(1, 1, 3), 2040 / 10);   // right neighbour (2, 1)
    EXPECT_EQ(g.v32(1, 1, 0), 2040);
    Img out(5, 4, 32, 3);
    ASSERT_EQ(FM_Get_variance(c.m, c.m, out.m, 1), 0);
    EXPECT_EQ(out.v32(2, 1, 0), static_cast<int32_t>((65536u / 9 * 8 * 3) >> 16));
    Img mask(5, 4), local(5, 4, 32, 3);
    mask.at(2, 2) = 255;
    ASSERT_EQ(FM_Get_local_variance(c.m, c.m, mask.m, local.m, 1), 0);
    EXPECT_EQ(local.v32(2, 2, 0), 3);
    EXPECT_EQ(local.v32(2, 1, 0), 0);   // not masked: not written
    // One pass of the cascade changes nothing; two darken the rim of the bright area.
    Img e(12, 12);
    e.view()(cv::Rect(3, 3, 6, 6)).setTo(250);
    const cv::Mat before = e.view().clone();
    ASSERT_EQ(FM_WeakenEdge(nullptr, e.m, 1, 1), 0);
    EXPECT_EQ(cv::countNonZero(e.view() != before), 0);
    ASSERT_EQ(FM_WeakenEdge(nullptr, e.m, 1, 2), 0);
    EXPECT_EQ(e.at(3, 5), (250 * 614) >> 10);
    EXPECT_EQ(e.at(5, 5), 250);
    // Runs shorter than 3 go, runs of 3 stay.
    Img l(10, 1);
    l.at(1, 0) = l.at(2, 0) = 255;
    l.at(5, 0) = l.at(6, 0) = l.at(7, 0) = 255;
    int context = 0;
    ASSERT_EQ(FM_Line_Erase_X(l.m, &context, 3), 0);
    EXPECT_EQ(l.at(1, 0), 0);
    EXPECT_EQ(l.at(6, 0), 255);
    EXPECT_EQ(FM_Line_Erase_X(l.m, nullptr, 3), -4003);
}

TEST(FmLocalMeasure, BandsAndShapeFilters)
{
    FMMask src{}, band{};
    FM_MskCreate(nullptr, &src, 20, 20);
    FM_MskCreate(nullptr, &band, 20, 20);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x)
            src.data[y * src.pitch + x] = 255;
    ASSERT_EQ(FM_MskBandRegion(&src, &band, 2, 255, 100), 0);
    EXPECT_EQ(band.data[10 * band.pitch + 3], 100);   // 2 left of the left edge
    EXPECT_EQ(band.data[10 * band.pitch + 10], 0);    // the inside
    EXPECT_EQ(FM_MskBandRegion(&src, &band, 0, 255, 100), -4002);
    FMMask loc{};
    FM_MskCreate(nullptr, &loc, 20, 20);
    ASSERT_EQ(FM_MskBandRegion_loc(&src, &loc, FRRect{0, 0, 10, 20}, 2, 255, 50), 0);
    EXPECT_EQ(loc.data[10 * loc.pitch + 3], 50);
    EXPECT_EQ(loc.data[10 * loc.pitch + 16], 0);   // the right edge lies outside the rectangle
    FM_MskRelease(nullptr, &src);
    FM_MskRelease(nullptr, &band);
    FM_MskRelease(nullptr, &loc);

    // A head on a wider neck: the rows above the neck's widening are cut.
    Img head(60, 80), out(60, 80);
    head.view()(cv::Rect(20, 10, 20, 50)).setTo(255);
    head.view()(cv::Rect(5, 60, 50, 20)).setTo(255);
    head.view()(cv::Rect(2, 2, 3, 1)).setTo(255);   // a short top run
    ASSERT_EQ(FM_Shape_filter(head.m, FRRect{5, 0, 55, 80}, out.m), 0);
    EXPECT_EQ(out.at(3, 2), 0);
    EXPECT_EQ(out.at(30, 30), 255);
    // A dark gap in a face column is ramped over.
    Img face(40, 80);
    face.view().setTo(200);
    face.view()(cv::Rect(0, 25, 40, 6)).setTo(20);
    ASSERT_EQ(FM_Hollow_Fill(face.m, FRRect{0, 0, 40, 80}), 0);
    EXPECT_EQ(face.at(20, 30), 200);
    EXPECT_EQ(face.at(20, 25), 200);
    // The head filter keeps the largest central component and reports its columns.
    Img mask(60, 60), kept(60, 60);
    mask.view()(cv::Rect(15, 10, 30, 40)).setTo(255);
    mask.view()(cv::Rect(50, 20, 9, 3)).setTo(255);   // beyond the head's right tenth
    mask.view()(cv::Rect(2, 52, 4, 1)).setTo(255);    // a short run: erased from the input, kept in the output
    int32_t left = 0, right = 0;
    ASSERT_EQ(FM_Head_Region_Filter(nullptr, mask.m, FRRect{10, 5, 50, 55}, kept.m, &left, &right), 0);
    EXPECT_EQ(left, 15);
    EXPECT_EQ(right, 44);
    EXPECT_EQ(kept.at(57, 21), 0);
    EXPECT_EQ(kept.at(3, 52), 255);
    EXPECT_EQ(mask.at(3, 52), 0);
    Img empty(20, 20), none(20, 20);
    EXPECT_EQ(FM_Head_Region_Filter(nullptr, empty.m, FRRect{0, 0, 20, 20}, none.m, &left, &right), -1);
    // The face filter drops a component high above the face's top fifth.
    Img fm(60, 60), grey(60, 60), fo(60, 60);
    fm.view()(cv::Rect(20, 25, 20, 20)).setTo(255);
    fm.view()(cv::Rect(25, 2, 10, 6)).setTo(255);
    grey.view().setTo(120);
    ASSERT_EQ(FM_Face_Region_Filter(nullptr, fm.m, grey.m, FRRect{10, 10, 50, 55}, fo.m, 0, 59), 0);
    EXPECT_EQ(fo.at(30, 4), 0);
    EXPECT_EQ(fo.at(30, 30), 255);
}
