// The Lomo effect lights the photo row by row from a one-channel vignette:
// the same bytes as the whole-image float pipeline it replaced (the red
// curve, a three-channel float mask blurred, a float copy of the photo
// multiplied by it and converted back), written out here as the reference.
#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcv_stylise.h"

#include "haze_test_util.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

cv::Mat wholeImageLomo(const cv::Mat& src)
{
    std::vector<cv::Mat> planes;
    cv::split(src, planes);
    cv::LUT(planes[2], pxcv::lomoCurve(), planes[2]);
    cv::Mat dst;
    cv::merge(planes, dst);
    cv::Mat mask(src.size(), CV_32FC3, cv::Scalar::all(0.3));
    cv::circle(mask, cv::Point(src.cols / 2, src.rows / 2), src.cols / 3, cv::Scalar::all(1.0), -1, cv::LINE_8);
    cv::blur(mask, mask, cv::Size(std::max(1, src.cols / 3), std::max(1, src.cols)));
    cv::Mat lit;
    dst.convertTo(lit, CV_32F);
    cv::multiply(lit, mask, lit);
    lit.convertTo(dst, CV_8U);
    return dst;
}

} // namespace

TEST(LomoRows, SameBytesAsTheWholeImagePipelineAndInPlace)
{
    const cv::Mat coffee = hazetest::coffee();
    cv::Mat noise(37, 91, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat tall;
    cv::resize(coffee, tall, cv::Size(120, 333));
    for (const cv::Mat& photo : {coffee, noise, tall, cv::Mat(cv::Mat(1, 1, CV_8UC3, cv::Scalar(9, 99, 199)))}) {
        SCOPED_TRACE(testing::Message() << photo.cols << " x " << photo.rows);
        const cv::Mat want = wholeImageLomo(photo);
        cv::Mat out;
        pxcv::lomo(photo, out);
        ASSERT_EQ(out.size(), photo.size());
        EXPECT_EQ(cv::norm(out, want, cv::NORM_INF), 0.0);
        cv::Mat same = photo.clone();
        pxcv::lomo(same, same);
        EXPECT_EQ(cv::norm(same, want, cv::NORM_INF), 0.0);
    }
}
