// The chin-line fade on its own: which points a face's layout gives, and
// the weights it lays over masks worked out by hand (all 255, two blobs,
// skin that ends early), for every walking direction, with the walks that
// reach the mask's first line.
#include "face/image/fr_test_mask.h"
#include "face/skin/AFSSkinMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

namespace {

// A 256 x 192 frame at s = 4: a 64 x 48 mask. The face covers cells 16 to
// 39 across and 12 to 31 down.
constexpr int kW = 256, kH = 192, kS = 4;
constexpr FRRect kFace{64, 48, 160, 128};

FRFaceLandmarks noPoints(int32_t count = 0)
{
    FRFaceLandmarks m{};
    m.count = count;
    return m;
}

TEST(AFSChinPoints, ComeFromTheLayoutOrTheRectangle)
{
    FRFaceLandmarks full = noPoints(95);
    full.points[9] = {1, 2};
    full.points[75] = {3, 4};
    full.points[81] = {5, 6};
    full.points[14] = full.points[8] = full.points[10] = {77, 77};
    AFSChinLine p = AFSChinMouthPoints(full, kFace, 90);
    EXPECT_EQ(p.chin.x, 1);
    EXPECT_EQ(p.mouthA.y, 4);
    EXPECT_EQ(p.mouthB.x, 5);

    FRFaceLandmarks reduced = noPoints(16);
    reduced.points[14] = {7, 8};
    reduced.points[8] = {9, 10};
    reduced.points[10] = {11, 12};
    p = AFSChinMouthPoints(reduced, kFace, 0);
    EXPECT_EQ(p.chin.y, 8);
    EXPECT_EQ(p.mouthA.x, 9);
    EXPECT_EQ(p.mouthB.y, 12);

    FRFaceLandmarks mouth = noPoints(4);
    mouth.points[2] = {50, 50};
    p = AFSChinMouthPoints(mouth, kFace, 0);
    EXPECT_EQ(p.chin.x | p.chin.y | p.mouthA.x | p.mouthA.y | p.mouthB.x | p.mouthB.y, 0);

    // Other counts: from {l 64, t 48, r 160, b 128} by orientation.
    const FRRect odd{-5, -7, 10, 14};   // halves of negative sums truncate toward zero
    struct Case
    {
        int32_t orientation;
        FRRect rect;
        __tag_point chin, a, b;
    };
    const Case cases[] = {
        {0, kFace, {112, 128}, {64, 128}, {160, 128}},
        {44, kFace, {112, 128}, {64, 128}, {160, 128}},
        {45, kFace, {160, 88}, {160, 128}, {160, 48}},
        {134, kFace, {160, 88}, {160, 128}, {160, 48}},
        {135, kFace, {112, 48}, {160, 48}, {64, 48}},
        {224, kFace, {112, 48}, {160, 48}, {64, 48}},
        {225, kFace, {64, 88}, {64, 48}, {64, 128}},
        {314, kFace, {64, 88}, {64, 48}, {64, 128}},
        {315, kFace, {112, 128}, {64, 128}, {160, 128}},
        {-90, kFace, {112, 128}, {64, 128}, {160, 128}},
        {90, odd, {10, 3}, {10, 14}, {10, -7}},
        {180, odd, {2, -7}, {10, -7}, {-5, -7}},
    };
    for (int32_t count : {0, 7, -1, 94}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "count " << count << ", " << c.orientation << " degrees");
            p = AFSChinMouthPoints(noPoints(count), c.rect, c.orientation);
            EXPECT_EQ(p.chin.x, c.chin.x);
            EXPECT_EQ(p.chin.y, c.chin.y);
            EXPECT_EQ(p.mouthA.x, c.a.x);
            EXPECT_EQ(p.mouthA.y, c.a.y);
            EXPECT_EQ(p.mouthB.x, c.b.x);
            EXPECT_EQ(p.mouthB.y, c.b.y);
        }
    }
}

// The weight of a line at distance d from the start of a walk of D lines.
int weight(int d, int D) { return 256 - 256 * d / D; }

// Rectangle-only faces over an all-255 mask: the walk leaves the face
// through the edge the chin lies on and runs to the mask's border.
struct RectFade
{
    int32_t orientation;
    bool byRows;
    int start;   // the start line (row or column)
    int step;
    int D;
};

TEST(AFSFade, RectangleFacesFadeBeyondTheirChinEdge)
{
    const RectFade cases[] = {
        {0, true, 32, +1, 48 - 32},   // below the bottom edge, to the last row
        {90, false, 40, +1, 64 - 40}, // right of the right edge
        {180, true, 12, -1, 12},      // above the top edge, up to row 0
        {270, false, 16, -1, 16},     // left of the left edge, up to column 0
    };
    for (const RectFade& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " degrees");
        FRTestMask mask(kW / kS, kH / kS, 255);
        const AFSChinLine line = AFSChinMouthPoints(noPoints(), kFace, c.orientation);
        ASSERT_EQ(AFSFadeBeyondChin(nullptr, &mask.m, line, kW, kH, kS), 0);
        for (int y = 0; y < mask.m.height; ++y)
            for (int x = 0; x < mask.m.width; ++x) {
                const int pos = c.byRows ? y : x;
                const int d = (pos - c.start) * c.step;
                // The first line of the mask lies beyond the walk's end.
                const bool faded = d >= 0 && d < c.D && pos != 0;
                const int expected = faded ? std::min(255, weight(d, c.D)) : 255;
                ASSERT_EQ(mask.at(x, y), expected) << "cell " << x << ", " << y;
            }
    }
}

// A face turned near 90 degrees, its mouth line close to vertical: the fade
// walks columns away from the mouth.
TEST(AFSFade, NearVerticalMouthLineWalksColumns)
{
    FRTestMask mask(kW / kS, kH / kS, 255);
    FRFaceLandmarks marks = noPoints(95);
    marks.points[75] = {104, 120};
    marks.points[81] = {100, 60};
    marks.points[9] = {150, 92};
    // Mouth centre (102, 90), offset (48, 2): the moved corners (152, 122)
    // and (148, 62), cells (38, 30) and (37, 15). Columns 38 to 63.
    const AFSChinLine line = AFSChinMouthPoints(marks, kFace, 90);
    ASSERT_EQ(AFSFadeBeyondChin(nullptr, &mask.m, line, kW, kH, kS), 0);
    for (int y = 0; y < mask.m.height; ++y)
        for (int x = 0; x < mask.m.width; ++x) {
            const int expected = x >= 38 ? std::min(255, weight(x - 38, 26)) : 255;
            ASSERT_EQ(mask.at(x, y), expected) << "cell " << x << ", " << y;
        }
}

TEST(AFSFade, WalkTowardTheFirstLineStopsThere)
{
    // Chin edge on row 0 walking up, or on column 0 walking left: nothing
    // beyond it, nothing changes.
    for (int32_t orientation : {180, 270}) {
        FRTestMask mask(kW / kS, kH / kS, 255);
        const FRRect atEdge{0, 0, 96, 80};
        const AFSChinLine line = AFSChinMouthPoints(noPoints(), atEdge, orientation);
        ASSERT_EQ(AFSFadeBeyondChin(nullptr, &mask.m, line, kW, kH, kS), 0);
        const auto v = mask.pixels();
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](uint8_t c) { return c == 255; })) << orientation;
    }
    // A chin line on row 0 walking down fades as anywhere else.
    FRTestMask mask(kW / kS, kH / kS, 255);
    const AFSChinLine down = AFSChinMouthPoints(noPoints(), FRRect{64, -40, 160, 0}, 0);
    ASSERT_EQ(AFSFadeBeyondChin(nullptr, &mask.m, down, kW, kH, kS), 0);
    EXPECT_EQ(mask.at(30, 0), 255);
    EXPECT_EQ(mask.at(30, 1), std::min(255, weight(1, 48)));
    EXPECT_EQ(mask.at(30, 47), weight(47, 48));
}

TEST(AFSFade, FourPointsLeaveTheMask)
{
    FRTestMask mask(kW / kS, kH / kS);
    mask.randomise(7, 10);
    const auto before = mask.pixels();
    FRFaceLandmarks mouth = noPoints(4);
    mouth.points[2] = {100, 100};
    mouth.points[3] = {140, 100};
    ASSERT_EQ(AFSFadeBeyondChin(nullptr, &mask.m, AFSChinMouthPoints(mouth, kFace, 0), kW, kH, kS), 0);
    EXPECT_EQ(mask.pixels(), before);
}

// Only the skin connected to the chin line fades, and the walk ends where
// that skin ends.
TEST(AFSFade, OnlyTheConnectedSkinFadesToItsEnd)
{
    // Two blobs side by side: columns 10-30 (rows 0-40) and 40-60 (all
    // rows); the chin line lies in the first one.
    FRTestMask mask(kW / kS, kH / kS);
    for (int y = 0; y < mask.m.height; ++y)
        for (int x = 0; x < mask.m.width; ++x)
            if ((x >= 10 && x <= 30 && y <= 40) || (x >= 40 && x <= 60))
                mask.at(x, y) = 200;
    const FRRect face{56, 48, 112, 128};   // cells 14-28, chin row 32
    ASSERT_EQ(AFSFadeBeyondChin(nullptr, &mask.m, AFSChinMouthPoints(noPoints(), face, 0), kW, kH, kS), 0);
    for (int y = 0; y < mask.m.height; ++y)
        for (int x = 0; x < mask.m.width; ++x) {
            int expected = 0;
            if (x >= 40 && x <= 60)
                expected = 200;
            else if (x >= 10 && x <= 30 && y <= 40)
                expected = y >= 32 ? std::min(200, weight(y - 32, 9)) : 200;
            ASSERT_EQ(mask.at(x, y), expected) << "cell " << x << ", " << y;
        }
}

TEST(AFSFade, ChinLineOnNoSkinFindsTheNearestAndWithoutSkinNothing)
{
    // The segment's middle on a hole: the nearest skin in the rings around
    // it seeds the region; the walk starts at the chin line as always.
    FRTestMask mask(kW / kS, kH / kS, 255);
    for (int x = 20; x < 36; ++x)
        mask.at(x, 32) = 0;
    ASSERT_EQ(AFSFadeBeyondChin(nullptr, &mask.m, AFSChinMouthPoints(noPoints(), kFace, 0), kW, kH, kS), 0);
    EXPECT_EQ(mask.at(28, 32), 0);
    EXPECT_EQ(mask.at(28, 40), weight(8, 16));
    EXPECT_EQ(mask.at(5, 47), weight(15, 16));

    FRTestMask empty(kW / kS, kH / kS);
    ASSERT_EQ(AFSFadeBeyondChin(nullptr, &empty.m, AFSChinMouthPoints(noPoints(), kFace, 0), kW, kH, kS), 0);
    const auto v = empty.pixels();
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](uint8_t c) { return c == 0; }));
}

// Points outside the frame are brought to its edge.
TEST(AFSFade, PointsOutsideTheFrameAreClamped)
{
    FRTestMask mask(kW / kS, kH / kS, 255);
    FRFaceLandmarks marks = noPoints(95);
    marks.points[75] = {-500, 150};
    marks.points[81] = {900, 150};
    marks.points[9] = {200, 160};
    // Moved by (0, 10): y 160, cell row 40; columns clamp to 0 and 63.
    ASSERT_EQ(AFSFadeBeyondChin(nullptr, &mask.m, AFSChinMouthPoints(marks, kFace, 0), kW, kH, kS), 0);
    EXPECT_EQ(mask.at(0, 39), 255);
    EXPECT_EQ(mask.at(0, 41), weight(1, 8));
    EXPECT_EQ(mask.at(63, 47), weight(7, 8));

    // The widest rectangle there is: its middle and the clamping do not
    // overflow; its bottom edge lies beyond the frame, so nothing is below.
    FRTestMask wide(kW / kS, kH / kS, 255);
    const FRRect all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    const AFSChinLine edge = AFSChinMouthPoints(noPoints(), all, 0);
    EXPECT_EQ(edge.chin.x, 0);
    ASSERT_EQ(AFSFadeBeyondChin(nullptr, &wide.m, edge, kW, kH, kS), 0);
    EXPECT_EQ(wide.at(10, 47), 255);
}

} // namespace
