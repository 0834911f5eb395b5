// Softening through its context entry on a real portrait (grace_hopper.jpg,
// 512 x 600, YUYV) under the skin mask the context builds from the face's
// rectangle and colours: soften 100 lowers the Laplacian variance of the
// luma on the skin, and nothing changes beyond the reach of the mask's
// blocks. The probe writes the photo before and after and the mask as PNGs
// beside the test binary.
#include "face/image/FRImgFmt.h"
#include "face/skin/AFSSkinFeatures.h"
#include "face/skin/afs_test_support.h"

#include "skin_photo_util.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>

namespace {

using skintest::bgrOf;
using skintest::laplacianVariance;
using skintest::lumaOf;

} // namespace

TEST(AFSFeaturesPhoto, GraceHopperSoften100)
{
    const cv::Mat bgr = cv::imread(std::string(PX_TEST_DATA_DIR) + "/grace_hopper.jpg", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty()) << "tests/data/grace_hopper.jpg is missing";
    const FRImg src = skintest::bgrImage(bgr);
    afstest::Frame frame(bgr.cols, bgr.rows);
    FRImg interior;
    AFS_TransToInteriorImgFmt(&interior, &frame.img);
    ASSERT_EQ(FRImgFmtTrans(&src, &interior), 0);

    afstest::Context ctx(0);
    afstest::Faces faces;
    faces.add({155, 104, 155 + 224, 104 + 224}, 0, 0);
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
    ASSERT_EQ(AFS_SetSoftenLevel(ctx.c, 100), 50);
    const cv::Mat before = lumaOf(interior), beforeBgr = bgrOf(interior);
    ASSERT_EQ(AFS_SkinSoften(ctx.c, &frame.img, &frame.img, nullptr, nullptr), 0);
    const cv::Mat after = lumaOf(interior), afterBgr = bgrOf(interior);

    const FRMask& mask = ctx->skinMask;
    const int f = ctx->maskScale;
    ASSERT_GE(f, 2);
    cv::Mat m(mask.height, mask.width, CV_8U, mask.data, mask.pitch), skin;
    // Beyond the non-zero cells grown by one cell, out to multiples of 8,
    // no block reaches.
    cv::Rect cellsBox = cv::boundingRect(m > 0);
    ASSERT_GT(cellsBox.area(), 0);
    const int x0 = std::max(0, (cellsBox.x - 1) * f / 8 * 8), y0 = std::max(0, (cellsBox.y - 1) * f / 8 * 8);
    const int x1 = std::min(bgr.cols, ((cellsBox.br().x + 1) * f + 7) / 8 * 8);
    const int y1 = std::min(bgr.rows, ((cellsBox.br().y + 1) * f + 7) / 8 * 8);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x)
            if (x < x0 || x >= x1 || y < y0 || y >= y1) {
                ASSERT_EQ(afterBgr.at<cv::Vec3b>(y, x), beforeBgr.at<cv::Vec3b>(y, x)) << x << "," << y;
            }

    cv::resize(m, skin, before.size(), 0, 0, cv::INTER_NEAREST);
    skin = skin >= 128;
    ASSERT_GT(cv::countNonZero(skin), 5000);
    const double vb = laplacianVariance(before, skin), va = laplacianVariance(after, skin);
    EXPECT_LT(va, 0.8 * vb) << vb << " -> " << va;

    const std::string dir = PX_TEST_BINARY_DIR;
    cv::imwrite(dir + "/grace_hopper_afs_before.png", beforeBgr);
    cv::imwrite(dir + "/grace_hopper_afs_soften100.png", afterBgr);
    cv::imwrite(dir + "/grace_hopper_afs_mask.png", m);
}
