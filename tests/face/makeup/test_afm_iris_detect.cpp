/*
 * Exercises iris detection on drawn eye scenes whose true centres and radii are known, then the
 * caching, fallback and failure rules around it. Each scene is turned into a frame and a handle by
 * setUp; detection stores eye windows, circles and masks on that handle, and the tests read those
 * fields directly. The order of calls inside a test matters, because a later call may be answered
 * from what an earlier one stored, while a new image or a moved circle drops the masks. The
 * lower-level search and refinement calls run on altered copies of the stored windows and on masks
 * filled by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "afm_iris_test_util.h"
#include "face/makeup/AFMEyeWindow.h"
#include "face/makeup/AFMIris.h"
#include "face/makeup/AFMIrisCircle.h"
#include "face/makeup/AFMIrisMask.h"
#include "face/makeup/AFMMem.h"

#include <algorithm>
#include <vector>

using namespace afm_test;

namespace {

struct DetectCase
{
    double radius;
    YuvLayout layout;
};

class IrisDetect : public ::testing::TestWithParam<DetectCase>
{
};

TEST_P(IrisDetect, FindsTheDrawnIrisAndBuildsMasks)
{
    const DetectCase c = GetParam();
    IrisSetup st;
    // A fatal assertion inside setUp only returns from setUp, so the wrapper is needed to stop the
    // test before it uses a half-built handle.
    ASSERT_NO_FATAL_FAILURE(setUp(st, sceneForRadius(c.radius), c.layout));
    AFMHandle* h = st.handle.get();
    AFMIrisCircle out[2] = {};
    ASSERT_EQ(AFM_IrisDetect(h, &out[0], &out[1]), 0);
    ASSERT_EQ(h->eyeTransform.zoom, 65536);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        EXPECT_NEAR(out[e].x, st.truth.centre[e].x, 2.0);
        EXPECT_NEAR(out[e].y, st.truth.centre[e].y, 2.0);
        // The tolerance grows with the iris: 0.9 pixels at radius 6, 1.5 at 10 and 2.7 at 18.
        EXPECT_NEAR(double(out[e].radius), c.radius, 0.15 * c.radius);
        const AFMIrisMask& m = h->irisMasks[e];
        // Mask rows are padded to a multiple of 4 bytes, so a box 21 wide has a row step of 24.
        // Indexing by the width alone would drift further off with each row.
        const int64_t w = m.right - m.left, p = (w + 3) & ~3;
        const __tag_point mc = afmPos_Img2Mask(out[e].x, out[e].y, &h->eyeTransform);
        EXPECT_GE(m.data[(mc.y - m.top) * p + (mc.x - m.left)], 200);
        // Sclera, left of the iris by 1.6 radii.
        const __tag_point sc = afmPos_Img2Mask(int(st.truth.centre[e].x - 1.6 * c.radius), out[e].y,
                                               &h->eyeTransform);
        // The mask box may end before 1.6 radii (16 pixels for radius 10). Outside it the index
        // would land in a neighbouring row, so the sclera is checked only when its column is in
        // the box.
        if (sc.x >= m.left && sc.x < m.right) {
            EXPECT_EQ(m.data[(sc.y - m.top) * p + (sc.x - m.left)], 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Radii, IrisDetect,
                         ::testing::Values(DetectCase{6, YuvLayout::Yuyv}, DetectCase{10, YuvLayout::Yuyv},
                                           DetectCase{18, YuvLayout::Yuyv}, DetectCase{10, YuvLayout::I420},
                                           DetectCase{10, YuvLayout::Nv21}, DetectCase{10, YuvLayout::Yuv444}),
                         [](const auto& info) {
                             // Test names must be unique within the suite. The radius is cut to a
                             // whole number here, so two cases of one layout need radii that
                             // differ before the decimal point.
                             return std::string(layoutName(info.param.layout)) + "_r" +
                                    std::to_string(int(info.param.radius));
                         });

} // namespace

namespace {

TEST(IrisDetectCache, SecondCallIsServedFromTheHandle)
{
    IrisSetup st;
    ASSERT_NO_FATAL_FAILURE(setUp(st, sceneForRadius(10), YuvLayout::Yuyv));
    AFMHandle* h = st.handle.get();
    AFMIrisCircle first[2], second[2];
    ASSERT_EQ(AFM_IrisDetect(h, &first[0], &first[1]), 0);
    // The addresses are kept, not just the values, because a rebuilt mask could hold equal bytes.
    // Equal pointers after the second call show that nothing was built again.
    const AFMIrisMask* masks = h->irisMasks;
    const uint8_t* data = masks[0].data;
    // Spoil the stored eye windows: a new search on them would fail.
    for (int e = 0; e < 2; ++e) {
        const AFMEyeData& d = h->bothEyeData[e];
        std::fill(d.rgb, d.rgb + (d.right - d.left) * (d.bottom - d.top), 0u);
    }
    ASSERT_EQ(AFM_IrisDetect(h, &second[0], &second[1]), 0);
    EXPECT_EQ(h->irisMasks, masks);
    EXPECT_EQ(h->irisMasks[0].data, data);
    for (int e = 0; e < 2; ++e) {
        EXPECT_EQ(second[e].x, first[e].x);
        EXPECT_EQ(second[e].y, first[e].y);
        EXPECT_EQ(second[e].radius, first[e].radius);
    }
    // A new frame drops it all; the search runs again and finds the same.
    ASSERT_EQ(AFM_SetInputImage(h, &st.image), 0);
    EXPECT_EQ(h->irisMasks, nullptr);
    ASSERT_EQ(AFM_IrisDetect(h, &second[0], &second[1]), 0);
    EXPECT_EQ(second[0].x, first[0].x);
    AFMIrisMask lent[2] = {};
    // A marker value: the mask call fills in the box and the data pointer but must not touch the
    // caller's kind. The data pointer equals the handle's own, so the caller borrows the bytes and
    // must not free them.
    lent[0].kind = 77;
    ASSERT_EQ(AFM_IrisMaskDetect(h, &lent[0], &lent[1]), 0);
    EXPECT_EQ(lent[0].data, h->irisMasks[0].data);
    EXPECT_EQ(lent[1].right, h->irisMasks[1].right);
    EXPECT_EQ(lent[0].kind, 77); // left as it was
}

TEST(IrisDetectSearch, EyeOneIsSearchedWhenEyeZeroFails)
{
    IrisSetup st;
    ASSERT_NO_FATAL_FAILURE(setUp(st, sceneForRadius(10), YuvLayout::Yuyv));
    AFMHandle* h = st.handle.get();
    // Called without outputs, just to have the handle's eye windows filled for the direct searches
    // below.
    ASSERT_EQ(AFM_IrisDetect(h, nullptr, nullptr), 0);
    // The structs are copied so that a different pixel pointer or box can be put in without
    // disturbing the handle, whose window for eye one is used again at the end.
    AFMEyeData data[2] = {h->bothEyeData[0], h->bothEyeData[1]};
    // One even grey has no edge for a circle to fit, so the search of eye zero has to fail.
    std::vector<uint32_t> flat(size_t((data[0].right - data[0].left) * (data[0].bottom - data[0].top)), 0x808080u);
    data[0].rgb = flat.data();
    AFMIrisCircle c[2] = {};
    // The failure of eye zero decides the return code, yet eye one's circle is still filled in. A
    // caller who looks at the code alone would miss that result.
    EXPECT_EQ(afmDetectBothIris(nullptr, data, c), -1405);
    EXPECT_EQ(c[0].radius, 0);
    EXPECT_NEAR(c[1].x, st.truth.centre[1].x, 2);
    EXPECT_NEAR(double(c[1].radius), 10, 2);
    // An empty window fails both before either is searched.
    data[1].right = data[1].left;
    AFMIrisCircle d[2] = {};
    EXPECT_EQ(afmDetectBothIris(nullptr, data, d), -1408);
    // Tiny eyes: no radius range, radius 0 without a histogram.
    AFMIrisCircle tiny{};
    const int64_t rc = afmDetectOneIris(nullptr, &h->bothEyeData[1], 5, 5, &tiny);
    EXPECT_TRUE(rc == 0 || rc == -1405);
    EXPECT_EQ(tiny.radius, 0);
}

TEST(IrisDetectSearch, TinyFacesEndCleanly)
{
    for (double r : {1.0, 2.0, 3.0}) {
        IrisSetup st;
        ASSERT_NO_FATAL_FAILURE(setUp(st, sceneForRadius(r), YuvLayout::Yuyv));
        AFMIrisCircle c[2] = {};
        const int64_t rc = AFM_IrisDetect(st.handle.get(), &c[0], &c[1]);
        // Success and failure are both accepted at these sizes. What is fixed is that the code is
        // not positive and that eye zero gets a radius above 0 either way.
        EXPECT_LE(rc, 0);
        EXPECT_GT(c[0].radius, 0); // found or fallback
    }
}

TEST(IrisDetectFailures, Table)
{
    // -1401: an empty eye rectangle; the outputs stay as they were.
    {
        IrisSetup st;
        ASSERT_NO_FATAL_FAILURE(setUp(st, sceneForRadius(10), YuvLayout::Yuyv));
        AFMHandle* h = st.handle.get();
        const AFMRect a = h->eyeRectA, b = h->eyeRectB;
        // Left equals right, so the rectangle has a height but no width.
        const AFMRect empty{a.left, a.top, a.left, a.bottom};
        ASSERT_EQ(AFM_SetInputEyeRect(h, &empty, &b), 0);
        AFMIrisCircle c{1, 2, 3};
        EXPECT_EQ(AFM_IrisDetect(h, &c, nullptr), -1401);
        EXPECT_EQ(c.x, 1);
        EXPECT_EQ(c.radius, 3);
        EXPECT_EQ(AFM_IrisDetect(nullptr, &c, nullptr), -2);
        // Putting the old rectangle back makes the same handle succeed, so this failure is not
        // remembered, unlike the closed eye further down.
        ASSERT_EQ(AFM_SetInputEyeRect(h, &a, &b), 0);
        EXPECT_EQ(AFM_IrisDetect(h, nullptr, nullptr), 0);
    }
    // -1408: an eye window past the left border (a 16-point outline: eye
    // rectangles from the corners, no eye area masks to cut the windows);
    // the outputs hold the fallback circles.
    {
        IrisSetup st;
        ASSERT_NO_FATAL_FAILURE(setUp(st, sceneForRadius(10), YuvLayout::Yuyv));
        AFMHandle* h = st.handle.get();
        // The points not set below share one spot away from the eyes; points 0 and 3 give the
        // corners of one eye, 4 and 7 those of the other. The first eye starts at column 0, so its
        // window reaches past the border.
        std::vector<__tag_point> p16(16, __tag_point{150, 200});
        p16[0] = {0, 100};
        p16[3] = {20, 102};
        p16[4] = {100, 100};
        p16[7] = {120, 102};
        ASSERT_EQ(AFM_SetInputFaceOutline(h, p16.data(), 16), 0);
        AFMIrisCircle c[2] = {};
        EXPECT_EQ(AFM_IrisDetect(h, &c[0], &c[1]), -1408);
        const __tag_point c0{(h->eyeRectA.left + h->eyeRectA.right) / 2, (h->eyeRectA.top + h->eyeRectA.bottom) / 2};
        const __tag_point c1{(h->eyeRectB.left + h->eyeRectB.right) / 2, (h->eyeRectB.top + h->eyeRectB.bottom) / 2};
        const int64_t d = int64_t(std::floor(std::hypot(c1.x - c0.x, c1.y - c0.y)));
        EXPECT_EQ(c[0].x, c0.x);
        EXPECT_EQ(c[0].y, c0.y);
        EXPECT_EQ(c[1].x, c1.x);
        // The fallback radius comes from the whole-pixel distance d between the eye centres, with
        // each division cut down. For d = 100 it is 12 + 5 = 17, halved to 8, plus 1, giving 9.
        EXPECT_EQ(c[0].radius, (((d >> 3) + 10 * d / 192) >> 1) + 1);
        EXPECT_EQ(c[1].radius, c[0].radius);
        // The caller receives the fallback circles, but the handle does not keep them as detected
        // ones.
        EXPECT_EQ(h->irisCircles, nullptr);
    }
    // A closed eye: -1404 on the first call and on the next.
    {
        EyeScene s = sceneForRadius(10);
        // One closed eye is enough for the whole call to report -1404.
        s.closedEye1 = true;
        IrisSetup st;
        ASSERT_NO_FATAL_FAILURE(setUp(st, s, YuvLayout::Yuyv));
        AFMHandle* h = st.handle.get();
        AFMIrisCircle c[2] = {};
        EXPECT_EQ(AFM_IrisDetect(h, &c[0], &c[1]), -1404);
        // The masks are stored in spite of the error, so the next calls must take the verdict from
        // the handle as well, or they would report success.
        EXPECT_NE(h->irisMasks, nullptr);
        EXPECT_EQ(AFM_IrisDetect(h, &c[0], &c[1]), -1404);
        EXPECT_EQ(AFM_IrisMaskDetect(h, nullptr, nullptr), -1404);
        // The verdict goes with the masks: a new frame starts afresh.
        ASSERT_EQ(AFM_SetInputImage(h, &st.image), 0);
        EXPECT_EQ(h->irisState[0], 0);
        EXPECT_EQ(AFM_IrisDetect(h, &c[0], &c[1]), -1404);
    }
    // Handed-in circles: the same keep the masks, others drop them, radius
    // 0 clears them and the next call searches again.
    {
        IrisSetup st;
        ASSERT_NO_FATAL_FAILURE(setUp(st, sceneForRadius(10), YuvLayout::Yuyv));
        AFMHandle* h = st.handle.get();
        AFMIrisCircle c[2] = {};
        ASSERT_EQ(AFM_IrisDetect(h, &c[0], &c[1]), 0);
        const AFMIrisMask* masks = h->irisMasks;
        ASSERT_EQ(AFM_SetInputIrisCircle(h, &c[0], &c[1]), 0);
        EXPECT_EQ(h->irisMasks, masks);
        EXPECT_EQ(h->irisCirclesGiven, 1);
        AFMIrisCircle moved[2] = {c[0], c[1]};
        // Moving one eye's circle is enough to drop the masks of both, as they hang on a single
        // pointer.
        moved[0].x += 3;
        ASSERT_EQ(AFM_SetInputIrisCircle(h, &moved[0], &moved[1]), 0);
        EXPECT_EQ(h->irisMasks, nullptr);
        // Given circles: detection builds no masks; the mask call does,
        // around the given circle, without refinement or checks.
        AFMIrisCircle back[2] = {};
        EXPECT_EQ(AFM_IrisDetect(h, &back[0], &back[1]), 0);
        EXPECT_EQ(back[0].x, moved[0].x);
        EXPECT_EQ(h->irisMasks, nullptr);
        AFMIrisMask m[2] = {};
        ASSERT_EQ(AFM_IrisMaskDetect(h, &m[0], &m[1]), 0);
        const __tag_point mc = afmPos_Img2Mask(moved[0].x, moved[0].y, &h->eyeTransform);
        // The right edge is exclusive, and halving drops the odd half. A box from 40 to 61 gives
        // 101 / 2 = 50, its middle column.
        EXPECT_EQ((m[0].left + m[0].right) / 2, mc.x);
        const AFMIrisCircle zero{0, 0, 0};
        // A zero radius for one eye clears both circles, even though the other one is valid.
        ASSERT_EQ(AFM_SetInputIrisCircle(h, &zero, &c[1]), 0);
        EXPECT_EQ(h->irisCircles, nullptr);
        EXPECT_EQ(h->irisCirclesGiven, 0);
        EXPECT_NE(h->irisMasks, nullptr); // the masks stay
        EXPECT_EQ(AFM_SetInputIrisCircle(nullptr, &c[0], &c[1]), -2);
    }
    // Masks handed in are copied.
    {
        IrisSetup st;
        ASSERT_NO_FATAL_FAILURE(setUp(st, sceneForRadius(10), YuvLayout::Yuyv));
        AFMHandle* h = st.handle.get();
        // Five columns padded to a row step of 8, times five rows.
        std::vector<uint8_t> bytes(8 * 5, 9);
        const AFMIrisMask in{1, bytes.data(), 10, 10, 15, 15};
        ASSERT_EQ(AFM_SetInputIrisMask(h, &in, &in), 0);
        bytes[0] = 1;
        EXPECT_EQ(h->irisMasks[0].data[0], 9);
        EXPECT_EQ(h->irisMasks[1].kind, 1);
        EXPECT_EQ(AFM_SetInputIrisMask(nullptr, &in, &in), -2);
    }
}

// The top fade when one row holds both thresholds: no division by zero,
// the rows above it go to 0, the rows from it on stay.
TEST(IrisMaskRefine, TopFadeWithBothThresholdsInOneRow)
{
    AFMIrisMask m[2] = {};
    AFMIrisCircle c[2] = {{5, 5, 3}, {5, 5, 3}};
    for (AFMIrisMask& k : m) {
        k = AFMIrisMask{0, nullptr, 0, 0, 11, 11};
        // The buffers come from MMemAlloc because the masks are handed to ReleaseBothIrisMask at
        // the end; vector storage would not fit that.
        k.data = static_cast<uint8_t*>(MMemAlloc(nullptr, 12 * 11));
        std::fill(k.data, k.data + 12 * 11, 0);
        // Rows 0 to 3 hold a single 2 each, while row 4 sums to 11 * 255 = 2805. That jump makes
        // both fade thresholds fall in row 4.
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x)
                k.data[y * 12 + x] = y == 4 ? 255 : (y < 4 && x == 5 ? 2 : 0);
    }
    ASSERT_EQ(UpdateBothIrisAndMask(nullptr, m, c), 0);
    for (int e = 0; e < 2; ++e) {
        // Width and row step are worked out afresh, since the refinement may have changed the box.
        const int64_t w = m[e].right - m[e].left, p = (w + 3) & ~3;
        int64_t above = 0, row = 0;
        for (int y = 0; y < m[e].bottom - m[e].top; ++y)
            for (int x = 0; x < w; ++x) {
                // Turns a row of the new box back into the old numbering: with a top of -2, row 6
                // is the old row 4. Rows below 0 did not exist before and are left out of the sum.
                const int iy = y + m[e].top, v = m[e].data[y * p + x];
                if (iy < 4 && iy >= 0)
                    above += v;
                if (iy == 4)
                    row += v;
            }
        EXPECT_EQ(above, 0);
        EXPECT_GT(row, 0);
        EXPECT_EQ(m[e].right - m[e].left, m[e].bottom - m[e].top); // a square
    }
    ReleaseBothIrisMask(nullptr, m);
}

} // namespace
