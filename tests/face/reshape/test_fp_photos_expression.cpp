// A real portrait (grace_hopper.jpg) as a YUYV frame with the tracker's 39
// points in a 95-point set: smile, cheek lift and nose highlight at
// intensity 100 change only their regions. A probe writes each result as a
// PNG beside the test binary.

#include "reshape_test_photos.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

using namespace reshape_photos;

// Runs three kinds in turn on one portrait, giving each a new handle and a new copy of the frame
// so that no result feeds the next. The landmarks and face box are built once and shared through
// info, which points at the locals rect, orient and pts. After each transform the luma of the
// result is compared with the untouched input, pixel by pixel.
TEST(FPPhotos, ExpressionKindsOnARealPortrait)
{
    const Photo& photo = reshapePhotos()[1];
    const cv::Mat bgr = cv::imread(photo.file, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty()) << photo.file << " is missing";
    std::vector<__tag_point> pts = landmarks95(bgr, photo.box);
    FRRect rect = {int32_t(photo.box.x), int32_t(photo.box.y), int32_t(photo.box.x + photo.box.width),
                   int32_t(photo.box.y + photo.box.height)};
    int32_t orient = 1;
    FPFaceInfo info = {&rect, &orient, 1, pts.data(), 95};
    for (int kind : {FP_RESHAPE_SMILE, FP_RESHAPE_CHEEK_LIFT, FP_RESHAPE_NOSE_HIGHLIGHT}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        const TestFrame in = toFrame(bgr, IMG_FMT_YUYV);
        TestFrame out = in;
        FPReshapeHandle* h = nullptr;
        ASSERT_EQ(FPInit(kind, 2, &h), 0);
        int32_t pair[2] = {100, 0};
        FPSetIntensity(h, pair);
        ASSERT_EQ(FPTransform(h, &out.img, &info, nullptr), 0);
        // The rectangles are reached through the handle, so they are copied out before FPUnInit
        // ends its life.
        std::vector<FRRect> regions(h->regions->rects, h->regions->rects + h->regions->count);
        FPUnInit(h);
        ASSERT_FALSE(regions.empty());
        int changed = 0;
        for (int r = 0; r < bgr.rows; ++r)
            for (int c = 0; c < bgr.cols; ++c) {
                bool inside = false;
                for (const FRRect& q : regions)
                    inside = inside || (c >= q.left && c < q.right && r >= q.top && r < q.bottom);
                if (!inside) {
                    // A fatal assertion stops at the first stray pixel instead of reporting
                    // thousands.
                    ASSERT_EQ(out.luma(r, c), in.luma(r, c)) << r << "," << c;
                }
                // Pixels outside have just been proved equal, so this sum counts changes inside
                // the regions alone.
                changed += out.luma(r, c) != in.luma(r, c);
            }
        EXPECT_GT(changed, 100);
        const std::string name = std::string(PX_TEST_BINARY_DIR) + "/reshape_grace_hopper_yuyv_kind" +
                                 std::to_string(kind) + ".png";
        EXPECT_TRUE(cv::imwrite(name, toBgr(out)));
    }
}
