// The makeup handle: defaults, the set-up calls against the caches they keep
// or drop (one table of call sequences), landmark tuning, stillness ratios,
// the lip key-point sets, and the getters with the real builders on painted
// YUYV faces and on the astronaut portrait with the tracker's points.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/afm_face_fixture.h"
#include "afm_yuyv_face.h"
#include "face/makeup/AFMHandle.h"
#include "face/makeup/AFMLipstick.h"
#include "face/makeup/AFMMem.h"
#include "face/track/FOTTracker.h"

namespace {

// A ready engine over a painted face: the constructor makes the handle, gives it the frame, then
// the model data, then the landmarks, and the tests start from there. The destructor's body runs
// before the members go, so the handle is closed while frame and pts still exist. Tests that move
// a landmark change pts and send it again.
struct Handle
{
    AFMHandle* h = nullptr;
    afm_test::YuyvFrame frame;
    std::vector<__tag_point> pts;

    explicit Handle(const afm_test::FaceShape& shape = {}, int W = 640, int H = 480, bool trackerOnly = true)
    {
        const auto full = afm_test::fullFace(shape);
        pts = trackerOnly ? afm_test::trackerOnly(full) : full;
        // The picture is painted from the full landmark set in both cases; the switch decides just
        // what the handle gets to see, the full set or the tracker's places with 0 elsewhere.
        frame = afm_test::paintFace(W, H, full);
        // The ASSERT macros return from the function they stand in, which a constructor does not
        // allow, so failures here are recorded with EXPECT and the test goes on.
        EXPECT_EQ(AFM_InitialEngine(nullptr, &h), 0);
        AFMImg img = frame.image();
        EXPECT_EQ(AFM_SetInputImage(h, &img), 0);
        EXPECT_EQ(AFM_SetModelData(h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize), 0);
        EXPECT_EQ(AFM_SetInputFaceOutline(h, pts.data(), 95), 0);
    }
    ~Handle() { AFM_UnInitialEngine(h); }
};

afm_test::FaceShape shapeAt(double cx, double cy, double size, double open = 0.5)
{
    afm_test::FaceShape s;
    s.cx = cx;
    s.cy = cy;
    s.size = size;
    s.mouthOpen = open;
    return s;
}

TEST(Handle, Defaults)
{
    AFMHandle* h = nullptr;
    ASSERT_EQ(AFM_InitialEngine(nullptr, &h), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->multiThread, 1);
    // Multi-threading is on from the start, yet no pool exists; initialising the engine does not
    // make one.
    EXPECT_EQ(h->threadPool, nullptr);
    EXPECT_EQ(h->eyeShadow.intensity[0], 50);
    EXPECT_EQ(h->eyeShadow.sparkleIntensity[0], 50);
    EXPECT_EQ(h->eyeShadow.glitterIntensity, 50);
    EXPECT_EQ(h->eyeShadow.colour[0], 0x0045423Eu);
    EXPECT_EQ(h->eyeShadow.channelCount, 1);
    EXPECT_EQ(h->blush.intensity[0], 50);
    EXPECT_EQ(h->blush.colour[0], 0x006D80E1u);
    EXPECT_EQ(h->blush.channelCount, 1);
    EXPECT_EQ(h->eyeLine.intensity, 50);
    EXPECT_EQ(h->eyeLash.intensity, 50);
    EXPECT_EQ(h->iris.intensity, 50);
    EXPECT_EQ(h->lens.intensity, 50);
    EXPECT_EQ(h->lip.lipstickIntensity, 50);
    EXPECT_EQ(h->lip.glossIntensity, 50);
    EXPECT_EQ(h->lip.lipstickColour, 0x007D6EEDu);
    // Mode 0 holds until an outline arrives; the first 95-point outline turns it into 2.
    EXPECT_EQ(h->lipKeyMode, 0);
    EXPECT_EQ(h->eyeValid, 0);
    // The standard eye comes with the model data, which this handle was not given.
    EXPECT_EQ(h->standardEyeModel.image.format, 0u);
    EXPECT_EQ(AFM_UnInitialEngine(h), 0);
    // Closing a null handle succeeds, while opening without a place for the handle is refused.
    EXPECT_EQ(AFM_UnInitialEngine(nullptr), 0);
    EXPECT_EQ(AFM_InitialEngine(nullptr, nullptr), -2);
    const AFMVersion* v = AFM_GetCommonVersion();
    EXPECT_EQ(v->major, 1);
    EXPECT_EQ(v->build, 171);
}

TEST(Handle, ArgumentsAndCounts)
{
    Handle f;
    EXPECT_EQ(AFM_SetInputFaceOutline(nullptr, f.pts.data(), 95), -2);
    EXPECT_EQ(AFM_SetInputFaceOutline(f.h, nullptr, 95), -2);
    // One point short of 95 is refused outright. Besides 95, the outline call takes 16 and 26
    // points in the tests below.
    EXPECT_EQ(AFM_SetInputFaceOutline(f.h, f.pts.data(), 94), -1202);
    EXPECT_EQ(AFM_SetInputImage(f.h, nullptr), -2);
    EXPECT_EQ(AFM_EnableMultiThread(nullptr, 1), -2);
    EXPECT_EQ(AFM_EnableMultiThread(f.h, 0), 0);
    EXPECT_EQ(f.h->multiThread, 0);
    EXPECT_EQ(AFM_GetParamBy2FramePts(nullptr, f.pts.data(), f.pts.data(), 95), -2);
    // 16 points are a valid outline but not enough for comparing two frames.
    EXPECT_EQ(AFM_GetParamBy2FramePts(f.h, f.pts.data(), f.pts.data(), 16), -1202);
    EXPECT_EQ(AFM_GetLipMask(nullptr, nullptr), -2);
    EXPECT_EQ(AFM_GetEyeMask(nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(AFM_AutoEyeLineFix(nullptr, nullptr), -2);
    // The key points of a 95-point set.
    EXPECT_EQ(f.h->eyeKeyPtsA[1].x, f.pts[42].x);
    EXPECT_EQ(f.h->eyeKeyPtsB[3].y, f.pts[60].y);
    EXPECT_EQ(f.h->cheekKeyPtsB[1].x, f.pts[57].x);
    EXPECT_EQ(f.h->lipKeyPts[5].y, f.pts[93].y);
    EXPECT_EQ(f.h->lipKeyPts14[7].x, f.pts[87].x);
    EXPECT_EQ(f.h->contourPts[3].y, f.pts[9].y);
    // The handle had no earlier outline, so 95 points select the six-point lip set, mode 2.
    EXPECT_EQ(f.h->lipKeyMode, 2);
    // The tracker leaves the brows at 0, and they count as set.
    EXPECT_EQ(f.h->browValid, 1);
    EXPECT_EQ(f.h->browKeyPts[1].x, 0);
    const AFMRect a = f.h->eyeRectA;
    EXPECT_EQ(a.left, std::min({f.pts[39].x, f.pts[42].x, f.pts[45].x, f.pts[48].x}));
    // The rectangle spans the four eye key points, with left inclusive and bottom exclusive, hence
    // the 1 added to the largest y.
    EXPECT_EQ(a.bottom, std::max({f.pts[39].y, f.pts[42].y, f.pts[45].y, f.pts[48].y}) + 1);
}

TEST(Handle, BrowsUseTheMiddlesOfTheirInnerPoints)
{
    std::vector<__tag_point> p = afm_test::fullFace({});
    // The brow's inner point is the middle of landmarks 21 and 28: (101 + 110) / 2 = 105 and (51 +
    // 60) / 2 = 55, fractions dropped.
    p[21] = {101, 51};
    p[28] = {110, 60};
    // For the other brow the sum of x is -3. Division gives -1, where a right shift would give -2,
    // so this pair tells the two apart.
    p[32] = {-3, 7};
    p[35] = {0, 0};
    AFMHandle* h = nullptr;
    AFM_InitialEngine(nullptr, &h);
    ASSERT_EQ(AFM_SetInputFaceOutline(h, p.data(), 95), 0);
    EXPECT_EQ(h->browKeyPts[1].x, 105);
    EXPECT_EQ(h->browKeyPts[1].y, 55);
    EXPECT_EQ(h->browKeyPts[4].x, -1); // halves toward zero
    EXPECT_EQ(h->browKeyPts[4].y, 3);
    AFMCurve a{}, b{};
    EXPECT_EQ(AFM_GetEyebrowCurve(h, &a, &b), 0);
    EXPECT_EQ(a.points[0].x, p[19].x);
    AFM_UnInitialEngine(h);
}

// Which caches hold data.
struct Caches
{
    // The same order is used by caches() and by the table rows, which fill this struct by
    // position; a field added or moved here has to be moved in both.
    bool eyeA, eyeB, curveA, lip, mouth, lipCurve, lipCurveFx, contour, faceMask, irisCircles;
};

Caches caches(const AFMHandle* h)
{
    return Caches{h->eyeMaskA.data != nullptr,       h->eyeMaskB.data != nullptr,    h->eyeCurveA.points != nullptr,
                  h->lipMask.data != nullptr,        h->mouthMask.data != nullptr,   h->lipOuterCurve.points != nullptr,
                  h->lipOuterCurveFx.points != nullptr, h->contourCurve.points != nullptr,
                  h->faceMask.data != nullptr,       h->irisCircles != nullptr};
}

// Fills the caches through the public getters so that a following call can be seen to keep or drop
// them. A failing ASSERT leaves just this helper, and the calling test goes on.
void buildAll(AFMHandle* h)
{
    AFMAreaMask m{};
    AFMCurve c{}, d{};
    // Both results go into the same variable, since what matters is the copy the handle keeps.
    ASSERT_EQ(AFM_GetEyeMask(h, &m, &m), 0);
    ASSERT_EQ(AFM_GetEyeCurve(h, &c, &d), 0);
    ASSERT_EQ(AFM_GetLipMask(h, &m), 0);
    ASSERT_EQ(AFM_GetMouthMask(h, &m), 0);
    ASSERT_EQ(AFM_GetLipCurve(h, &c, &d), 0);
    ASSERT_EQ(AFM_GetFloatLipCurve(h, &c, &d), 0);
    ASSERT_EQ(AFM_GetCheekCurve(h, &c), 0);
    // The plane may be a local, as the handle makes its own copy of the face mask.
    std::vector<uint8_t> plane(64 * 64, 200);
    AFMImg mask{};
    mask.format = 17;
    mask.width = mask.height = 64;
    mask.plane[0] = plane.data();
    mask.pitch[0] = 64;
    ASSERT_EQ(AFM_SetFaceMask(h, &mask), 0);
    // The circles are planted by hand rather than computed. They come from MMemAlloc because the
    // handle disposes of them itself; their content is not read here.
    h->irisCircles = static_cast<AFMIrisCircle*>(MMemAlloc(nullptr, 2 * sizeof(AFMIrisCircle)));
}

TEST(Handle, SetUpCallsKeepOrDropTheCaches)
{
    struct Row
    {
        const char* what;
        std::function<void(Handle&)> call;
        Caches kept; // after the call
        int64_t mode;
    };
    // Changes the fixture's own points and sends the whole outline again, so the handle sees a
    // difference in one landmark and has to work out which caches depend on it.
    auto moved = [](Handle& f, int i, int dx, int dy) {
        f.pts[i].x += dx;
        f.pts[i].y += dy;
        ASSERT_EQ(AFM_SetInputFaceOutline(f.h, f.pts.data(), 95), 0);
    };
    // Arbitrary spread points: for these rows the count matters, not the face they would form.
    std::vector<__tag_point> p16(16), p26(26);
    for (int i = 0; i < 16; ++i)
        p16[i] = __tag_point{200 + 10 * i, 200 + (i % 3) * 7};
    for (int i = 0; i < 26; ++i)
        p26[i] = __tag_point{150 + 8 * i, 180 + (i % 4) * 5};
    // The flags stand in the order of Caches. A moved eye point drops that eye's mask and curve
    // and the iris circles, which serve both eyes, but not the other eye's mask. A changed point
    // count drops everything except the face mask, and a new frame drops just the face mask and
    // the circles, which belong to the picture and not to the outline.
    const std::vector<Row> rows = {
        {"same outline twice", [](Handle& f) { AFM_SetInputFaceOutline(f.h, f.pts.data(), 95); },
         {true, true, true, true, true, true, true, true, true, true}, 2},
        {"only point 48 moved", [&](Handle& f) { moved(f, 48, 0, 3); },
         {false, true, false, true, true, true, true, true, true, false}, 2},
        {"a lip point moved", [&](Handle& f) { moved(f, 84, 0, 2); },
         {true, true, true, false, false, false, false, true, true, true}, 2},
        {"a contour point moved", [&](Handle& f) { moved(f, 9, 0, 2); },
         {true, true, true, true, true, true, true, false, true, true}, 2},
        {"16 points", [&](Handle& f) { AFM_SetInputFaceOutline(f.h, p16.data(), 16); },
         {false, false, false, false, false, false, false, false, true, false}, 1},
        {"26 points", [&](Handle& f) { AFM_SetInputFaceOutline(f.h, p26.data(), 26); },
         {false, false, false, false, false, false, false, false, true, false}, 0},
        {"16 then 95 points",
         [&](Handle& f) {
             // The lip mode carries over: 16 points set mode 1, and the 95 points that follow
             // leave it there, whereas a fresh handle would go to mode 2.
             AFM_SetInputFaceOutline(f.h, p16.data(), 16);
             AFM_SetInputFaceOutline(f.h, f.pts.data(), 95);
         },
         {false, false, false, false, false, false, false, false, true, false}, 1},
        {"lip mode change",
         [&](Handle& f) {
             // The sets hold the handle's own 14 points, so no coordinate changes. The lip mask
             // and the lip curve go because the mode turns from 2 to 3; the mouth mask stays.
             std::vector<__tag_point> a(f.h->lipKeyPts14, f.h->lipKeyPts14 + 7), b(f.h->lipKeyPts14 + 7, f.h->lipKeyPts14 + 14);
             AFMPointSet sa{a.data(), 7}, sb{b.data(), 7};
             ASSERT_EQ(AFM_SetLipKeyPts(f.h, &sa, &sb, 3), 0);
         },
         {true, true, true, false, true, false, true, true, true, true}, 3},
        {"adaptive flag", [](Handle& f) { AFM_EnableAdaptiveLipMask(f.h, 1); },
         {true, true, true, false, true, true, true, true, true, true}, 2},
        {"face mask of format 35",
         [](Handle& f) {
             // The frame's own image has a format the face mask call does not take, and a refused
             // call must leave the cached mask in place.
             AFMImg img = f.frame.image();
             EXPECT_EQ(AFM_SetFaceMask(f.h, &img), -101);
         },
         {true, true, true, true, true, true, true, true, true, true}, 2},
        {"a new frame", [](Handle& f) { AFMImg img = f.frame.image(); AFM_SetInputImage(f.h, &img); },
         {true, true, true, true, true, true, true, true, false, false}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row gets a fresh handle, so what one call drops cannot hide what the next one
        // keeps.
        Handle f(shapeAt(320, 200, 400));
        buildAll(f.h);
        // Shallow copies that preserve the data pointers from before the call, to compare with
        // those found afterwards.
        const AFMAreaMask eyeB = f.h->eyeMaskB, lip = f.h->lipMask;
        r.call(f);
        const Caches c = caches(f.h);
        EXPECT_EQ(c.eyeA, r.kept.eyeA);
        EXPECT_EQ(c.eyeB, r.kept.eyeB);
        EXPECT_EQ(c.curveA, r.kept.curveA);
        EXPECT_EQ(c.lip, r.kept.lip);
        EXPECT_EQ(c.mouth, r.kept.mouth);
        EXPECT_EQ(c.lipCurve, r.kept.lipCurve);
        EXPECT_EQ(c.lipCurveFx, r.kept.lipCurveFx);
        EXPECT_EQ(c.contour, r.kept.contour);
        EXPECT_EQ(c.faceMask, r.kept.faceMask);
        EXPECT_EQ(c.irisCircles, r.kept.irisCircles);
        EXPECT_EQ(f.h->lipKeyMode, r.mode);
        // What is kept is the same data.
        if (r.kept.eyeB) {
            EXPECT_EQ(f.h->eyeMaskB.data, eyeB.data);
        }
        if (r.kept.lip) {
            AFMAreaMask again{};
            ASSERT_EQ(AFM_GetLipMask(f.h, &again), 0);
            EXPECT_EQ(again.data, lip.data);
        }
    }
}

TEST(Handle, EyeRectangleChangeDropsTheIrisWork)
{
    Handle f(shapeAt(320, 200, 400));
    // The eye data, masks and circles are built by hand in the form the handle expects to release,
    // so every buffer is taken from MMemAlloc.
    f.h->bothEyeData = static_cast<AFMEyeData*>(MMemAlloc(nullptr, 2 * sizeof(AFMEyeData)));
    f.h->bothEyeData[0] = AFMEyeData{0, 0, 4, 4, static_cast<uint32_t*>(MMemAlloc(nullptr, 64)), nullptr};
    // The allocation is raw memory. The second entry has to be zeroed, or the release would work
    // on pointers left to chance.
    f.h->bothEyeData[1] = AFMEyeData{};
    f.h->irisMasks = static_cast<AFMIrisMask*>(MMemAlloc(nullptr, 2 * sizeof(AFMIrisMask)));
    f.h->irisMasks[0] = AFMIrisMask{0, static_cast<uint8_t*>(MMemAlloc(nullptr, 16)), 0, 0, 4, 4};
    f.h->irisMasks[1] = AFMIrisMask{};
    f.h->irisCircles = static_cast<AFMIrisCircle*>(MMemAlloc(nullptr, 2 * sizeof(AFMIrisCircle)));
    // Marks the circles as supplied from outside; the last check shows that this does not save
    // them once the eye has moved.
    f.h->irisCirclesGiven = 1;
    // Same points: kept.
    AFM_SetInputFaceOutline(f.h, f.pts.data(), 95);
    EXPECT_NE(f.h->bothEyeData, nullptr);
    // Eye A's lower lid moves its rectangle: the eye data and iris masks
    // go; the given circles go with the eye's own caches.
    f.pts[48].y += 6;
    AFM_SetInputFaceOutline(f.h, f.pts.data(), 95);
    EXPECT_EQ(f.h->bothEyeData, nullptr);
    EXPECT_EQ(f.h->irisMasks, nullptr);
    EXPECT_EQ(f.h->irisCircles, nullptr);
}

TEST(Handle, TuningMovesTheEyeOutline)
{
    // Just the corners and lower lids of both eyes are set. Eye A is level and 256 wide; eye B has
    // the same width but falls by 32, so its lid has to move at a right angle to a tilted line.
    std::vector<__tag_point> p(95, __tag_point{0, 0});
    p[39] = {100, 100};
    p[45] = {356, 100};
    p[48] = {228, 120};
    p[51] = {500, 100};
    p[57] = {756, 132};
    p[60] = {628, 125};
    std::vector<__tag_point> q = p;
    EXPECT_EQ(AFM_AutoTuneOutlinePts(nullptr, q.data(), 95), 0);
    // The corner moves first. The lid sums below use the shortened eye, 356 - 116 = 240, and would
    // come out larger with the untuned 256.
    EXPECT_EQ(q[39].x, 116); // 1/16 of 256
    EXPECT_EQ(q[39].y, 100);
    EXPECT_EQ(q[57].x, 756 - 16);
    // The shift for eye B is a sixteenth of (256, 32), that is (16, 2), taken off the far corner
    // 57.
    EXPECT_EQ(q[57].y, 132 - 2);
    // v = (240, 0), L = 240: 48 moves by (0, 240 * 240 / 4096) = (0, 14).
    EXPECT_EQ(q[48].x, 228);
    EXPECT_EQ(q[48].y, 134);
    // w = (240, 30), L' = 241: (-30 * 241 / 4096, 240 * 241 / 4096) = (-1, 14).
    EXPECT_EQ(q[60].x, 627);
    EXPECT_EQ(q[60].y, 139);
    std::vector<__tag_point> r = p;
    // With another count the call still succeeds but leaves the points alone. Reading r[39] is
    // fine, as the vector holds 95 points whatever count is passed.
    EXPECT_EQ(AFM_AutoTuneOutlinePts(nullptr, r.data(), 16), 0);
    EXPECT_EQ(r[39].x, 100);
}

TEST(Handle, StillnessRatios)
{
    Handle f(shapeAt(320, 200, 400), 640, 480, false);
    ASSERT_EQ(AFM_GetParamBy2FramePts(f.h, f.pts.data(), f.pts.data(), 95), 0);
    auto size2 = [&](int a, int b) {
        const double dx = f.pts[a].x - f.pts[b].x, dy = f.pts[a].y - f.pts[b].y;
        return dx * dx + dy * dy;
    };
    // The ratio is the squared eye size, between landmarks 39 and 43, over the squared movement.
    // The 1e-6 keeps an eye that did not move from dividing by zero and makes its ratio very
    // large. The casts repeat the rounding steps, so the values can be compared exactly.
    EXPECT_EQ(f.h->eyeShadow.stillness[0], float(double(float(size2(39, 43) + 0.1)) / 1e-6));
    // These eight points of eye A all move by (3, 4), so its size stays the same and the squared
    // movement is 9 + 16 = 25.
    std::vector<__tag_point> moved = f.pts;
    for (int i : {39, 41, 42, 43, 45, 47, 48, 49})
        moved[i].x += 3, moved[i].y += 4;
    ASSERT_EQ(AFM_GetParamBy2FramePts(f.h, moved.data(), f.pts.data(), 95), 0);
    EXPECT_EQ(f.h->eyeShadow.stillness[0], float(double(float(size2(39, 43) + 0.1)) / (25 + 1e-6)));
    // Eye B stood still and keeps its very large ratio: the eyes are rated apart.
    EXPECT_EQ(f.h->eyeShadow.stillness[1], float(double(float(size2(51, 55) + 0.1)) / 1e-6));
}

TEST(Handle, LipKeyPointSetsAreOverwrittenNotStored)
{
    Handle f(shapeAt(320, 200, 400));
    // A copy of the six points, to show later that the handle's own values have not been replaced
    // by the junk in a and b.
    const std::vector<__tag_point> six(f.h->lipKeyPts, f.h->lipKeyPts + 6);
    std::vector<__tag_point> a = {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, b = {{5, 5}, {6, 6}};
    AFMPointSet sa{a.data(), 4}, sb{b.data(), 2};
    AFMAreaMask m{};
    // Built first, so that the next call has a mask to drop.
    ASSERT_EQ(AFM_GetLipMask(f.h, &m), 0);
    ASSERT_EQ(AFM_SetLipKeyPts(f.h, &sa, &sb, 2), 0);
    // The call writes the handle's points into the caller's sets: places 0 to 3 go to the first
    // set, 4 and 5 to the second.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a[size_t(i)].x, six[size_t(i)].x);
    EXPECT_EQ(b[1].y, six[5].y);
    EXPECT_EQ(f.h->lipKeyPts[0].x, six[0].x);
    EXPECT_EQ(f.h->lipMask.data, nullptr); // the sets differed
    ASSERT_EQ(AFM_GetLipMask(f.h, &m), 0);
    // The sets now hold what the previous call wrote into them, so the comparison finds no
    // difference and the mask keeps its data.
    ASSERT_EQ(AFM_SetLipKeyPts(f.h, &sa, &sb, 2), 0); // now equal: kept
    EXPECT_EQ(f.h->lipMask.data, m.data);
    // Counts are checked set by set: the first set is copied before the
    // second is refused.
    std::vector<__tag_point> c = {{9, 9}, {9, 9}, {9, 9}, {9, 9}};
    // The first count is right for mode 2 and the second is not, 3 where 2 are wanted.
    AFMPointSet sc{c.data(), 4}, bad{b.data(), 3};
    EXPECT_EQ(AFM_SetLipKeyPts(f.h, &sc, &bad, 2), -4);
    EXPECT_EQ(c[0].x, six[0].x);
    // Mode 4 is refused although the counts would fit mode 2.
    EXPECT_EQ(AFM_SetLipKeyPts(f.h, &sc, &sb, 4), -4);
    EXPECT_EQ(AFM_SetLipKeyPts(f.h, nullptr, &sb, 2), -2);
    AFMPointSet ga{}, gb{};
    // The mode asked for decides the split, 4 and 2 points for mode 2, 7 and 7 for mode 3, without
    // the handle having to be in that mode.
    ASSERT_EQ(AFM_GetLipKeyPts(f.h, &ga, &gb, 2), 0);
    EXPECT_EQ(ga.count, 4);
    EXPECT_EQ(gb.count, 2);
    EXPECT_EQ(gb.points[1].y, six[5].y);
    ASSERT_EQ(AFM_GetLipKeyPts(f.h, &ga, &gb, 3), 0);
    EXPECT_EQ(ga.count, 7);
    EXPECT_EQ(gb.points[0].x, f.pts[87].x);
    EXPECT_EQ(AFM_GetLipKeyPts(f.h, &ga, &gb, 0), -4);
}

TEST(Handle, DrawRect)
{
    std::vector<uint8_t> grey(40 * 30, 0);
    AFMImg img{};
    img.format = 17;
    img.width = 40;
    img.height = 30;
    img.plane[0] = grey.data();
    img.pitch[0] = 40;
    const AFMRect r{5, 6, 20, 18};
    ASSERT_EQ(AFM_DrawRect(&img, &r, 1, 0xFFFFFF), 0);
    // Row 6, column 10 lies on the top edge and row 12, column 5 on the left edge; row 12, column
    // 12 is inside and stays 0, so an outline is drawn and not a filled box.
    EXPECT_EQ(grey[6 * 40 + 10], 255);
    EXPECT_EQ(grey[12 * 40 + 5], 255);
    EXPECT_EQ(grey[12 * 40 + 12], 0);
    EXPECT_EQ(AFM_DrawRect(nullptr, &r, 1, 0), -2);
}

TEST(Handle, FaceMaskCopy)
{
    Handle f;
    std::vector<uint8_t> plane(30 * 21);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = uint8_t(i * 7);
    AFMImg m{};
    m.format = 17;
    m.width = 21;
    m.height = 20;
    m.plane[0] = plane.data();
    m.pitch[0] = 30;
    ASSERT_EQ(AFM_SetFaceMask(f.h, &m), 0);
    EXPECT_EQ(f.h->faceMask.width, 21);
    // The copy does not take over the source pitch of 30: its rows are 21 wide, padded to 24. The
    // pixel checked next is the last one of row 3, read with each side's own pitch.
    EXPECT_EQ(f.h->faceMask.pitch, 24);
    EXPECT_EQ(f.h->faceMask.data[3 * 24 + 20], plane[3 * 30 + 20]);
    EXPECT_EQ(AFM_SetFaceMask(f.h, nullptr), -2);
}

// Intersection over union of a mask against a binary picture.
double iou(const AFMAreaMask& m, const cv::Mat& ref, int threshold = 128)
{
    int64_t both = 0, either = 0;
    for (int y = 0; y < ref.rows; ++y)
        for (int x = 0; x < ref.cols; ++x) {
            // Outside its rectangle a mask counts as 0, so reference pixels it does not reach
            // enlarge the union and lower the result.
            int v = 0;
            if (x >= m.rect.left && y >= m.rect.top && x < m.rect.right && y < m.rect.bottom)
                v = m.data[(y - m.rect.top) * m.pitch + (x - m.rect.left)];
            const bool a = v >= threshold, b = ref.at<uint8_t>(y, x) != 0;
            both += a && b;
            either += a || b;
        }
    // When both are empty the result is 0 rather than 1, so a missing mask fails the lower limits
    // in the tests.
    return either ? double(both) / double(either) : 0;
}

TEST(HandleMasks, LipMaskFollowsTheLipRingAndIsCached)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full set" : "tracker places");
        Handle f(shapeAt(320, 200, 480, 0.3), 640, 480, !full);
        AFMAreaMask a{}, b{};
        ASSERT_EQ(AFM_GetLipMask(f.h, &a), 0);
        // The second call must hand back the same data pointer, which shows that the mask is not
        // built again.
        ASSERT_EQ(AFM_GetLipMask(f.h, &b), 0);
        EXPECT_EQ(a.data, b.data);
        EXPECT_GE(iou(a, f.frame.lips), 0.7);
        // The smoothing box: 2 * clamp(sqrt(w^2 + h^2) >> 6, 2, 8).
        const int64_t w = a.rect.right - a.rect.left, h = a.rect.bottom - a.rect.top;
        EXPECT_GE(w, 150);
        EXPECT_GE(h, 40);
    }
}

TEST(HandleMasks, EyeMasksLieInTheEyePolygons)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full set" : "tracker places");
        Handle f(shapeAt(320, 240, 420), 640, 480, !full);
        AFMAreaMask a{}, b{};
        ASSERT_EQ(AFM_GetEyeMask(f.h, &a, &b), 0);
        for (int e = 0; e < 2; ++e) {
            const AFMAreaMask& m = e == 0 ? a : b;
            // The eyes' landmarks start at 39 and 51, with the same offsets within both; offsets 0
            // and 6 are the corners, 3 and 9 the upper and lower lid.
            const int base = e == 0 ? 39 : 51;
            ASSERT_NE(m.data, nullptr);
            std::vector<cv::Point> poly;
            for (int i : {0, 2, 3, 4, 6, 8, 9, 10})
                poly.emplace_back(f.pts[size_t(base + i)].x, f.pts[size_t(base + i)].y);
            cv::Mat eye = cv::Mat::zeros(480, 640, CV_8U);
            cv::fillPoly(eye, std::vector<std::vector<cv::Point>>{poly}, 255);
            const __tag_point* E = e == 0 ? f.h->eyeKeyPtsA : f.h->eyeKeyPtsB;
            const int d = int(std::hypot(E[0].x - E[1].x, E[0].y - E[1].y));
            // The mask edge is softened and may leave the polygon a little, more so for larger
            // eyes: with d = 80 the margin is 80 / 16 + 3 = 8 pixels, and the kernel is 17 wide.
            const int grow = std::min(16, d / 16) + 3;
            cv::dilate(eye, eye, cv::Mat::ones(2 * grow + 1, 2 * grow + 1, CV_8U));
            int64_t strayMass = 0, mass = 0;
            for (int64_t y = m.rect.top; y < m.rect.bottom; ++y)
                for (int64_t x = m.rect.left; x < m.rect.right; ++x) {
                    const int v = m.data[(y - m.rect.top) * m.pitch + (x - m.rect.left)];
                    mass += v;
                    // The frame limits are tested before the pixel is read, because eye has no
                    // pixels beyond 640 by 480; mask weight out there counts as stray.
                    if (y >= 480 || x >= 640 || !eye.at<uint8_t>(int(y), int(x)))
                        strayMass += v;
                }
            // An empty mask has no stray weight either, so some weight is required.
            EXPECT_GT(mass, 0);
            EXPECT_EQ(strayMass, 0) << "eye " << e;
        }
        AFMAreaMask again{};
        // A null pointer for one eye is accepted, and the eye asked for comes from the cache.
        ASSERT_EQ(AFM_GetEyeMask(f.h, &again, nullptr), 0);
        EXPECT_EQ(again.data, a.data);
    }
}

TEST(HandleMasks, SixteenPoints)
{
    Handle f(shapeAt(320, 200, 420));
    std::vector<__tag_point> p16(16);
    const auto full = afm_test::fullFace(shapeAt(320, 200, 420));
    // Entry i is taken from this place of the 95. The eyes contribute just their corners 39, 45,
    // 51 and 57, without lid points, which is why the eye getters below answer -1203; the lips
    // take places 8 to 11.
    const int from[16] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9, 67};
    for (int i = 0; i < 16; ++i)
        p16[size_t(i)] = full[size_t(from[i])];
    ASSERT_EQ(AFM_SetInputFaceOutline(f.h, p16.data(), 16), 0);
    AFMAreaMask m{};
    AFMCurve c{};
    EXPECT_EQ(AFM_GetEyeMask(f.h, &m, &m), -1203);
    EXPECT_EQ(AFM_GetEyeCurve(f.h, &c, nullptr), -1203);
    AFMImg img = f.frame.image();
    EXPECT_EQ(AFM_AutoEyeLineFix(f.h, &img), -1203);
    EXPECT_EQ(f.h->lipKeyMode, 1);
    ASSERT_EQ(AFM_GetLipMask(f.h, &m), 0);
    ASSERT_NE(m.data, nullptr);
    // Mode 1 covers the mouth opening.
    const int cx = (full[78].x + full[84].x) / 2, cy = (full[78].y + full[84].y) / 2;
    EXPECT_GT(m.data[(cy - m.rect.top) * m.pitch + (cx - m.rect.left)], 200);
    // Both lip curve getters need a point set that mode 1 does not have, so they refuse the mode
    // with -4 rather than the landmark count with -1203.
    EXPECT_EQ(AFM_GetFloatLipCurve(f.h, &c, &c), -4);
    EXPECT_EQ(AFM_GetLipCurve(f.h, &c, nullptr), -4);
    ASSERT_EQ(AFM_GetMouthMask(f.h, &m), 0);
    EXPECT_GT(m.data[(cy - m.rect.top) * m.pitch + (cx - m.rect.left)], 200);
    // The cheek points exist, yet the curve needs the longer contour, so its getter is refused
    // like the eye getters.
    EXPECT_EQ(f.h->cheekKeyPtsA[0].x, p16[12].x);
    EXPECT_EQ(AFM_GetCheekCurve(f.h, &c), -1203);
    EXPECT_EQ(AFM_GetEyebrowCurve(f.h, &c, &c), -1203);
}

// A frame of one colour with a face's landmarks.
struct Flat
{
    AFMHandle* h = nullptr;
    std::vector<uint8_t> yuyv;
    Flat(uint8_t Y, uint8_t U, uint8_t V, const std::vector<__tag_point>& pts, int W = 640, int H = 480)
        : yuyv(size_t(W * H * 2))
    {
        // Four bytes hold two pixels, Y U Y V, so the two share one colour.
        for (size_t i = 0; i < yuyv.size(); i += 4) {
            yuyv[i] = Y; yuyv[i + 1] = U; yuyv[i + 2] = Y; yuyv[i + 3] = V;
        }
        AFM_InitialEngine(nullptr, &h);
        AFMImg img{};
        img.format = 35;
        img.width = W;
        img.height = H;
        img.plane[0] = yuyv.data();
        img.pitch[0] = W * 2;
        AFM_SetInputImage(h, &img);
        AFM_SetModelData(h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize);
        // Switched on before a lip mask is asked for, so the first one built is weighted by the
        // picture's redness.
        AFM_EnableAdaptiveLipMask(h, 1);
        AFM_SetInputFaceOutline(h, pts.data(), 95);
    }
    ~Flat() { AFM_UnInitialEngine(h); }
};

TEST(HandleMasks, AdaptiveWeightingOnUniformRedness)
{
    const auto pts = afm_test::trackerOnly(afm_test::fullFace(shapeAt(320, 200, 420)));
    {
        // Every lip pixel equally red: the weighting empties the mask.
        Flat f(110, 110, 190, pts);
        AFMAreaMask m{};
        ASSERT_EQ(AFM_GetLipMask(f.h, &m), 0);
        // An emptied mask is still a mask: the data is there and holds zeros, which differs from
        // no mask being built.
        ASSERT_NE(m.data, nullptr);
        for (int64_t y = 0; y < m.rect.bottom - m.rect.top; ++y)
            for (int64_t x = 0; x < m.rect.right - m.rect.left; ++x)
                ASSERT_EQ(m.data[y * m.pitch + x], 0);
    }
    {
        // Pure red, redness 255 everywhere: both percentiles meet at 255;
        // the weighting runs and leaves nothing.
        Flat f(76, 85, 255, pts);
        AFMAreaMask m{};
        ASSERT_EQ(AFM_GetLipMask(f.h, &m), 0);
        ASSERT_NE(m.data, nullptr);
        int64_t sum = 0;
        for (int64_t y = 0; y < m.rect.bottom - m.rect.top; ++y)
            for (int64_t x = 0; x < m.rect.right - m.rect.left; ++x)
                sum += m.data[y * m.pitch + x];
        EXPECT_EQ(sum, 0);
    }
}

TEST(HandleMasks, AdaptiveWeightingKeepsRedLipsDropsTeeth)
{
    // A mouth this far open shows enough teeth for the shrunken teeth area below.
    Handle f(shapeAt(320, 200, 480, 0.7));
    AFM_EnableAdaptiveLipMask(f.h, 1);
    AFMAreaMask m{};
    ASSERT_EQ(AFM_GetLipMask(f.h, &m), 0);
    cv::Mat teeth, lips;
    // The mask is smoothed across the borders, so just the cores are measured: the teeth shrink by
    // 9 pixels on each side and the lips by 4.
    cv::erode(f.frame.teeth, teeth, cv::Mat::ones(19, 19, CV_8U));
    cv::erode(f.frame.lips, lips, cv::Mat::ones(9, 9, CV_8U));
    int64_t teethMass = 0, lipMass = 0, lipN = 0;
    for (int64_t y = m.rect.top; y < m.rect.bottom; ++y)
        for (int64_t x = m.rect.left; x < m.rect.right; ++x) {
            // The mask rectangle may leave the frame, but the reference pictures have exactly its
            // size.
            if (x < 0 || y < 0 || x >= 640 || y >= 480)
                continue;
            const int v = m.data[(y - m.rect.top) * m.pitch + (x - m.rect.left)];
            if (teeth.at<uint8_t>(int(y), int(x)))
                teethMass += v;
            if (lips.at<uint8_t>(int(y), int(x))) {
                lipMass += v;
                ++lipN;
            }
        }
    EXPECT_EQ(teethMass, 0);
    // The lips need an average weight above 60 out of 255, as the weighting may thin them out,
    // while the teeth must be at exactly 0.
    EXPECT_GT(lipMass, lipN * 60);
}

TEST(HandleMasks, LipsAndEyesAtEveryFrameEdge)
{
    // Mouths across each edge and a corner of the 640 x 480 frame: every
    // getter runs clean (the address sanitizer watches), the lip mask is
    // built, starts at the frame's left and top at the least (its right and
    // bottom may run past the frame, whose users clip) and holds the lips'
    // part inside the frame.
    const auto centred = afm_test::fullFace(shapeAt(0, 0, 420));
    // With the face centred on (0, 0), this is the mouth's offset from the face centre. Taking it
    // off the wanted place puts the mouth there rather than the face centre.
    const cv::Point mouth((centred[75].x + centred[81].x) / 2, (centred[78].y + centred[84].y) / 2);
    for (const cv::Point lips : {cv::Point(10, 240), cv::Point(320, 10), cv::Point(630, 240), cv::Point(320, 470),
                                 cv::Point(10, 10)}) {
        SCOPED_TRACE(testing::Message() << "mouth at " << lips.x << "," << lips.y);
        Handle f(shapeAt(lips.x - mouth.x, lips.y - mouth.y, 420));
        AFM_EnableAdaptiveLipMask(f.h, 1);
        AFMAreaMask m{}, e{};
        AFMCurve c{}, d{};
        ASSERT_EQ(AFM_GetLipMask(f.h, &m), 0);
        ASSERT_NE(m.data, nullptr);
        EXPECT_GE(m.rect.left, 0);
        EXPECT_GE(m.rect.top, 0);
        int64_t covered = 0;
        // Counts just the part inside the frame, at more than half strength; the right and bottom
        // ends are cut to the frame.
        for (int64_t y = m.rect.top; y < std::min<int64_t>(m.rect.bottom, 480); ++y)
            for (int64_t x = m.rect.left; x < std::min<int64_t>(m.rect.right, 640); ++x)
                covered += m.data[(y - m.rect.top) * m.pitch + (x - m.rect.left)] > 128;
        EXPECT_GT(covered, 500);
        EXPECT_EQ(AFM_GetMouthMask(f.h, &m), 0);
        EXPECT_EQ(AFM_GetEyeMask(f.h, &e, &e), 0);
        EXPECT_EQ(AFM_GetLipCurve(f.h, &c, &d), 0);
        AFMImg img = f.frame.image();
        EXPECT_EQ(AFM_AutoEyeLineFix(f.h, &img), 0);
        EXPECT_EQ(AFM_LipStick(f.h, &img, 0, 0), 0);
    }
}

TEST(HandleMasks, SevenPlusSevenLipsFromCurves)
{
    Handle f(shapeAt(320, 200, 420, 0.6));
    // The handle's own 14 points are passed back, so the switch to mode 3 is the one change.
    std::vector<__tag_point> a(f.h->lipKeyPts14, f.h->lipKeyPts14 + 7), b(f.h->lipKeyPts14 + 7, f.h->lipKeyPts14 + 14);
    AFMPointSet sa{a.data(), 7}, sb{b.data(), 7};
    ASSERT_EQ(AFM_SetLipKeyPts(f.h, &sa, &sb, 3), 0);
    AFMAreaMask m{};
    ASSERT_EQ(AFM_GetLipMask(f.h, &m), 0);
    // The mask is the ring between the handle's own lip curves.
    AFMCurve oc{}, ic{};
    ASSERT_EQ(AFM_GetLipCurve(f.h, &oc, &ic), 0);
    // The clone is made while ring is still blank; cloning after the fill would leave the lips in
    // both pictures.
    cv::Mat ring = cv::Mat::zeros(480, 640, CV_8U), hole = ring.clone();
    auto pointsOf = [](const AFMCurve& c) {
        std::vector<cv::Point> p;
        for (int64_t k = 0; k < c.count; ++k)
            p.emplace_back(c.points[k].x, c.points[k].y);
        return std::vector<std::vector<cv::Point>>{p};
    };
    cv::fillPoly(ring, pointsOf(oc), 255);
    cv::fillPoly(hole, pointsOf(ic), 255);
    // Takes the mouth opening out of the outer area, leaving the lips alone.
    ring &= ~hole;
    EXPECT_GE(iou(m, ring), 0.8);
    AFMCurve o{}, i{};
    ASSERT_EQ(AFM_GetFloatLipCurve(f.h, &o, &i), 0);
    // This getter returns fixed-point coordinates with 15 fraction bits: x = 200 comes back as 200
    // * 32768 = 6553600. The plain getter returns 200.
    EXPECT_EQ(o.points[0].x, f.pts[75].x * 0x8000);
    ASSERT_EQ(AFM_GetLipCurve(f.h, &o, &i), 0);
    EXPECT_EQ(o.points[0].x, f.pts[75].x);
    // The template setter is refused in this mode.
    AFMModel lip = f.h->lip.lipModel;
    EXPECT_EQ(AFM_SetLipModel(f.h, &lip), -1202);
    // With the adaptive switch the opening is not cut out of the curves.
    AFM_EnableAdaptiveLipMask(f.h, 1);
    AFMAreaMask whole{};
    ASSERT_EQ(AFM_GetMouthMask(f.h, &whole), 0);
    // The middle between points 89 and 93 lies in the opening, which would read 0 if it had been
    // cut out.
    const int cx = (f.pts[89].x + f.pts[93].x) / 2, cy = (f.pts[89].y + f.pts[93].y) / 2;
    EXPECT_EQ(whole.data[(cy - whole.rect.top) * whole.pitch + (cx - whole.rect.left)], 255);
}

TEST(HandleMasks, EyeLineFixAndCurves)
{
    Handle f(shapeAt(320, 240, 600), 640, 480, false);
    AFMCurve a{}, b{};
    // Asking for one eye must leave the other's curve unbuilt; the line fix further down needs
    // both and builds the missing one itself.
    ASSERT_EQ(AFM_GetEyeCurve(f.h, &a, nullptr), 0);
    EXPECT_NE(a.points, nullptr);
    EXPECT_EQ(f.h->eyeCurveB.points, nullptr); // only the eyes asked for
    EXPECT_GT(f.h->eyeUpperCountA, 2);
    const auto before = f.frame.bytes;
    AFMImg img = f.frame.image();
    ASSERT_EQ(AFM_AutoEyeLineFix(f.h, &img), 0);
    EXPECT_NE(f.h->eyeCurveB.points, nullptr);
    ASSERT_EQ(AFM_GetCheekCurve(f.h, &b), 0);
    EXPECT_EQ(b.points[0].x, f.pts[3].x);
    // Here a null result pointer is accepted, unlike in the calls that answer -2.
    EXPECT_EQ(AFM_GetCheekCurve(f.h, nullptr), 0);
}

TEST(HandleMasks, AstronautWithTheTrackersPoints)
{
    cv::Mat bgr = cv::imread(std::string(PX_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    // The tracker's 39 points for OpenCV's box of the face.
    FOTTrackerPair* pair = fot_create(nullptr);
    ASSERT_NE(pair, nullptr);
    FOTImage frame{IMG_FMT_BGR24, bgr.data, bgr.cols, bgr.rows, int64_t(bgr.step)};
    // Left, top, width and height; the rectangle further down holds the same box as left, top,
    // right and bottom.
    FOTRect box{173, 63, 103, 103};
    int64_t orient = 1;
    FOTFaceList list{&box, 1, &orient};
    std::vector<FOTPoint> tracked(39);
    ASSERT_EQ(fot_search(nullptr, pair, &frame, &list, 0, 1, tracked.data()), 0);
    // The tracker can go now, since its points were written into the test's own vector.
    fot_release(nullptr, &pair);
    std::vector<__tag_point> pts(95, __tag_point{0, 0});
    const auto& places = afm_test::trackerPlaces();
    // Spreads the 39 tracked points over their places among the 95. The other places stay at 0, as
    // in the fixture's tracker set.
    for (size_t i = 0; i < 39; ++i)
        pts[size_t(places[i])] = __tag_point{int32_t(tracked[i].x), int32_t(tracked[i].y)};
    // The tracker does not supply these two, so the inner lip line is given the mouth corners 75
    // and 81; left at 0 it would run to the frame's corner.
    pts[87] = pts[75];
    pts[91] = pts[81];
    AFM_AutoTuneOutlinePts(nullptr, pts.data(), 95);

    // The photo as YUYV.
    cv::Mat ycc;
    // OpenCV orders the channels Y, Cr, Cb, so below U is taken from index 2 and V from index 1.
    cv::cvtColor(bgr, ycc, cv::COLOR_BGR2YCrCb);
    std::vector<uint8_t> yuyv(size_t(bgr.cols * bgr.rows * 2));
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; x += 2) {
            // Two neighbouring pixels keep their own Y and share the average of their colour.
            // Reading column x + 1 needs an even image width.
            const cv::Vec3b p = ycc.at<cv::Vec3b>(y, x), q = ycc.at<cv::Vec3b>(y, x + 1);
            uint8_t* o = yuyv.data() + size_t(y * bgr.cols * 2 + x * 2);
            o[0] = p[0]; o[1] = uint8_t((p[2] + q[2]) / 2); o[2] = q[0]; o[3] = uint8_t((p[1] + q[1]) / 2);
        }
    AFMImg img{};
    img.format = 35;
    img.width = bgr.cols;
    img.height = bgr.rows;
    img.plane[0] = yuyv.data();
    img.pitch[0] = bgr.cols * 2;
    AFMHandle* h = nullptr;
    ASSERT_EQ(AFM_InitialEngine(nullptr, &h), 0);
    ASSERT_EQ(AFM_SetInputImage(h, &img), 0);
    ASSERT_EQ(AFM_SetModelData(h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize), 0);
    ASSERT_EQ(AFM_SetInputFaceOutline(h, pts.data(), 95), 0);
    AFMAreaMask lip{}, eyeA{}, eyeB{};
    ASSERT_EQ(AFM_GetLipMask(h, &lip), 0);
    ASSERT_EQ(AFM_GetEyeMask(h, &eyeA, &eyeB), 0);
    const AFMRect face{173, 63, 173 + 103, 63 + 103};
    for (const AFMAreaMask* m : {&lip, &eyeA, &eyeB}) {
        ASSERT_NE(m->data, nullptr);
        int64_t mass = 0, outside = 0;
        for (int64_t y = m->rect.top; y < m->rect.bottom; ++y)
            for (int64_t x = m->rect.left; x < m->rect.right; ++x) {
                const int v = m->data[(y - m->rect.top) * m->pitch + (x - m->rect.left)];
                mass += v;
                // The face box is the limit: a single weighted pixel beyond it means that a mask
                // has been stretched or misplaced.
                if (x < face.left || y < face.top || x >= face.right || y >= face.bottom)
                    outside += v;
            }
        EXPECT_GT(mass, 0);
        EXPECT_EQ(outside, 0);
    }
    // The probe: the masks over the photo.
    cv::Mat probe = bgr.clone();
    for (const AFMAreaMask* m : {&lip, &eyeA, &eyeB})
        for (int64_t y = m->rect.top; y < m->rect.bottom; ++y)
            for (int64_t x = m->rect.left; x < m->rect.right; ++x) {
                const int v = m->data[(y - m->rect.top) * m->pitch + (x - m->rect.left)];
                cv::Vec3b& p = probe.at<cv::Vec3b>(int(y), int(x));
                // Pulls green toward 255 by the mask's strength: v = 0 leaves the pixel, v = 255
                // makes green full. Blue and red stay, so the photo shows through.
                p[1] = uint8_t((p[1] * (255 - v) + 255 * v) / 255);
            }
    cv::rectangle(probe, cv::Rect(173, 63, 103, 103), cv::Scalar(0, 0, 255));
    // The picture is for looking at; the test checks just that it could be written.
    EXPECT_TRUE(cv::imwrite(std::string(PX_TEST_BINARY_DIR) + "/astronaut_makeup_masks.png", probe));
    AFM_UnInitialEngine(h);
}

} // namespace
