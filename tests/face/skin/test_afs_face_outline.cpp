// The skin mask kept within each face's outline: the contour points and an
// arc over the forehead, half the eye line's distance to the chin above
// the eyes. A face whose 95-point set has no usable contour keeps the whole
// mask.

#include "face/skin/AFSSkinMask.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An upright face on a 400 x 400 frame: eyes at y 160 (outer corners at x
// 150 and 250), chin at (200, 300), contour from (120, 170) round to (280,
// 170). The arc's top is then at 160 - (300 - 160) / 2 = 90.
FRFaceLandmarks uprightFace()
{
    FRFaceLandmarks m{};
    m.count = 95;
    const __tag_point contour[7] = {{120, 170}, {125, 220}, {145, 265}, {200, 300},
                                    {255, 265}, {275, 220}, {280, 170}};
    for (int k = 0; k < 7; ++k)
        m.points[3 * k] = contour[k];
    m.points[39] = {150, 160};
    m.points[57] = {250, 160};
    return m;
}

struct Mask
{
    std::vector<uint8_t> cells = std::vector<uint8_t>(100 * 100, 255);
    FRMask m{cells.data(), 100, 100, 100, FRRect{0, 0, 100, 100}};
    // The cell holding frame pixel (x, y) at scale 4.
    uint8_t at(int x, int y) const { return cells[size_t(y / 4) * 100 + x / 4]; }
};

} // namespace

TEST(AFSFaceOutline, ContourAndForeheadArc)
{
    const FRFaceLandmarks m = uprightFace();
    __tag_point o[12];
    ASSERT_TRUE(AFSFaceOutline(m, o));
    EXPECT_EQ(o[0].x, 280); // the contour from its last point round to its first
    EXPECT_EQ(o[6].x, 120);
    EXPECT_EQ(o[9].x, 200); // the arc's top over the eye line's middle
    EXPECT_EQ(o[9].y, 90);

    // Sets that give no outline: another count, a contour no wider than the
    // eyes (a set whose points all sit in one place), a chin on the eye line.
    FRFaceLandmarks other = m;
    other.count = 39;
    EXPECT_FALSE(AFSFaceOutline(other, o));
    FRFaceLandmarks narrow = m;
    for (int k = 0; k <= 18; ++k)
        narrow.points[k] = {200, 200};
    EXPECT_FALSE(AFSFaceOutline(narrow, o));
    FRFaceLandmarks flat = m;
    flat.points[9] = {200, 165};
    EXPECT_FALSE(AFSFaceOutline(flat, o));
}

TEST(AFSFaceOutline, MaskCellsOutsideTheFaceAreCleared)
{
    const FRFaceLandmarks faces[2] = {uprightFace(), uprightFace()};
    Mask mask;
    ASSERT_EQ(AFSKeepWithinFaces(nullptr, &mask.m, faces, 1, 4), 0);
    struct Place
    {
        const char* what;
        int x, y;
        bool kept;
    };
    const Place places[] = {{"a cheek", 165, 220, true},
                            {"the forehead", 200, 110, true},
                            {"the chin", 200, 290, true},
                            {"the hair above the arc", 200, 70, false},
                            {"the background beside the temple", 90, 170, false},
                            {"the neck below the chin", 200, 330, false},
                            {"a corner of the frame", 10, 10, false}};
    for (const Place& p : places)
        EXPECT_EQ(mask.at(p.x, p.y), p.kept ? 255 : 0) << p.what;

    // A second face without a usable outline keeps the whole mask.
    FRFaceLandmarks pair[2] = {uprightFace(), uprightFace()};
    pair[1].count = 16;
    Mask whole;
    ASSERT_EQ(AFSKeepWithinFaces(nullptr, &whole.m, pair, 2, 4), 0);
    EXPECT_EQ(whole.at(10, 10), 255);
    EXPECT_EQ(whole.at(200, 70), 255);
}
