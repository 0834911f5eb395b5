// Teeth whitening end to end on a drawn face (skin, red lips, bright
// yellowish teeth with dark gaps) whose landmarks are a 95-point set that
// holds only the tracker's 39 positions: the mask finds the teeth and not
// the lips, the teeth brighten and lose their yellow, nothing outside the
// face box changes; a closed mouth changes nothing, a one-row mouth fails,
// 16 and 4 points work, other counts are refused, boxes that leave the
// frame run clean.
#include "face/image/FRImgFmt.h"
#include "face/skin/AFSComplexion.h"
#include "face/skin/AFSMend.h"
#include "face/skin/AFSTeeth.h"
#include "face/skin/AFSToothMask.h"
#include "face/skin/afs_tone_support.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace {

using afstest::Context;
using afstest::Faces;
using afstest::Frame;
using afstone::interior;
using afstone::pixel;

// Where the tracker's 39 points sit in a 95-point set.
constexpr int kTrackerSlots[39] = {0,  3,  6,  9,  12, 15, 18, 39, 41, 42, 43, 45, 47, 48, 49, 51, 53, 54, 55, 57,
                                   59, 60, 61, 67, 70, 75, 77, 78, 79, 81, 83, 84, 85, 88, 89, 90, 92, 93, 94};

// The colour comes back packed as pixel() gives it: Y in bits 16 to 23, U in 8 to 15, V in 0 to 7.
// The tests compare and subtract these words directly, so both sides have to keep that order.
uint32_t fromRgb(int r, int g, int b)
{
    uint32_t v;
    FRRGB2YUV(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b), &v);
    return v;
}

enum class Mouth { Open, Closed, OneRow };

// The drawn face: geometry in frame pixels.
struct DrawnFace
{
    // The shapes nest: the teeth lie inside the lips and the lips inside the face. The teeth
    // corner (160, 230) gives (-20 / 40)^2 + (-6 / 20)^2 = 0.34, under 1. Keep this true when
    // moving a constant, since colour() paints teeth only where lips() holds, while tooth() does
    // not ask.
    static constexpr int W = 360, H = 380;
    static constexpr int cx = 180, cy = 190, ax = 80, ay = 92;   // face ellipse
    static constexpr int mx = 180, my = 236, lx = 40, ly = 20;   // lips ellipse
    static constexpr int tx0 = 160, tx1 = 200, ty0 = 230, ty1 = 242;   // teeth
    static constexpr FRRect box{90, 100, 270, 280};

    static bool lips(int x, int y)
    {
        const double ex = double(x - mx) / lx, ey = double(y - my) / ly;
        return ex * ex + ey * ey < 1.0;
    }
    static bool teethArea(int x, int y) { return x >= tx0 && x < tx1 && y >= ty0 && y < ty1; }
    static bool nearTeeth(int x, int y, int d)
    {
        return x >= tx0 - d && x < tx1 + d && y >= ty0 - d && y < ty1 + d;
    }
    // The last of each eight columns is dark: 167, 175, 183, 191 and 199. That leaves five teeth
    // of 7 x 12 pixels, 420 in all.
    static bool gap(int x) { return (x - tx0) % 8 == 7; }
    static bool tooth(int x, int y) { return teethArea(x, y) && !gap(x); }

    // The shapes are tested from the outside in, so the first one that misses decides the colour.
    // The teeth have to be tested before the lip red is returned, or they would be painted over.
    static uint32_t colour(int x, int y, Mouth m)
    {
        const double ex = double(x - cx) / ax, ey = double(y - cy) / ay;
        if (ex * ex + ey * ey >= 1.0)
            return fromRgb(90, 100, 120);
        if (m == Mouth::OneRow)
            return x >= mx - 30 && x < mx + 30 && y == my ? fromRgb(170, 50, 60) : skin(x, y);
        if (lips(x, y)) {
            if (m == Mouth::Closed)
                return y == my ? fromRgb(90, 30, 35) : fromRgb(170, 50, 60);
            if (teethArea(x, y))
                return gap(x) ? fromRgb(40, 28, 28) : fromRgb(225, 215, 180);
            return fromRgb(170, 50, 60);
        }
        return skin(x, y);
    }
    // The luma steps through 150 to 154, so the skin is not perfectly flat: (180, 200) gives 3860
    // % 5 = 0 and 150, its right neighbour 3867 % 5 = 2 and 152.
    static uint32_t skin(int x, int y) { return (150u + uint32_t(x * 7 + y * 13) % 5) << 16 | 110u << 8 | 150u; }

    static std::vector<__tag_point> landmarks()
    {
        std::vector<__tag_point> full(95, __tag_point{0, 0});
        auto set = [&](int i, int x, int y) { full[i] = {x, y}; };
        // Contour 0, 3, ..., 18 around the lower face; eyes, nose, mouth.
        for (int k = 0; k <= 6; ++k) {
            // The angle falls from pi to 0, so the contour runs from the left side over the chin
            // to the right: slot 0 is (100, 190), slot 9 is (180, 277) and slot 18 is (260, 190).
            const double a = M_PI * (1.0 - k / 6.0);
            set(k * 3, cx + int(ax * std::cos(a)), cy + int(ay * std::sin(a) * 0.95));
        }
        const int eyeY = 160;
        // Pairs of slot and x for one eye. The other eye is its mirror image twelve slots on: slot
        // 45 at x 160 gives slot 57 at 360 - 160 = 200.
        const int eyes[8][2] = {{39, 130}, {41, 140}, {42, 150}, {43, 140}, {45, 160}, {47, 150}, {48, 140}, {49, 150}};
        for (const auto& e : eyes) {
            set(e[0], e[1], eyeY + (e[0] == 41 || e[0] == 42 ? -5 : e[0] >= 47 ? 5 : 0));
            set(e[0] + 12, 2 * cx - e[1], eyeY);
        }
        set(67, 170, 205);
        set(70, 190, 205);
        set(75, mx - lx, my);
        set(77, mx - 15, my - ly + 3);
        set(78, mx, my - ly);
        set(79, mx + 15, my - ly + 3);
        set(81, mx + lx, my);
        set(83, mx + 15, my + ly - 3);
        set(84, mx, my + ly);
        set(85, mx - 15, my + ly - 3);
        // The inner lip line follows the teeth rectangle round: 88 to 90 go left to right along
        // its top, 92 to 94 right to left along its bottom.
        for (int i : {88, 89, 90})
            set(i, mx - 20 + (i - 88) * 20, ty0);
        for (int i : {92, 93, 94})
            set(i, mx + 20 - (i - 92) * 20, ty1);
        // The inner corners 87 and 91 are not among the tracker's slots. They repeat the outer
        // corners, and are kept by hand below so that the clearing loop does not wipe them.
        full[87] = full[75];
        full[91] = full[81];
        // Only the tracker's positions hold points.
        std::vector<bool> keep(95, false);
        for (int s : kTrackerSlots)
            keep[s] = true;
        keep[87] = keep[91] = true;
        for (int i = 0; i < 95; ++i)
            if (!keep[i])
                full[i] = {0, 0};
        return full;
    }
};

// One drawn frame, a context reset on it with a single face, and a copy of the pixels as drawn.
// Members are destroyed in reverse order, so the context goes before the frame it was reset on.
struct Scene
{
    Frame frame{DrawnFace::W, DrawnFace::H};
    Context ctx{0};
    Faces faces;
    std::vector<uint32_t> before;

    // Counts of 95, 16 and 4 get real landmarks. With another count, such as 39, the points stay
    // as add() made them, which is enough for a test of the count alone.
    explicit Scene(Mouth m, int count = 95, FRRect box = DrawnFace::box)
    {
        afstone::fill(&frame.img, [&](int x, int y) { return DrawnFace::colour(x, y, m); });
        // The copy has to be taken before run(), which writes into the same frame. It is stored
        // row by row, W pixels to a row, as was() indexes it.
        for (int y = 0; y < DrawnFace::H; ++y)
            for (int x = 0; x < DrawnFace::W; ++x)
                before.push_back(pixel(frame.img, x, y));
        faces.add(box, 0, count);
        faces.withOrients = false;
        const auto full = DrawnFace::landmarks();
        if (count == 95)
            faces.points[0] = full;
        if (count == 16) {
            // Entry i of the 16-point set is taken from this slot of the 95. Slots 19, 24, 29 and
            // 34 hold no tracker point, so entries 1, 2, 5 and 6 are (0, 0); the mouth is in
            // entries 8 to 11.
            const int from[16] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9, 67};
            for (int i = 0; i < 16; ++i)
                faces.points[0][i] = full[from[i]];
        }
        if (count == 4)
            faces.points[0] = {full[39], full[57], full[75], full[81]};
        EXPECT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
    }
    long run() { return AFS_Teeth_Whitening(ctx.c, &frame.img, &frame.img, nullptr, nullptr); }
    uint32_t was(int x, int y) const { return before[size_t(y) * DrawnFace::W + x]; }
    // Writes a picture for a person to look at; no check depends on it. The output image describes
    // the matrix's own memory and pitch, so the conversion fills the matrix directly.
    void save(const char* name) const
    {
        cv::Mat bgr(DrawnFace::H, DrawnFace::W, CV_8UC3);
        FRImg out{};
        out.width = DrawnFace::W;
        out.height = DrawnFace::H;
        out.format = FR_FMT_BGR;
        out.chunky.pitch = int32_t(bgr.step);
        out.chunky.data = bgr.data;
        FRImg in = interior(frame.img);
        FRImgFmtTrans(&in, &out);
        cv::imwrite(std::string(PX_TEST_BINARY_DIR) + "/afs_teeth_" + name + ".png", bgr);
    }
};

TEST(AFSTeethFace, TeethAreFoundBrightenedAndDeYellowed)
{
    Scene s(Mouth::Open);
    ASSERT_EQ(s.run(), 0);
    s.save("open");
    int teeth = 0, teethHit = 0, lips = 0, lipsHit = 0;
    double dy = 0, du = 0, dv = 0;
    for (int y = 0; y < DrawnFace::H; ++y)
        for (int x = 0; x < DrawnFace::W; ++x) {
            const uint32_t a = s.was(x, y), b = pixel(s.frame.img, x, y);
            const bool inBox = x >= DrawnFace::box.left && x < DrawnFace::box.right && y >= DrawnFace::box.top &&
                               y < DrawnFace::box.bottom;
            // Outside the box one changed pixel ends the test, whereas inside it the changes are
            // counted and judged as shares.
            if (!inBox) {
                ASSERT_EQ(a, b) << x << "," << y;
            }
            if (DrawnFace::tooth(x, y)) {
                ++teeth;
                teethHit += a != b;
                // The channels are unsigned, so they become int before subtracting; a fall in V
                // would otherwise wrap to a huge positive number.
                dy += int(b >> 16) - int(a >> 16);
                du += int(b >> 8 & 0xFF) - int(a >> 8 & 0xFF);
                dv += int(b & 0xFF) - int(a & 0xFF);
            } else if (DrawnFace::lips(x, y) && !DrawnFace::nearTeeth(x, y, 2)) {
                // The lips beyond the softened edge of the mask (two pixels).
                ++lips;
                lipsHit += a != b;
            }
        }
    // Of the 420 tooth pixels at least 294 must change. The means below divide by all 420, not by
    // those changed, so teeth the mask misses pull them toward 0.
    EXPECT_GE(teethHit, teeth * 70 / 100) << teethHit << " of " << teeth;
    EXPECT_LT(lipsHit, lips * 5 / 100) << lipsHit << " of " << lips;
    EXPECT_GT(dy / teeth, 10.0);
    EXPECT_GT(du / teeth, 3.0);    // U up toward neutral: less yellow
    EXPECT_LT(dv / teeth, 0.0);
}

bool unchanged(const Scene& s)
{
    for (int y = 0; y < DrawnFace::H; ++y)
        for (int x = 0; x < DrawnFace::W; ++x)
            if (pixel(s.frame.img, x, y) != s.was(x, y))
                return false;
    return true;
}

// Counts changed tooth pixels and passes over the dark gap columns, so the result lies between 0
// and 420.
int teethChanged(const Scene& s)
{
    int n = 0;
    for (int y = DrawnFace::ty0; y < DrawnFace::ty1; ++y)
        for (int x = DrawnFace::tx0; x < DrawnFace::tx1; ++x)
            n += DrawnFace::tooth(x, y) && pixel(s.frame.img, x, y) != s.was(x, y);
    return n;
}

TEST(AFSTeethFace, AClosedMouthChangesNothingAndAOneRowMouthFails)
{
    Scene closed(Mouth::Closed);
    ASSERT_EQ(closed.run(), 0);
    closed.save("closed");
    EXPECT_TRUE(unchanged(closed));

    // A small face (a candidate needs more than 40 x 44 / 128 cells) whose
    // mouth is a single dark row.
    Frame f(80, 80);
    // The row covers x 30 to 49, which is 20 pixels. The limit is 40 x 44 / 128 = 13.75, so the
    // row is large enough to be a candidate despite its height of one.
    afstone::fill(&f.img, [](int x, int y) {
        const double ex = (x - 40) / 18.0, ey = (y - 40) / 20.0;
        if (ex * ex + ey * ey >= 1.0)
            return fromRgb(90, 100, 120);
        return y == 50 && x >= 30 && x < 50 ? fromRgb(150, 40, 50) : DrawnFace::skin(x, y);
    });
    std::vector<uint32_t> before;
    for (int i = 0; i < 80 * 80; ++i)
        before.push_back(pixel(f.img, i % 80, i / 80));
    Context ctx(0);
    Faces faces;
    faces.add({20, 18, 60, 62}, 0, 4);
    faces.points[0] = {{30, 30}, {50, 30}, {30, 50}, {50, 50}};
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &f.img, faces.get()), 0);
    // Unlike the closed mouth, which counts as success with nothing to do, this is reported as a
    // failure. The loop after it checks that the failure left the frame as it was.
    EXPECT_EQ(AFS_Teeth_Whitening(ctx.c, &f.img, &f.img, nullptr, nullptr), -1);
    for (int i = 0; i < 80 * 80; ++i)
        ASSERT_EQ(pixel(f.img, i % 80, i / 80), before[i]) << i;
}

TEST(AFSTeethFace, SixteenAndFourPointsWorkOtherCountsAreRefused)
{
    for (int count : {16, 4}) {
        Scene s(Mouth::Open, count);
        ASSERT_EQ(s.run(), 0) << count;
        // With fewer landmarks the test asks for some whitening, not for the 70 percent share that
        // the full set has to reach.
        EXPECT_GT(teethChanged(s), 0) << count;
    }
    Scene bad(Mouth::Open, 39);
    EXPECT_EQ(bad.run(), -1302);
    EXPECT_TRUE(unchanged(bad));
    // Level 0 returns at once, landmarks or not.
    Scene off(Mouth::Open);
    ASSERT_EQ(AFS_SetTeethWhiteningLevel(off.ctx.c, 0), 0);
    EXPECT_EQ(off.run(), 0);
    EXPECT_TRUE(unchanged(off));
    EXPECT_EQ(AFS_SetTeethWhiteningLevel(nullptr, 10), -2);
}

TEST(AFSTeethFace, ArgumentsAndBoxesLeavingTheFrame)
{
    Scene s(Mouth::Open);
    // Each frame breaks one rule: the first has another size than the source, the second another
    // format, and the grey one is passed as both source and destination, so it is refused for the
    // format itself.
    Frame small(100, 100), nv(DrawnFace::W, DrawnFace::H, AFS_FMT_NV21), grey(DrawnFace::W, DrawnFace::H, AFS_FMT_GREY);
    EXPECT_EQ(AFS_Teeth_Whitening(nullptr, &s.frame.img, &s.frame.img, nullptr, nullptr), -2);
    EXPECT_EQ(AFS_Teeth_Whitening(s.ctx.c, &s.frame.img, &small.img, nullptr, nullptr), -102);
    EXPECT_EQ(AFS_Teeth_Whitening(s.ctx.c, &s.frame.img, &nv.img, nullptr, nullptr), -101);
    EXPECT_EQ(AFS_Teeth_Whitening(s.ctx.c, &grey.img, &grey.img, nullptr, nullptr), -101);
    // The new reset replaces the face that has landmarks, so it has to come after the argument
    // checks above. Missing points give -1301, a wrong count of points -1302.
    Faces none;
    none.add(DrawnFace::box, 0, 95);
    none.withPoints = false;
    ASSERT_EQ(AFS_ResetFacesInImage(s.ctx.c, &s.frame.img, none.get()), 0);
    EXPECT_EQ(s.run(), -1301);

    // Boxes partly and wholly outside the frame, on every layout.
    const FRRect boxes[] = {{-120, -90, 200, 260}, {200, 150, 520, 560}, {-400, -400, -10, -10}, {90, 100, 270, 9999}};
    // The landmarks stay on the drawn mouth while the box moves away, so the two may disagree.
    // Either 0 or -1 is accepted; another code fails. Each run draws a new frame because the call
    // works in place.
    for (uint32_t index : {AFS_FMT_YUYV, AFS_FMT_I420, AFS_FMT_NV12, AFS_FMT_Y1VY0U, AFS_FMT_YUV444P})
        for (const FRRect& b : boxes) {
            Frame f(DrawnFace::W, DrawnFace::H, index);
            afstone::fill(&f.img, [](int x, int y) { return DrawnFace::colour(x, y, Mouth::Open); });
            Context ctx(0);
            Faces faces;
            faces.add(b, 0, 95);
            faces.points[0] = DrawnFace::landmarks();
            ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &f.img, faces.get()), 0);
            const long rc = AFS_Teeth_Whitening(ctx.c, &f.img, &f.img, nullptr, nullptr);
            EXPECT_TRUE(rc == 0 || rc == -1) << index << " box " << b.left << "," << b.top << ": " << rc;
        }
}

TEST(AFSTeethFace, ACallersSmallerToothMaskIsWorkedAtItsOwnSize)
{
    Scene s(Mouth::Open);
    FRImg in = interior(s.frame.img);
    const auto full = DrawnFace::landmarks();
    const __tag_point mouth[4] = {full[75], full[78], full[81], full[84]};
    FRMask own{};
    ASSERT_EQ(FRTW_ToothMask(nullptr, &in, &DrawnFace::box, 0, nullptr, mouth, 4, &own), 0);
    EXPECT_EQ(own.width, 180);
    EXPECT_LT(own.valid.left, own.valid.right) << "teeth found at the face's size";
    FRMask half{};
    // The caller sets the size here: 90 cells over a box of 180 pixels, two pixels to a cell. The
    // call has to keep that size, whereas the empty mask above was made at 180.
    ASSERT_EQ(FRMaskCreate(nullptr, &half, 90, 90), 0);
    ASSERT_EQ(FRTW_ToothMask(nullptr, &in, &DrawnFace::box, 0, nullptr, mouth, 4, &half), 0);
    EXPECT_EQ(half.width, 90);
    EXPECT_EQ(half.height, 90);
    FRMaskRelease(nullptr, &half);
    FRMaskRelease(nullptr, &own);
}

std::atomic<int> allocations{0};
std::atomic<int> failAt{-1};
// fetch_add returns the count before adding, so allocations are numbered from 0 and exactly the
// one numbered failAt is refused. The starting value of -1 matches none.
bool failingGate(uint64_t) { return allocations.fetch_add(1) != failAt.load(); }

TEST(AFSTeethFace, ExhaustedMemoryAtEveryAllocationFailsCleanly)
{
    // Teeth whitening and the skin-tone entries with allocation k failing,
    // for every k they make: -201 or a clean 0, never a crash or a leak.
    for (int k = 0;; ++k) {
        // The scene, the levels and the skin mask are made before the gate is installed, so their
        // allocations are neither counted nor refused.
        Scene s(Mouth::Open);
        ASSERT_EQ(AFS_SetSkinComplexionLevel(s.ctx.c, 40, 60), 0);
        ASSERT_EQ(AFS_SetSkinBronzerLevel(s.ctx.c, 30), 0);
        ASSERT_EQ(AFS_SetSkinMendLevel(s.ctx.c, 50), 0);
        ASSERT_EQ(AFS_SetReflectorLevel(s.ctx.c, 50), 0);
        ASSERT_EQ(AFS_SkinMaskDetect(s.ctx.c, nullptr, nullptr, nullptr), 0);
        allocations = 0;
        failAt = k;
        FRJMemSetAllocGate(failingGate);
        // A braced list is evaluated from left to right, so the four calls run in this order and
        // share one numbering. An allocation refused in the first leaves the other three to run on
        // the same context.
        const long rc[4] = {s.run(), AFS_SkinComplexion(s.ctx.c, &s.frame.img, &s.frame.img, nullptr, nullptr),
                            AFS_SkinMend(s.ctx.c, &s.frame.img, &s.frame.img, nullptr, nullptr),
                            AFS_ReflectorEffect(s.ctx.c, &s.frame.img, &s.frame.img, nullptr, nullptr)};
        FRJMemSetAllocGate(nullptr);
        for (long r : rc)
            EXPECT_TRUE(r == 0 || r == -201) << "allocation " << k << ": " << r;
        // If no allocation reached number k, none was refused and all have had their turn. With 12
        // allocations, numbered 0 to 11, the loop ends at k = 12.
        if (allocations.load() <= k)
            break;
        ASSERT_LT(k, 2000);
    }
}

} // namespace
