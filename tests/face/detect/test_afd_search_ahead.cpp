// The search's first passes evaluated ahead on the whole pool against each
// item's own walk, window after window: the same boxes and orientation
// codes, exactly, on every photo the detector's tests use, upright and in
// both quarter turns.
#include "afd_photo_detect.h"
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
    std::vector<int32_t> codes;
    const std::vector<FRRect> rects = afdtest::detectRects(bgr, &codes);
    std::vector<Box> out;
    for (size_t i = 0; i < rects.size(); ++i)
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
