// The strip loop and block pass on a real portrait (grace_hopper.jpg,
// 512 x 600, YUYV) under the face image library's face mask at the scale
// the skin context would pick (4): soften 100 lowers the Laplacian
// variance of the luma on the skin, and nothing changes outside the
// strips' pixel rectangles. The probe writes the photo before and after
// and the mask as PNGs beside the test binary.
#include "face/image/FRFaceMask.h"
#include "face/image/FRImg.h"
#include "face/image/FRImgFmt.h"
#include "face/image/FRMask.h"
#include "face/skin/FRCleanStrip.h"

#include "skin_photo_util.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

struct Owned
{
    FRImg img{};
    Owned(uint32_t f, int w, int h) { EXPECT_EQ(FRImgCreate(nullptr, &img, f, w, h), 0); }
    ~Owned() { FRImgRelease(nullptr, &img); }
};

using skintest::bgrOf;
using skintest::laplacianVariance;
using skintest::lumaOf;

long collect(void* user, const FRRect* block)
{
    static_cast<std::vector<FRRect>*>(user)->push_back(*block);
    return 0;
}

} // namespace

TEST(FRFltPhoto, GraceHopperSoften100)
{
    const cv::Mat bgr = cv::imread(std::string(PX_TEST_DATA_DIR) + "/grace_hopper.jpg", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty()) << "tests/data/grace_hopper.jpg is missing";
    const FRImg src = skintest::bgrImage(bgr);
    Owned frame(FR_FMT_YUYV, bgr.cols, bgr.rows);
    ASSERT_EQ(FRImgFmtTrans(&src, &frame.img), 0);

    const int f = 4;
    FRMask mask{};
    ASSERT_EQ(FRMaskCreate(nullptr, &mask, bgr.cols / f, bgr.rows / f), 0);
    FRMaskSet(&mask, 0);
    const FRRect face{155, 104, 155 + 224, 104 + 224};
    ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &face, 1, nullptr, nullptr, f, f, &mask, nullptr, 0),
              0);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            mask.data[y * mask.pitch + x] &= 0xFE;
    mask.valid = {0, 0, mask.width, mask.height};

    FRCleanParam p{};
    FRCleanRegionParam(&p, FRCleanPyramidLevels(int64_t(f) * f * mask.width * mask.height), 100, 0x103, 0, 0,
                       FR_FMT_YUYV);
    std::vector<FRRect> strips;
    ASSERT_EQ(FRCleanStrips(&mask, f, &p, int64_t(bgr.cols) * bgr.rows, FR_FMT_YUYV, collect, &strips), 0);
    ASSERT_FALSE(strips.empty());

    const cv::Mat before = lumaOf(frame.img);
    const cv::Mat beforeBgr = bgrOf(frame.img);
    ASSERT_EQ(FRSkinClean_LineByLine(nullptr, &frame.img, &mask, f, &p, &frame.img), 0);
    const cv::Mat after = lumaOf(frame.img);

    // The strips' pixel rectangles, as the block pass aligns them (8 with
    // the chroma planes).
    cv::Mat inBlocks(bgr.rows, bgr.cols, CV_8U, cv::Scalar(0));
    for (const FRRect& r : strips) {
        const int x0 = (r.left * f + 7) / 8 * 8, x1 = std::min(r.right * f / 8 * 8, bgr.cols);
        const int y0 = r.top * f, y1 = std::min(r.bottom * f, bgr.rows);
        if (x1 > x0 && y1 > y0)
            inBlocks(cv::Rect(x0, y0, x1 - x0, y1 - y0)).setTo(255);
    }
    const cv::Mat afterBgr = bgrOf(frame.img);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x)
            if (!inBlocks.at<uint8_t>(y, x)) {
                ASSERT_EQ(afterBgr.at<cv::Vec3b>(y, x), beforeBgr.at<cv::Vec3b>(y, x)) << x << "," << y;
            }

    // Laplacian variance on the skin (mask cells of at least 128).
    cv::Mat m(mask.height, mask.width, CV_8U, mask.data, mask.pitch), skin;
    cv::resize(m, skin, before.size(), 0, 0, cv::INTER_NEAREST);
    skin = skin >= 128;
    ASSERT_GT(cv::countNonZero(skin), 5000);
    const double vb = laplacianVariance(before, skin), va = laplacianVariance(after, skin);
    EXPECT_LT(va, 0.8 * vb) << vb << " -> " << va;

    const std::string dir = PX_TEST_BINARY_DIR;
    cv::imwrite(dir + "/grace_hopper_before.png", beforeBgr);
    cv::imwrite(dir + "/grace_hopper_soften100.png", afterBgr);
    cv::imwrite(dir + "/grace_hopper_mask.png", m);
    FRMaskRelease(nullptr, &mask);
}
