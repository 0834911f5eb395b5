// The rounded box of the face masks, the crop with a black surround and the
// histogram picture.

#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcv_drawing.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

TEST(PxcvDrawing, RoundedBoxRadiusFollowsTheHeightAndZeroIsThePlainPolygon)
{
    // Radius 0: exactly the polygon of the four corners (one past the last
    // column and row, as the outline is given).
    cv::Mat box = cv::Mat::zeros(80, 80, CV_8UC1);
    cv::filledRoundedRectangle(box, cv::Point(10, 12), cv::Size(40, 30), cv::Scalar(255), 8, 1, 0.f);
    cv::Mat polygon = cv::Mat::zeros(80, 80, CV_8UC1);
    const std::vector<cv::Point> corners = {{10, 12}, {50, 12}, {50, 42}, {10, 42}};
    cv::fillConvexPoly(polygon, corners, cv::Scalar(255), 8, 0);
    EXPECT_EQ(cv::countNonZero(box != polygon), 0);

    // 0.1 of the height: 100 x 50 gets radius 5, 50 x 100 radius 10. The
    // corner pixel and its neighbours on the edges stay clear, and the
    // points where the arcs meet the edges are set.
    struct Case
    {
        cv::Size size;
        int radius;
    };
    for (const Case c : {Case{{100, 50}, 5}, Case{{50, 100}, 10}}) {
        SCOPED_TRACE(c.radius);
        cv::Mat m = cv::Mat::zeros(140, 140, CV_8UC1);
        const cv::Point tl(20, 20);
        cv::filledRoundedRectangle(m, tl, c.size, cv::Scalar(255), 8, 1, 0.1f);
        EXPECT_EQ(m.at<uchar>(tl.y, tl.x), 0);
        EXPECT_EQ(m.at<uchar>(tl.y + c.radius, tl.x), 255);
        EXPECT_EQ(m.at<uchar>(tl.y, tl.x + c.radius), 255);
        EXPECT_EQ(m.at<uchar>(tl.y + 1, tl.x), 0);
        EXPECT_EQ(m.at<uchar>(tl.y, tl.x + 1), 0);
        EXPECT_EQ(m.at<uchar>(tl.y + c.size.height / 2, tl.x + c.size.width / 2), 255);
        // The far corner is rounded the same way.
        EXPECT_EQ(m.at<uchar>(tl.y + c.size.height, tl.x + c.size.width), 0);
        EXPECT_EQ(m.at<uchar>(tl.y + c.size.height - c.radius, tl.x + c.size.width), 255);
    }

    // Anti-aliased, the rounded corners have partly covered pixels.
    cv::Mat aa = cv::Mat::zeros(140, 140, CV_8UC1);
    cv::filledRoundedRectangle(aa, cv::Point(20, 20), cv::Size(100, 100), cv::Scalar(255), 16, 1, 0.1f);
    const cv::Mat corner = aa(cv::Rect(18, 18, 12, 12));
    EXPECT_GT(cv::countNonZero((corner > 0) & (corner < 255)), 0);
}

TEST(PxcvDrawing, CropKeepsThePartInsideAndBlackensTheRest)
{
    cv::Mat src(60, 80, CV_8UC3);
    cv::randu(src, cv::Scalar::all(1), cv::Scalar::all(255));
    std::vector<int> inside = {10, 5, 30, 20};
    cv::Mat dst;
    cv::crop(src, dst, inside);
    ASSERT_EQ(dst.size(), cv::Size(30, 20));
    EXPECT_EQ(cv::norm(dst, src(cv::Rect(10, 5, 30, 20)), cv::NORM_INF), 0);

    std::vector<int> left = {-10, 0, 40, 20};
    cv::crop(src, dst, left);
    ASSERT_EQ(dst.size(), cv::Size(40, 20));
    EXPECT_EQ(cv::countNonZero(dst(cv::Rect(0, 0, 10, 20)).reshape(1)), 0);
    EXPECT_EQ(cv::norm(dst(cv::Rect(10, 0, 30, 20)), src(cv::Rect(0, 0, 30, 20)), cv::NORM_INF), 0);

    std::vector<int> outside = {500, 500, 8, 6};
    cv::crop(src, dst, outside);
    ASSERT_EQ(dst.size(), cv::Size(8, 6));
    EXPECT_EQ(cv::countNonZero(dst.reshape(1)), 0);

    std::vector<int> shortRect = {1, 2};
    cv::crop(src, dst, shortRect);
    EXPECT_TRUE(dst.empty());
}

TEST(PxcvDrawing, HistogramPictureHasABarPerBinScaledToTheTallest)
{
    cv::Mat src(10, 10, CV_8UC1, cv::Scalar(0));
    src(cv::Rect(0, 0, 10, 5)).setTo(200); // 50 pixels of 200, 50 of 0
    src.at<uchar>(9, 9) = 100;             // one pixel of 100
    cv::Mat dst(100, 512, CV_8UC3, cv::Scalar::all(7));
    cv::calcGrayHistImage(src, dst);
    // Two columns per bin; the bins of 0 and 200 (49 and 50 pixels) reach
    // (nearly) the top, the bin of 100 stays low, empty bins are white.
    EXPECT_EQ(dst.at<cv::Vec3b>(1, 401), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(dst.at<cv::Vec3b>(99, 200), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(dst.at<cv::Vec3b>(50, 200), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(dst.at<cv::Vec3b>(50, 300), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(dst.at<cv::Vec3b>(10, 1), cv::Vec3b(0, 0, 0));
}
