// The clone beside OpenCV's seamless clone (NORMAL_CLONE) on BGR images
// with smooth synthetic textures, at full resolution: the two solve nearly
// the same equation, so away from the mask's edge (the mask eroded by 3
// pixels) they agree within a few levels. The textures are smooth: the
// clone takes the boundary's values without the template's difference
// across the mask's edge, which OpenCV's keeps.

#include "face/skin/ASMCClone.h"

#include "face/skin/asmc_test_util.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

namespace {

TEST(ASMCCloneOpenCV, AgreesWithNormalCloneAwayFromTheEdge)
{
    struct Case
    {
        int tw, th;
        double cx, cy, r;
        int x, y, seed;
    };
    const Case cases[] = {
        {64, 64, 31.5, 31.5, 26, 60, 40, 1},
        {96, 72, 47, 35, 30, 36, 52, 4},
        {80, 80, 40, 39, 34, 20, 24, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.tw << " x " << k.th);
        cv::Mat dst = asmcSmoothImage(220, 170, k.seed);
        cv::Mat src = asmcSmoothImage(k.tw, k.th, k.seed + 10);
        src -= cv::Scalar::all(25);
        cv::Mat ours = dst.clone();
        cv::Mat maskOurs(k.th, (k.tw + 3) & ~3, CV_8U, cv::Scalar(0)), maskCv(k.th, k.tw, CV_8U, cv::Scalar(0));
        for (int y = 0; y < k.th; ++y)
            for (int x = 0; x < k.tw; ++x)
                if (asmcDisc(x, y, k.cx, k.cy, k.r)) {
                    maskOurs.at<uchar>(y, x) = 128;
                    maskCv.at<uchar>(y, x) = 255;
                }
        FRSCHandle* h = nullptr;
        ASSERT_EQ(ASMC_Create(nullptr, 0, &h), 0);
        FRImg t = asmcRecordOf(src, ASMC_FMT_BGR), d = asmcRecordOf(ours, ASMC_FMT_BGR);
        FRImg m{};
        m.width = k.tw;
        m.height = k.th;
        m.format = ASMC_FMT_GREY;
        m.chunky.pitch = static_cast<int32_t>(maskOurs.step);
        m.chunky.data = maskOurs.data;
        ASSERT_EQ(ASMC_SetImgTemplate(h, &t), 0);
        ASSERT_EQ(ASMC_SetMskTemplate(h, &m), 0);
        ASSERT_EQ(ASMC_Clone(h, &d, k.x, k.y, &d, 0, nullptr), 0);
        ASMC_Release(h);

        // OpenCV places the centre of the mask's bounding box.
        const cv::Rect box = cv::boundingRect(maskCv);
        const cv::Point centre(k.x + box.x + box.width / 2, k.y + box.y + box.height / 2);
        cv::Mat theirs;
        cv::seamlessClone(src, dst, maskCv, centre, theirs, cv::NORMAL_CLONE);

        cv::Mat inner;
        cv::erode(maskCv, inner, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7)));
        double sum = 0;
        int n = 0, worst = 0;
        for (int y = 0; y < k.th; ++y)
            for (int x = 0; x < k.tw; ++x) {
                if (!inner.at<uchar>(y, x))
                    continue;
                const cv::Vec3b a = ours.at<cv::Vec3b>(k.y + y, k.x + x), b = theirs.at<cv::Vec3b>(k.y + y, k.x + x);
                for (int c = 0; c < 3; ++c) {
                    const int diff = std::abs(int(a[c]) - int(b[c]));
                    sum += diff;
                    worst = std::max(worst, diff);
                    ++n;
                }
            }
        const double mean = sum / n;
        std::printf("seamless clone %dx%d vs OpenCV NORMAL_CLONE: mean %.2f, max %d levels\n", k.tw, k.th, mean, worst);
        RecordProperty("mean_difference", std::to_string(mean));
        RecordProperty("max_difference", worst);
        EXPECT_LE(mean, 3.0);
    }
}

} // namespace
