// The search's first passes evaluated ahead on the whole pool against each
// item's own walk, window after window: the same boxes and orientation
// codes, exactly, on every photo the detector's tests use, upright and in
// both quarter turns.
#include "face/detect/AFDEngine.h"
#include "face/detect/AFDSearch.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

struct Box
{
    int32_t left, top, right, bottom, code;
    bool operator==(const Box& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom && code == o.code;
    }
};

std::vector<Box> detect(const cv::Mat& bgr)
{
    cv::Mat ycc;
    cv::cvtColor(bgr, ycc, cv::COLOR_BGR2YCrCb);
    const int w = bgr.cols & ~1, h = bgr.rows;
    std::vector<uint8_t> yuyv(size_t(w) * 2 * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            const cv::Vec3b a = ycc.at<cv::Vec3b>(y, x), b = ycc.at<cv::Vec3b>(y, x + 1);
            uint8_t* o = &yuyv[(size_t(y) * w + x) * 2];
            o[0] = a[0];
            o[1] = uint8_t((a[2] + b[2] + 1) / 2);
            o[2] = b[0];
            o[3] = uint8_t((a[1] + b[1] + 1) / 2);
        }
    AFDEngine* e = nullptr;
    EXPECT_EQ(AFD_InitialFaceEngine(nullptr, &e, 2, 32, 32), AFD_OK);
    __tag_IMG_OFFSCREEN img{};
    img.format = IMG_FMT_YUYV;
    img.width = w;
    img.height = h;
    img.plane[0] = yuyv.data();
    img.pitch[0] = 2 * w;
    std::vector<FRRect> rects(32);
    std::vector<int32_t> codes(32);
    AFDFaceResult res{rects.data(), 0, codes.data()};
    EXPECT_EQ(AFD_StillImageFaceDetection(nullptr, e, &img, 1, &res, nullptr, nullptr, nullptr, nullptr), AFD_OK);
    AFD_UninitialFaceEngine(nullptr, e);
    std::vector<Box> out;
    for (int i = 0; i < res.count; ++i)
        out.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom, codes[i]});
    return out;
}

} // namespace

TEST(SearchAhead, SameBoxesAsTheWalkAloneOnEveryPhotoAndTurn)
{
    int faces = 0;
    for (const char* name : {"astronaut.png", "grace_hopper.jpg", "coffee.png", "chelsea.png", "camera.png",
                             "baboon.jpg", "fruits.jpg", "building.jpg"}) {
        const cv::Mat upright = cv::imread(std::string(PX_TEST_DATA_DIR "/") + name, cv::IMREAD_COLOR);
        ASSERT_FALSE(upright.empty()) << name;
        for (int turn : {-1, int(cv::ROTATE_90_CLOCKWISE), int(cv::ROTATE_90_COUNTERCLOCKWISE)}) {
            cv::Mat m = upright;
            if (turn >= 0)
                cv::rotate(upright, m, turn);
            FDSetFirstPassAhead(false);
            const std::vector<Box> alone = detect(m);
            FDSetFirstPassAhead(true);
            const std::vector<Box> ahead = detect(m);
            EXPECT_TRUE(alone == ahead) << name << " turn " << turn << ": " << alone.size() << " vs " << ahead.size();
            faces += int(alone.size());
        }
    }
    // The portraits' faces in every turn at least (and what the detector
    // alone takes for faces elsewhere, which the document's check drops).
    EXPECT_GE(faces, 6);
}
