// The eye geometry: eye masks against OpenCV's affine warp of the same
// template, the mirrored right eye, the join's degenerate cases, the
// builders' refusals, curves, the polygon mask, the mask painter and the
// lash-line repair.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "testsupport/afm_face_fixture.h"
#include "face/makeup/AFMEyeMask.h"
#include "face/makeup/AFMHandle.h"
#include "face/makeup/AFMMath.h"

namespace {

// The built-in standard eye (the first record of the built-in data).
AFMModel builtinEye()
{
    AFMHandle* h = nullptr;
    AFM_InitialEngine(nullptr, &h);
    AFM_SetModelData(h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize);
    // The copy outlives the handle it came from. Callers go on reading its image plane and key
    // points after the handle is gone, so this helper relies on those pointers not belonging to
    // the handle.
    const AFMModel m = h->standardEyeModel;
    AFM_UnInitialEngine(h);
    return m;
}

cv::Mat templateMat(const AFMModel& m, bool mirror)
{
    cv::Mat t(m.image.height, m.image.width, CV_8UC1, m.image.plane[0], size_t(m.image.pitch[0]));
    // The Mat above is only a header over the template's own bytes. Without the clone, the flip
    // below would write into the data that the builders under test read.
    cv::Mat out = t.clone();
    if (mirror)
        cv::flip(out, out, 1);
    return out;
}

cv::Point2f P(const __tag_point& p) { return cv::Point2f(float(p.x), float(p.y)); }

// The eye points of an almond of width w and roll a (degrees) at c.
std::vector<__tag_point> eyeAt(double cx, double cy, double w, double rollDeg, double open = 0.35)
{
    const double r = rollDeg * M_PI / 180, c = std::cos(r), s = std::sin(r);
    // The order is left corner, upper lid, right corner, lower lid, with y growing downwards. For
    // centre (200, 200), width 60 and no roll, the points round to (170, 200), (200, 190), (230,
    // 200) and (200, 209).
    const double xs[4] = {-w / 2, 0, w / 2, 0}, ys[4] = {0, -open * w / 2, 0, open * w / 2.4};
    std::vector<__tag_point> e(4);
    for (int i = 0; i < 4; ++i)
        e[i] = __tag_point{int32_t(std::lround(cx + c * xs[i] - s * ys[i])),
                           int32_t(std::lround(cy + s * xs[i] + c * ys[i]))};
    return e;
}

// The reference: both halves warped by OpenCV, joined along the corner line,
// box smoothed with the builder's side over the mask rectangle.
cv::Mat referenceEye(const AFMModel& m, const std::vector<__tag_point>& E, bool mirror, const AFMRect& r)
{
    const cv::Mat T = templateMat(m, mirror);
    __tag_point k[4];
    for (int i = 0; i < 4; ++i) {
        k[i] = m.keyPoints[i];
        // cv::flip moves column x to width - 1 - x, so the key points take the same step to stay
        // on their marks.
        if (mirror)
            k[i].x = m.image.width - 1 - k[i].x;
    }
    // Source and destination triangles for the upper and lower half. Both halves share the two
    // corners and differ in the lid point, so each gets an affine map of its own.
    cv::Point2f su[3], sl[3], du[3], dl[3];
    if (!mirror) {
        const int a[3] = {0, 1, 2}, b[3] = {0, 3, 2};
        for (int i = 0; i < 3; ++i) {
            su[i] = P(k[a[i]]); sl[i] = P(k[b[i]]);
            du[i] = P(E[a[i]]); dl[i] = P(E[b[i]]);
        }
    } else {
        // In the flipped template key 2 is the left corner, so it pairs with E[0] and key 0 with
        // E[2]. The lid points 1 and 3 keep their partners.
        const int a[3] = {2, 1, 0}, b[3] = {0, 3, 2}, ea[3] = {0, 1, 2}, eb[3] = {2, 3, 0};
        for (int i = 0; i < 3; ++i) {
            su[i] = P(k[a[i]]); sl[i] = P(k[b[i]]);
            du[i] = P(E[ea[i]]); dl[i] = P(E[eb[i]]);
        }
    }
    const cv::Size size(r.right - r.left, r.bottom - r.top);
    auto warp = [&](const cv::Point2f* s, const cv::Point2f* d) {
        cv::Point2f dd[3];
        // The warp draws into an image the size of the mask rectangle, so the targets are shifted
        // to count from its corner instead of from the frame's.
        for (int i = 0; i < 3; ++i)
            dd[i] = d[i] - cv::Point2f(float(r.left), float(r.top));
        cv::Mat M = cv::getAffineTransform(s, dd), out;
        // warpAffine inverts the matrix itself, so M maps template to mask. Pixels that fall
        // outside the template become 0, which counts as outside the eye.
        cv::warpAffine(T, out, M, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
        return out;
    };
    cv::Mat U = warp(su, du), L = warp(sl, dl);
    cv::Mat J = U.clone();
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const int64_t gx = x + r.left, gy = y + r.top;
            // A cross product tells which side of the corner line a pixel is on. With corners
            // (170, 200) and (230, 200) it reads -60 * (gy - 200) < 0, true from row 201 down. Row
            // 200 itself gives 0 < 0, so the line belongs to the upper half. The products are
            // 64-bit so that large coordinates do not overflow.
            const bool below = (int64_t(E[0].x) - E[2].x) * (gy - E[2].y) < (int64_t(E[0].y) - E[2].y) * (gx - E[2].x);
            if (below)
                J.at<uint8_t>(y, x) = L.at<uint8_t>(y, x);
        }
    const int d2 = (E[0].x - E[1].x) * (E[0].x - E[1].x) + (E[0].y - E[1].y) * (E[0].y - E[1].y);
    // The side grows with the distance from corner 0 to the upper lid point and stops at 16. An
    // upright eye 20 wide has a distance of about 10 and gets 10 / 16 = 0; one 300 wide has about
    // 158 and gets 9.
    const int side = std::min<int>(16, int(afmLSQRT(uint32_t(d2))) / 16);
    // Side 0 means no smoothing, and a box larger than the mask is skipped. The anchor matters for
    // even sides: with side 10 the window runs from x - 5 to x + 4, so another anchor would shift
    // the reference by a pixel.
    if (side > 0 && side <= size.width && side <= size.height)
        cv::boxFilter(J, J, -1, cv::Size(side, side), cv::Point(side / 2, side / 2), true, cv::BORDER_CONSTANT);
    return J;
}

cv::Mat maskMat(const AFMAreaMask& m)
{
    // This header shares the mask's buffer, so it must not be used after afmAreaMaskRelease.
    return cv::Mat(m.rect.bottom - m.rect.top, m.rect.right - m.rect.left, CV_8UC1, m.data, size_t(m.pitch));
}

struct EyeCase
{
    // In degrees; a positive roll lowers the right corner, since y grows downwards.
    double roll;
    double width;
};

class EyeMaskWarp : public testing::TestWithParam<EyeCase>
{
};

// The builder's mask is compared with the reference only where the reference is flat. On the ramps
// a small difference in rounding changes the value a lot and would say nothing about the geometry.
TEST_P(EyeMaskWarp, BothHalvesFollowTheAffineWarpInsideTheOpening)
{
    const AFMModel model = builtinEye();
    const EyeCase c = GetParam();
    const auto E = eyeAt(400, 300, c.width, c.roll);
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right eye" : "left eye");
        AFMAreaMask m{};
        ASSERT_EQ(right ? afmCreateRightEyeMask(nullptr, E.data(), &m, &model)
                        : afmCreateLeftEyeMask(nullptr, E.data(), &m, &model),
                  0);
        ASSERT_NE(m.data, nullptr);
        const cv::Mat ours = maskMat(m), ref = referenceEye(model, E, right, m.rect);
        cv::Mat inside, outside;
        cv::erode(ref, inside, cv::Mat::ones(5, 5, CV_8U));
        cv::dilate(ref, outside, cv::Mat::ones(5, 5, CV_8U));
        int64_t compared = 0, bad = 0;
        for (int y = 0; y < ours.rows; ++y)
            for (int x = 0; x < ours.cols; ++x) {
                // Erosion takes the minimum and dilation the maximum of the 5 x 5 neighbourhood.
                // When both equal the pixel, all 25 values are the same and the pixel is at least
                // two away from any ramp.
                const bool flat = inside.at<uint8_t>(y, x) == ref.at<uint8_t>(y, x) &&
                                  outside.at<uint8_t>(y, x) == ref.at<uint8_t>(y, x);
                if (!flat)
                    continue;
                ++compared;
                if (std::abs(int(ours.at<uint8_t>(y, x)) - int(ref.at<uint8_t>(y, x))) > 2)
                    ++bad;
            }
        // Keeps the check below from passing on nothing: at width 60 more than 360 pixels must
        // have been compared.
        EXPECT_GT(compared, int64_t(c.width * c.width * 0.1));
        EXPECT_EQ(bad, 0);
        // The opening itself is there: the eye's centre is inside.
        EXPECT_GE(ours.at<uint8_t>(300 - m.rect.top, 400 - m.rect.left), 250);
        afmAreaMaskRelease(nullptr, &m);
    }
}

// At width 20 the lid point is under 16 pixels from the corner, so nothing is smoothed, while 300
// gives a real blur. The rolls tilt the corner line both ways, which the join's side test has to
// follow.
INSTANTIATE_TEST_SUITE_P(RollsAndWidths, EyeMaskWarp,
                         testing::Values(EyeCase{0, 20}, EyeCase{0, 60}, EyeCase{0, 300}, EyeCase{15, 20},
                                         EyeCase{15, 60}, EyeCase{15, 300}, EyeCase{-20, 20}, EyeCase{-20, 60},
                                         EyeCase{-20, 300}));

TEST(EyeMask, TheRightEyeIsTheMirroredLeftEye)
{
    const AFMModel model = builtinEye();
    for (double w : {20.0, 60.0, 300.0}) {
        SCOPED_TRACE(w);
        // Upright, so both eyes' smoothing sides (|E0 E1| / 16, from the
        // outer corner on the left eye and the inner one on the right) agree.
        const auto L = eyeAt(300, 200, w, 0);
        const int X = 1000; // mirror axis x' = X - x
        auto mir = [&](const __tag_point& p) { return __tag_point{X - p.x, p.y}; };
        // Mirroring swaps the corners, so indices 0 and 2 change places and R[0] is again the
        // corner with the smaller x. At width 60, L[2] = (330, 200) becomes R[0] = (670, 200).
        const __tag_point R[4] = {mir(L[2]), mir(L[1]), mir(L[0]), mir(L[3])};
        AFMAreaMask a{}, b{};
        ASSERT_EQ(afmCreateLeftEyeMask(nullptr, L.data(), &a, &model), 0);
        ASSERT_EQ(afmCreateRightEyeMask(nullptr, R, &b, &model), 0);
        auto at = [](const AFMAreaMask& m, int64_t x, int64_t y) -> int {
            // The two rectangles need not mirror exactly, so a position outside a mask reads as 0
            // instead of running off its buffer.
            if (x < m.rect.left || y < m.rect.top || x >= m.rect.right || y >= m.rect.bottom)
                return 0;
            return m.data[(y - m.rect.top) * m.pitch + (x - m.rect.left)];
        };
        int64_t worst = 0;
        for (int64_t y = b.rect.top; y < b.rect.bottom; ++y)
            for (int64_t x = b.rect.left; x < b.rect.right; ++x) {
                int best = 255;
                // Takes the closest value among the nine neighbours of the mirrored position. A
                // shift of one pixel is therefore forgiven, and only a difference that no
                // neighbour explains reaches worst.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        best = std::min(best, std::abs(at(b, x, y) - at(a, X - x + dx, y + dy)));
                worst = std::max<int64_t>(worst, best);
            }
        EXPECT_LE(worst, 2);
        afmAreaMaskRelease(nullptr, &a);
        afmAreaMaskRelease(nullptr, &b);
    }
}

// Crossed lids are not an error. The call returns 0 with an allocated mask whose pixels are all 0,
// so a caller cannot detect this case from the return code or the pointer.
TEST(EyeMask, LidsOnTheWrongSidesGiveAnEmptyMask)
{
    const AFMModel model = builtinEye();
    auto E = eyeAt(200, 200, 60, 0);
    std::swap(E[1], E[3]); // upper lid below the corner line, lower above
    AFMAreaMask m{};
    ASSERT_EQ(afmCreateLeftEyeMask(nullptr, E.data(), &m, &model), 0);
    ASSERT_NE(m.data, nullptr);
    const cv::Mat mm = maskMat(m);
    EXPECT_EQ(cv::countNonZero(mm), 0);
    afmAreaMaskRelease(nullptr, &m);
}

TEST(EyeMask, OnlyTheUpperLidBelowKeepsTheLowerHalfOnly)
{
    // Third row of the join: the upper-lid point below the line, the lower
    // one below too: nothing above the line survives.
    const AFMModel model = builtinEye();
    auto E = eyeAt(200, 200, 60, 0);
    E[1].y = 200 + 4;
    AFMAreaMask m{};
    ASSERT_EQ(afmCreateLeftEyeMask(nullptr, E.data(), &m, &model), 0);
    // The check stops at row 195, a few rows above the corner line at 200, to leave room for the
    // soft edge there. The minimum with rect.bottom keeps the loop inside the buffer.
    for (int64_t y = m.rect.top; y < std::min<int64_t>(m.rect.bottom, 200 - 4); ++y)
        for (int64_t x = m.rect.left; x < m.rect.right; ++x)
            EXPECT_EQ(m.data[(y - m.rect.top) * m.pitch + (x - m.rect.left)], 0) << x << "," << y;
    afmAreaMaskRelease(nullptr, &m);
}

TEST(EyeMask, RefusalsAndTheFrameEdges)
{
    AFMModel model = builtinEye();
    const auto E = eyeAt(200, 200, 60, 0);
    AFMAreaMask m{};
    EXPECT_EQ(afmCreateLeftEyeMask(nullptr, E.data(), &m, nullptr), -1504);
    AFMModel noImage = model;
    // Each refusal case changes one field of a fresh copy, so the code returned can only come from
    // that field.
    noImage.image.plane[0] = nullptr;
    EXPECT_EQ(afmCreateLeftEyeMask(nullptr, E.data(), &m, &noImage), -1504);
    AFMModel three = model;
    three.keyPointCount = 3;
    EXPECT_EQ(afmCreateRightEyeMask(nullptr, E.data(), &m, &three), -1202);
    AFMModel colour = model;
    colour.image.format = 0x00700013u;
    EXPECT_EQ(afmCreateLeftEyeMask(nullptr, E.data(), &m, &colour), -1502);
    EXPECT_EQ(m.data, nullptr);

    // An upper lid on the corner line: its half is empty, the lower half
    // is there.
    const __tag_point flat[4] = {{100, 100}, {130, 100}, {160, 100}, {130, 120}};
    ASSERT_EQ(afmCreateLeftEyeMask(nullptr, flat, &m, &model), 0);
    ASSERT_NE(m.data, nullptr);
    // Row 99 is left out because it touches the corner line at 100, where the lower half's edge
    // may still show.
    for (int64_t y = m.rect.top; y < 99; ++y)
        for (int64_t x = m.rect.left; x < m.rect.right; ++x)
            ASSERT_EQ(m.data[(y - m.rect.top) * m.pitch + (x - m.rect.left)], 0);
    // (130, 108) lies under the middle of the lid, 8 rows into a lower half that is 20 deep, so it
    // must be well inside the opening.
    EXPECT_GT(m.data[(108 - m.rect.top) * m.pitch + (130 - m.rect.left)], 200);
    afmAreaMaskRelease(nullptr, &m);
    // A nearly flat template triangle would map the template onto a huge
    // footprint: refused.
    const __tag_point thin[4] = {{0, 40}, {100, 41}, {199, 42}, {100, 80}};
    // The upper triangle's cross product is 100 * 2 - 199 * 1 = 1, while that of E is 600. The map
    // would enlarge the template's area 600 times.
    AFMModel sliver = model;
    sliver.keyPoints = thin;
    EXPECT_EQ(afmCreateLeftEyeMask(nullptr, E.data(), &m, &sliver), -1202);
    // A footprint over the caller's limit.
    EXPECT_EQ(afmCreateLeftEyeMask(nullptr, E.data(), &m, &model, 100), -201);
    // m held a mask that was released further up, so a null here also shows that no stale pointer
    // is left before m is used again.
    EXPECT_EQ(m.data, nullptr);

    // An eye past the left and top edge is cut at 0; past the right and
    // bottom it is not cut.
    const auto corner = eyeAt(5, 3, 60, 0);
    ASSERT_EQ(afmCreateLeftEyeMask(nullptr, corner.data(), &m, &model), 0);
    // The left corner is at x = 5 - 30 = -25 and the upper lid is above row 0, so an uncut
    // rectangle would start at negative coordinates.
    EXPECT_EQ(m.rect.left, 0);
    EXPECT_EQ(m.rect.top, 0);
    afmAreaMaskRelease(nullptr, &m);
    const auto far = eyeAt(2000, 2000, 60, 0);
    ASSERT_EQ(afmCreateRightEyeMask(nullptr, far.data(), &m, &model), 0);
    EXPECT_GT(m.rect.right, 2020);
    afmAreaMaskRelease(nullptr, &m);
}

TEST(EyeMask, TemplateRowsAreReadAtTheirOwnPitch)
{
    // The same template at pitch 200 and at pitch 256: the same mask.
    const AFMModel model = builtinEye();
    // The padding is filled with 7, so a read that strays past column 199 of a row, or steps by
    // the wrong pitch, changes the mask.
    std::vector<uint8_t> wide(256 * 86, 7);
    for (int y = 0; y < 86; ++y)
        std::copy(model.image.plane[0] + y * 200, model.image.plane[0] + y * 200 + 200, wide.data() + y * 256);
    AFMModel padded = model;
    padded.image.plane[0] = wide.data();
    padded.image.pitch[0] = 256;
    const auto E = eyeAt(200, 200, 60, 5);
    AFMAreaMask a{}, b{};
    ASSERT_EQ(afmCreateLeftEyeMask(nullptr, E.data(), &a, &model), 0);
    ASSERT_EQ(afmCreateLeftEyeMask(nullptr, E.data(), &b, &padded), 0);
    // A maximum difference of 0 means every byte agrees. cv::norm also needs both masks to have
    // the same size.
    EXPECT_EQ(cv::norm(maskMat(a), maskMat(b), cv::NORM_INF), 0);
    afmAreaMaskRelease(nullptr, &a);
    afmAreaMaskRelease(nullptr, &b);
}

TEST(EyeMask, SmoothingSideFromTheUpperLidDistance)
{
    // Within 15 pixels of E1 the mask is unsmoothed: its values are the
    // join's exactly, so the template's flat 255 interior stays 255 up to
    // the ramp; smoothed masks ramp over more pixels.
    const AFMModel model = builtinEye();
    auto rampWidth = [&](double w) {
        const auto E = eyeAt(500, 500, w, 0, 0.35);
        AFMAreaMask m{};
        // EXPECT, not ASSERT: a failing ASSERT returns without a value, which does not compile in
        // a lambda that returns an int.
        EXPECT_EQ(afmCreateLeftEyeMask(nullptr, E.data(), &m, &model), 0);
        int ramp = 0;
        for (int64_t y = m.rect.top; y < m.rect.bottom; ++y) {
            const uint8_t v = m.data[(y - m.rect.top) * m.pitch + (500 - m.rect.left)];
            if (v > 0 && v < 255)
                ++ramp;
        }
        afmAreaMaskRelease(nullptr, &m);
        return ramp;
    };
    // The column through the eye's middle crosses both lids. At width 24 the corner distance is
    // about 13, so the side is 0 and only the template's own ramps count. At 600 it is about 318,
    // and 318 / 16 = 19 is capped at 16, so the blur adds many more partial values.
    EXPECT_LE(rampWidth(24), 6);
    EXPECT_GE(rampWidth(600), 16);
}

TEST(FeaturePoints, SameTest)
{
    const __tag_point a[3] = {{1, 2}, {3, 4}, {5, 6}}, b[3] = {{1, 2}, {3, 4}, {5, 7}};
    // A count of zero or less compares nothing and reports the points as the same. With 2, the
    // differing third point is not reached.
    EXPECT_EQ(afmIsSameFeaturePts(a, b, 0), 1);
    EXPECT_EQ(afmIsSameFeaturePts(a, b, -3), 1);
    EXPECT_EQ(afmIsSameFeaturePts(a, b, 2), 1);
    EXPECT_EQ(afmIsSameFeaturePts(a, b, 3), 0);
    __tag_point k[4] = {};
    const AFMModel eye = builtinEye();
    EXPECT_EQ(afmGetStandEye4Pts(k, &eye), 0);
    // The second key point lies above the template's first row. Key points may therefore be
    // negative and must not be used as pixel indices unchecked.
    EXPECT_EQ(k[1].x, 102);
    EXPECT_EQ(k[1].y, -2);
    EXPECT_EQ(afmGetStandEye4Pts(k, nullptr), 0);
}

TEST(EyeCurve, ClosedContourThroughTheFourPoints)
{
    const auto E = eyeAt(100, 100, 80, 0);
    AFMCurve c{};
    int64_t upper = 0;
    ASSERT_EQ(afmCreateEyeCurve(nullptr, E.data(), 4, &c, &upper), 0);
    AFMCurve up{}, lo{};
    // The upper curve runs from E[0] to E[2] and the lower one back from E[2] to E[0], so joined
    // end to end they go once round the eye.
    const __tag_point u[3] = {E[0], E[1], E[2]}, l[3] = {E[2], E[3], E[0]};
    ASSERT_EQ(CreateBSpline(nullptr, u, 3, &up, 1), 0);
    ASSERT_EQ(CreateBSpline(nullptr, l, 3, &lo, 1), 0);
    EXPECT_EQ(upper, up.count);
    // The two curves meet twice, but only the meeting at E[2] is merged into one point. The one at
    // E[0] stays at both ends of the list, which closes the contour.
    EXPECT_EQ(c.count, up.count + lo.count - 1);
    EXPECT_EQ(c.points[0].x, c.points[c.count - 1].x);
    EXPECT_EQ(c.points[0].y, c.points[c.count - 1].y);
    // Where the curves meet, the contour takes the mean of both end points, with halves rounded
    // up.
    EXPECT_EQ(c.points[0].x, (up.points[0].x + lo.points[lo.count - 1].x + 1) >> 1);
    EXPECT_EQ(c.points[upper - 1].x, (up.points[up.count - 1].x + lo.points[0].x + 1) >> 1);
    for (int64_t i = 1; i + 1 < upper; ++i)
        EXPECT_LE(c.points[i].y, 100) << i; // the upper lid lies above the corners
    afmReleaseCurve(nullptr, &c);
    afmReleaseCurve(nullptr, &up);
    afmReleaseCurve(nullptr, &lo);
    EXPECT_EQ(afmCreateEyeCurve(nullptr, E.data(), 3, &c, &upper), -1202);
    EXPECT_EQ(c.points, nullptr);
    const __tag_point brow[3] = {{10, 50}, {40, 40}, {70, 52}};
    ASSERT_EQ(afmCreateEyebrowCurve(nullptr, brow, 3, &c), 0);
    EXPECT_EQ(c.points[0].x, 10);
    EXPECT_EQ(c.points[c.count - 1].x, 70);
    afmReleaseCurve(nullptr, &c);
    EXPECT_EQ(afmCreateEyebrowCurve(nullptr, brow, 4, &c), -1202);
}

TEST(PolygonMask, FilledInsideOneOutsideAndMargin)
{
    std::vector<__tag_point> pts = {{100, 100}, {200, 90}, {260, 130}, {200, 170}, {110, 160}};
    // The curve only borrows the vector's storage, so it is not passed to afmReleaseCurve and pts
    // must outlive it.
    AFMCurve poly{pts.data(), int64_t(pts.size())};
    AFMAreaMask m{};
    ASSERT_EQ(afmCreateEyeMask(nullptr, &poly, 3, &m), 0); // |P0 P2| = 161: g = 5
    EXPECT_EQ(m.rect.left, 100 - 5);
    EXPECT_EQ(m.rect.top, 90 - 5);
    // The right and bottom edges are exclusive, hence the extra 1 after the margin.
    EXPECT_EQ(m.rect.right, 260 + 5 + 1);
    EXPECT_EQ(m.rect.bottom, 170 + 5 + 1);
    auto at = [&](int x, int y) { return m.data[(y - m.rect.top) * m.pitch + (x - m.rect.left)]; };
    EXPECT_GE(at(180, 130), 254);
    EXPECT_LE(at(m.rect.left, m.rect.top), 1);
    // Against cv::fillPoly away from the outline (the box of side 10 blurs
    // 5 pixels either way).
    cv::Mat ref = cv::Mat::zeros(m.rect.bottom - m.rect.top, m.rect.right - m.rect.left, CV_8U);
    std::vector<cv::Point> cvp;
    for (auto& p : pts)
        cvp.emplace_back(p.x - m.rect.left, p.y - m.rect.top);
    cv::fillPoly(ref, std::vector<std::vector<cv::Point>>{cvp}, 255);
    cv::Mat in, out;
    // A 13 x 13 kernel moves the outline by 6 pixels each way, one more than the blur reaches.
    // Pixels in between are not checked.
    cv::erode(ref, in, cv::Mat::ones(13, 13, CV_8U));
    cv::dilate(ref, out, cv::Mat::ones(13, 13, CV_8U));
    for (int y = 0; y < ref.rows; ++y)
        for (int x = 0; x < ref.cols; ++x) {
            const uint8_t v = m.data[y * m.pitch + x];
            if (in.at<uint8_t>(y, x)) {
                ASSERT_GE(v, 254) << x << "," << y;
            }
            if (!out.at<uint8_t>(y, x)) {
                ASSERT_LE(v, 1) << x << "," << y;
            }
        }
    afmAreaMaskRelease(nullptr, &m);
    AFMCurve none{};
    EXPECT_EQ(afmCreateEyeMask(nullptr, &none, 1, &m), -1);
}

TEST(MaskPainter, TintsMultiply)
{
    // Two planes: 255 and 0 give the first colour alone; both 255 their
    // product; a non-grey image is refused.
    uint8_t planes[2][4] = {{255, 255, 0, 128}, {0, 255, 0, 255}};
    AFMImg masks{};
    masks.format = 0x10100012u;
    masks.width = 4;
    masks.height = 1;
    masks.plane[0] = planes[0];
    masks.plane[1] = planes[1];
    masks.pitch[0] = masks.pitch[1] = 4;
    const uint32_t colours[2] = {0x0000FF80, 0x00808080}; // R 128 G 255 B 0; grey 128
    uint8_t bgr[12] = {};
    AFMImg out{};
    out.format = 0x00700013u;
    out.width = 4;
    out.height = 1;
    out.plane[0] = bgr;
    out.pitch[0] = 12;
    ASSERT_EQ(afmMixBGRbyMultiMask(&masks, colours, &out), 0);
    // The mask weight is out of 256, so a mask of 255 still lets a little white through: colour 0
    // gives (0 + 255 + 128) / 256 = 1, not 0. A mask of 0 gives 255, which is white.
    auto tint = [](int c, int m) { return (c * m + 255 * (256 - m) + 128) / 256; };
    auto chan = [&](int x, int c0, int c1) {
        const uint64_t p = uint64_t(tint(c0, planes[0][x])) * uint64_t(tint(c1, planes[1][x]));
        // The added 1 keeps white white: 255 * 255 + 128 shifted by 8 is 254, and 254 + 1 = 255.
        // For blue at pixel 1 the tints are 1 and 128, so the result is (256 >> 8) + 1 = 2.
        return int(std::min<uint64_t>(255, ((p + 128) >> 8) + 1));
    };
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(bgr[3 * x + 0], chan(x, 0, 128)) << x;   // blue
        EXPECT_EQ(bgr[3 * x + 1], chan(x, 255, 128)) << x; // green
        EXPECT_EQ(bgr[3 * x + 2], chan(x, 128, 128)) << x; // red
    }
    EXPECT_EQ(bgr[6], 255); // both masks 0: white
    masks.format = 0x21200013u;
    EXPECT_EQ(afmMixBGRbyMultiMask(&masks, colours, &out), -101);
    masks.format = 0x10100010u;
    EXPECT_EQ(afmMixBGRbyMultiMask(&masks, colours, &out), -101);
}

TEST(LashLineRepair, DarkensTheBandTowardItsDarkestLumaOnly)
{
    // A grey image with one dark row of lashes along the upper lid.
    const int W = 200, H = 120;
    std::vector<uint8_t> grey(size_t(W * H), 180);
    for (int x = 40; x < 160; ++x)
        grey[60 * W + x] = 40;
    AFMImg img{};
    img.format = 0x10100011u;
    img.width = W;
    img.height = H;
    img.plane[0] = grey.data();
    img.pitch[0] = W;
    std::vector<__tag_point> lid;
    // The lid runs two rows below the dark lashes and is 120 pixels wide, so the repair must find
    // the dark row near the curve and not on it.
    for (int x = 40; x <= 160; x += 10)
        lid.push_back(__tag_point{x, 62});
    std::vector<uint8_t> before = grey;
    ASSERT_EQ(afmFixEyeLineSkin(nullptr, &img, lid.data(), int64_t(lid.size())), 0);
    int darker = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int b = before[y * W + x], a = grey[y * W + x];
            EXPECT_LE(a, b);
            if (a < b) {
                ++darker;
                // Changes must stay within 9 rows of the lid, that is rows 53 to 71.
                EXPECT_LE(std::abs(y - 62), 3 + 6) << x << "," << y;
            }
        }
    // Without this, a repair that did nothing would pass the checks above.
    EXPECT_GT(darker, 100);
    // An eye under 32 pixels wide is left alone.
    const __tag_point small[2] = {{40, 62}, {60, 62}};
    // The first call changed the image, so the snapshot is taken again. The narrow eye still
    // returns 0, and only the unchanged pixels show that it was skipped.
    before = grey;
    ASSERT_EQ(afmFixEyeLineSkin(nullptr, &img, small, 2), 0);
    EXPECT_EQ(before, grey);
}

} // namespace
