// Blemish removal's size limit for a spot, which follows the face: a spot
// region may hold at most A / 1024 working pixels (A the area of the face's
// widened rectangle), half that in the central region of the lower face.
// On the synthetic skin a painted spot of 8 pixels grows into a region of
// about 21 pixels and one of 9 pixels into about 41 (a 7 x 7 box): on a
// 200-pixel face (A = 256 x 256, a central limit of 32) the 9-pixel spot in
// the central region stays while the 8-pixel one beside it goes, and the
// same 9-pixel spot outside that region (limit 64) goes; on a 250-pixel
// face (A = 320 x 320, central limit 50) the central 9-pixel spot goes too.

#include "face/skin/AFSBlemish.h"
#include "face/skin/blemish_test_face.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using blemishtest::Spot;

struct Row
{
    const char* what;
    int side;      // the face rectangle's width and height
    Spot spot;     // in the frame
    bool removed;
};

} // namespace

TEST(AFSBlemishLimit, SpotRegionsAboveTheFacesLimitStay)
{
    // Face rectangles from (120, 120): the central region of an upright
    // face is the middle half of the area's width over the third quarter of
    // its height, from the widened area's corner at (96, 96).
    const Row rows[] = {
        {"200-px face: 8-px spot, central (region of 21 under 32)", 200, {180, 245, 8}, true},
        {"200-px face: 9-px spot, central (region of 41 over 32)", 200, {180, 245, 9}, false},
        {"200-px face: 9-px spot, upper cheek (41 under 64)", 200, {140, 170, 9}, true},
        {"250-px face: 9-px spot, central (41 under 50)", 250, {205, 270, 9}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FRImg img{};
        ASSERT_EQ(FRImgCreate(nullptr, &img, FR_FMT_YUYV, 420, 420), 0);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                // The synthetic face's skin from its middle, all of it face.
                const int luma = blemishtest::baseLuma(x + 190, y + 190) - blemishtest::spotDepth(row.spot, x, y);
                FRImgSetPixel(&img, x, y, uint32_t(std::max(0, luma)) << 16 | 112u << 8 | 150u);
            }
        std::vector<uint8_t> skin(105 * 105, 255);
        const FRMask mask{skin.data(), 105, 105, 105, FRRect{0, 0, 105, 105}};
        const FRRect face{120, 120, 120 + row.side, 120 + row.side};
        const double before = blemishtest::contrast(&img, row.spot);
        ASSERT_GT(before, 20.0);
        ASSERT_EQ(FRFaceDeBlemish(nullptr, &img, &face, &mask, &img, nullptr, 1, nullptr, nullptr), 0);
        const double after = blemishtest::contrast(&img, row.spot);
        if (row.removed)
            EXPECT_LT(after, 0.3 * before) << "contrast " << before << " -> " << after;
        else
            EXPECT_GT(after, 0.9 * before) << "contrast " << before << " -> " << after;
        FRImgRelease(nullptr, &img);
    }
}
