// Two real portraits as YUYV and NV21 frames, with the landmark tracker's
// 39 points placed in a 95-point set as the face salon does (everything
// else 0): kinds 0-2 at intensity 100 change the face region only, in both
// size modes. A probe writes each result as a PNG beside the test binary.

#include "reshape_test_photos.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

using namespace reshape_photos;

TEST(FPPhotos, KindsZeroToTwoOnRealPortraits)
{
    for (int i = 0; i < 2; ++i) {
        const Photo& photo = reshapePhotos()[i];
        const cv::Mat bgr = cv::imread(photo.file, cv::IMREAD_COLOR);
        ASSERT_FALSE(bgr.empty()) << photo.file << " is missing";
        std::vector<__tag_point> pts = landmarks95(bgr, photo.box);
        FRRect rect = {int32_t(photo.box.x), int32_t(photo.box.y), int32_t(photo.box.x + photo.box.width),
                       int32_t(photo.box.y + photo.box.height)};
        int32_t orient = 1;
        FPFaceInfo info = {&rect, &orient, 1, pts.data(), 95};
        const std::string stem = std::string(photo.file).substr(std::string(photo.file).rfind('/') + 1);
        for (uint32_t f : {IMG_FMT_YUYV, IMG_FMT_NV21})
            for (int kind : {FP_RESHAPE_EYE_FACE, FP_RESHAPE_SLIM_FACE, FP_RESHAPE_BIG_EYE})
                for (int mode : {1, 2}) {
                    SCOPED_TRACE(testing::Message() << stem << " " << std::hex << f << std::dec << " kind " << kind
                                                    << " mode " << mode);
                    const TestFrame in = toFrame(bgr, f);
                    TestFrame out = in;
                    FPReshapeHandle* h = nullptr;
                    ASSERT_EQ(FPInit(kind, mode, &h), 0);
                    int32_t pair[2] = {100, 100};
                    FPSetIntensity(h, pair);
                    ASSERT_EQ(FPTransform(h, &out.img, &info, nullptr), 0);
                    const FRRect region = h->regions->rects[0];
                    FPUnInit(h);
                    // The region holds the face box's centre; outside it
                    // nothing changed, inside the face moved.
                    const int cx = rect.left + (rect.right - rect.left) / 2, cy = rect.top + (rect.bottom - rect.top) / 2;
                    EXPECT_TRUE(cx > region.left && cx < region.right && cy > region.top && cy < region.bottom);
                    int changed = 0;
                    for (int r = 0; r < bgr.rows; ++r)
                        for (int c = 0; c < bgr.cols; ++c) {
                            const bool in_region = c >= region.left && c < region.right && r >= region.top &&
                                                   r < region.bottom;
                            if (!in_region)
                                ASSERT_EQ(out.luma(r, c), in.luma(r, c)) << r << "," << c;
                            else
                                changed += out.luma(r, c) != in.luma(r, c);
                        }
                    EXPECT_GT(changed, kind == FP_RESHAPE_BIG_EYE ? 200 : 1000);
                    if (mode == 2) {
                        const std::string name = std::string(PX_TEST_BINARY_DIR) + "/reshape_" +
                                                 stem.substr(0, stem.find('.')) + (f == IMG_FMT_YUYV ? "_yuyv" : "_nv21") +
                                                 "_kind" + std::to_string(kind) + ".png";
                        EXPECT_TRUE(cv::imwrite(name, toBgr(out)));
                    }
                }
    }
}
