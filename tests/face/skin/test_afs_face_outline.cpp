// The skin mask for softening and whitening: kept within each face's
// outline (the contour points and an arc over the forehead, half the eye
// line's distance to the chin above the eyes), fading in from its edge,
// without the eyes and lips. A face whose 95-point set has no usable
// contour keeps the whole mask.

#include "face/image/FRImg.h"
#include "face/skin/AFSSkinMask.h"
#include "face/skin/FRCleanStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

TEST(AFSFaceOutline, MaskCellsOutsideTheFaceAreClearedAndTheEdgeFadesIn)
{
    const FRFaceLandmarks faces[2] = {uprightFace(), uprightFace()};
    Mask mask;
    ASSERT_EQ(AFSKeepWithinFaces(nullptr, &mask.m, faces, 1, 4, true), 0);
    // The outline is 160 pixels wide: the mask fades in over 8 pixels
    // inside the contour and over 24 below the forehead's arc.
    struct Place
    {
        const char* what;
        int x, y;
        int low, high;
    };
    const Place places[] = {{"a cheek", 165, 220, 255, 255},
                            {"the middle of the forehead", 200, 150, 255, 255},
                            {"above the chin", 200, 270, 255, 255},
                            {"the forehead just below the arc", 200, 95, 1, 110},
                            {"the forehead 20 pixels below the arc", 200, 110, 150, 240},
                            {"the chin's edge", 200, 293, 1, 200},
                            {"the hair above the arc", 200, 70, 0, 0},
                            {"the background beside the temple", 90, 170, 0, 0},
                            {"the neck below the chin", 200, 330, 0, 0},
                            {"a corner of the frame", 10, 10, 0, 0}};
    for (const Place& p : places) {
        EXPECT_GE(mask.at(p.x, p.y), p.low) << p.what;
        EXPECT_LE(mask.at(p.x, p.y), p.high) << p.what;
    }
    // Down the middle of the forehead the mask only rises, and is whole a
    // cell past the fade.
    for (int y = 92; y < 124; y += 4)
        EXPECT_LE(mask.at(200, y), mask.at(200, y + 4)) << "at y " << y;
    EXPECT_EQ(mask.at(200, 122), 255);

    // Without the fade (softening alone) the cells inside keep their value
    // up to the outline.
    Mask sharp;
    ASSERT_EQ(AFSKeepWithinFaces(nullptr, &sharp.m, faces, 1, 4, false), 0);
    EXPECT_EQ(sharp.at(200, 95), 255) << "the forehead just below the arc";
    EXPECT_EQ(sharp.at(200, 293), 255) << "the chin's edge";
    EXPECT_EQ(sharp.at(200, 70), 0) << "the hair above the arc";

    // A second face without a usable outline keeps the whole mask.
    FRFaceLandmarks pair[2] = {uprightFace(), uprightFace()};
    pair[1].count = 16;
    Mask whole;
    ASSERT_EQ(AFSKeepWithinFaces(nullptr, &whole.m, pair, 2, 4, true), 0);
    EXPECT_EQ(whole.at(10, 10), 255);
    EXPECT_EQ(whole.at(200, 70), 255);
}

TEST(AFSFaceOutline, EyesAndLipsLeaveTheSofteningMask)
{
    // Eye rings of 40 x 16 pixels around (170, 160) and (230, 160), an outer
    // lip line of 70 x 30 around (200, 250), each as 12 points on an
    // ellipse.
    FRFaceLandmarks m = uprightFace();
    const auto ring = [&m](int first, double cx, double cy, double ax, double ay) {
        for (int k = 0; k < 12; ++k) {
            const double t = k * 3.14159265358979 / 6;
            m.points[first + k] = {int(std::lround(cx + ax * std::cos(t))), int(std::lround(cy + ay * std::sin(t)))};
        }
    };
    ring(39, 170, 160, 20, 8);
    ring(51, 230, 160, 20, 8);
    ring(75, 200, 250, 35, 15);
    Mask mask;
    AFSCutEyesAndMouths(&mask.m, &m, 1, 4, false);
    struct Place
    {
        const char* what;
        int x, y;
        bool kept;
    };
    const Place places[] = {{"an iris", 170, 160, false},       {"the other iris", 230, 160, false},
                            {"the teeth", 200, 250, false},      {"a lip's edge", 228, 250, false},
                            {"the cheek below an eye", 170, 195, true}, {"between the eyes", 200, 175, true},
                            {"the chin below the lips", 200, 280, true}};
    for (const Place& p : places)
        EXPECT_EQ(mask.at(p.x, p.y), p.kept ? 255 : 0) << p.what;

    // With the fade (a change of tone) the same cells are cut, and the cells
    // just beyond the cut rise back to the mask over a cell and a half: the
    // cell below the lips' cut (4 pixels from it) is partly kept.
    Mask faded;
    AFSCutEyesAndMouths(&faded.m, &m, 1, 4, true);
    for (const Place& p : places)
        EXPECT_EQ(faded.at(p.x, p.y), p.kept ? 255 : 0) << p.what;
    EXPECT_EQ(mask.at(200, 273), 255);
    EXPECT_GT(faded.at(200, 273), 100);
    EXPECT_LT(faded.at(200, 273), 230);

    // Rings left empty, and rings a few cells wide, cut nothing.
    FRFaceLandmarks tracked = uprightFace();
    Mask whole;
    AFSCutEyesAndMouths(&whole.m, &tracked, 1, 4, false);
    EXPECT_EQ(whole.cells, std::vector<uint8_t>(100 * 100, 255));
    FRFaceLandmarks small = m;
    for (int k = 0; k < 12; ++k)
        small.points[39 + k] = {170 + (m.points[39 + k].x - 170) / 4, 160 + (m.points[39 + k].y - 160) / 4};
    Mask coarse;
    AFSCutEyesAndMouths(&coarse.m, &small, 1, 4, false);
    EXPECT_EQ(coarse.at(170, 160), 255) << "an eye of 10 pixels at cells of 4";

    // An eye of 16 x 8 pixels (a face of about 120 pixels at cells of 4) is
    // cut, with the cells its corners and lids reach into: the cells whose
    // centres the grown ring holds would leave the lids' half of the iris
    // at the fade's top.
    FRFaceLandmarks little = uprightFace();
    for (int k = 0; k < 12; ++k) {
        const double t = k * 3.14159265358979 / 6;
        little.points[39 + k] = {int(std::lround(171 + 8 * std::cos(t))), int(std::lround(162 + 4 * std::sin(t)))};
    }
    Mask fine;
    AFSCutEyesAndMouths(&fine.m, &little, 1, 4, false);
    for (const auto& [x, y] : {std::pair{171, 162}, {163, 162}, {179, 162}, {171, 158}, {171, 166}})
        EXPECT_EQ(fine.at(x, y), 0) << "the eye at " << x << ", " << y;
    EXPECT_EQ(fine.at(171, 175), 255) << "the cheek below it";
}

// Softening decides per block of 8 x 8 pixels by one mask cell's weight;
// the result then fades to the photo pixel by pixel where the mask falls
// off, so that a hole of a few cells (a small face's eye) keeps its pixels
// although the blocks around it reach into it.
TEST(AFSFaceOutline, AHoleInTheSofteningMaskKeepsItsPixels)
{
    const int f = 4, W = 64, H = 48;
    FRImg img{};
    ASSERT_EQ(FRImgCreate(nullptr, &img, FR_FMT_YUYV, W * f, H * f), 0);
    std::mt19937 rng(5);
    for (int y = 0; y < H * f; ++y)
        for (int x = 0; x < W * f; ++x)
            FRImgSetPixel(&img, x, y, uint32_t(130 + rng() % 40) << 16 | 112u << 8 | 150u);
    std::vector<uint32_t> before;
    for (int y = 0; y < H * f; ++y)
        for (int x = 0; x < W * f; ++x)
            before.push_back(FRImgGetPixel(&img, x, y));
    // Skin everywhere but a hole of 5 x 3 cells off the 8-pixel grid.
    std::vector<uint8_t> cells(size_t(W) * H, 255);
    for (int y = 13; y < 16; ++y)
        for (int x = 21; x < 26; ++x)
            cells[size_t(y) * W + x] = 0;
    FRMask mask{cells.data(), W, W, H, FRRect{0, 0, W, H}};
    ASSERT_EQ(FRCleanRegions(nullptr, &img, &img, &mask, f, 1, 100, 0x103, 0, 0), 0);
    int changedInHole = 0, changedOutside = 0, outside = 0;
    for (int y = 0; y < H * f; ++y)
        for (int x = 0; x < W * f; ++x) {
            const bool changed = FRImgGetPixel(&img, x, y) != before[size_t(y) * W * f + x];
            // Between the hole's cell centres the mask reads 0; from a cell
            // beyond its edge on it reads full skin.
            if (x >= 21 * f + f / 2 && x < 25 * f + f / 2 && y >= 13 * f + f / 2 && y < 15 * f + f / 2)
                changedInHole += changed;
            else if (x < 20 * f || x >= 27 * f || y < 12 * f || y >= 17 * f) {
                changedOutside += changed;
                ++outside;
            }
        }
    FRImgRelease(nullptr, &img);
    EXPECT_EQ(changedInHole, 0);
    EXPECT_GT(changedOutside, outside / 2);
}

// The skin mask's scale: a face narrower than 16 cells at the frame's
// scale takes a finer one, while the mask stays within four times the
// cells (a 40-pixel face in a photo of 550 x 340 is 20 cells wide, not 10).
TEST(AFSFaceOutline, ASmallFaceGetsAFinerSkinMask)
{
    struct Case
    {
        int w, h, face, s;
    };
    const Case cases[] = {{550, 340, 0, 4},      {550, 340, 40, 2},     {550, 340, 64, 4},   {550, 340, 63, 2},
                          {1920, 1080, 40, 4},   {1920, 1080, 200, 8},  {5472, 3648, 40, 16}, {256, 256, 10, 2},
                          {8000, 6000, 100, 32}, {8000, 6000, 2000, 64}};
    for (const Case& c : cases) {
        const int s = AFSMaskScale(c.w, c.h, c.face);
        EXPECT_EQ(s, c.s) << c.w << " x " << c.h << ", a face of " << c.face;
        EXPECT_LE(int64_t(c.w / s) * (c.h / s), 4 * 32768);
    }
}
