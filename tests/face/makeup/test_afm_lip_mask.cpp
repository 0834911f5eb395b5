// The lip geometry: the cut by two points, the curve lip mask against
// OpenCV's polygon fill, its margins, the template lip mask's modes and cut
// choice, the refusals, the six-point reduction and the gloss mask.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <vector>

#include "testsupport/afm_face_fixture.h"
#include "face/makeup/AFMHandle.h"
#include "face/makeup/AFMLipMask.h"

namespace {

struct Builtin
{
    AFMModel lip, gloss;
};

Builtin builtin()
{
    AFMHandle* h = nullptr;
    AFM_InitialEngine(nullptr, &h);
    AFM_SetModelData(h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize);
    const Builtin b{h->lip.lipModel, h->lip.glossModel};
    AFM_UnInitialEngine(h);
    return b;
}

int at(const AFMAreaMask& m, int64_t x, int64_t y)
{
    if (m.data == nullptr || x < m.rect.left || y < m.rect.top || x >= m.rect.right || y >= m.rect.bottom)
        return 0;
    return m.data[(y - m.rect.top) * m.pitch + (x - m.rect.left)];
}

struct Owned
{
    AFMAreaMask m{};
    ~Owned() { afmAreaMaskRelease(nullptr, &m); }
};

AFMAreaMask filled(int w, int h, uint8_t v)
{
    AFMAreaMask m{};
    const AFMRect r{0, 0, w, h};
    afmAreaMaskCreate(nullptr, &m, &r);
    afmAreaMaskSet(&m, v);
    return m;
}

TEST(TrimByTwoPoints, ClearsTheLeftOfTheDirectedLine)
{
    struct Case
    {
        __tag_point a, b;
        bool (*cleared)(int x, int y);
    };
    const Case cases[] = {
        {{0, 10}, {100, 10}, [](int, int y) { return y < 10; }},
        {{100, 10}, {0, 10}, [](int, int y) { return y >= 10; }},
        {{50, 0}, {50, 40}, [](int x, int) { return x >= 50; }},
        {{50, 40}, {50, 0}, [](int x, int) { return x < 50; }},
        // x = 20 + (y - 0) * (20 - 60) / (0 - 40) = 20 + y
        {{20, 0}, {60, 40}, [](int x, int y) { return x >= 20 + y; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y);
        AFMAreaMask m = filled(100, 40, 200);
        afmTrimMaskBy2Pt(&m, c.a, c.b, nullptr, 0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(at(m, x, y), c.cleared(x, y) ? 0 : 200) << x << "," << y;
        afmAreaMaskRelease(nullptr, &m);
    }
    // With restore the disc on the segment comes back from the source.
    AFMAreaMask m = filled(100, 40, 200), src = filled(100, 40, 77);
    afmTrimMaskBy2Pt(&m, __tag_point{50, 10}, __tag_point{50, 30}, &src, 1);
    EXPECT_EQ(at(m, 58, 20), 77); // inside the disc of radius 10 about (50, 20)
    EXPECT_EQ(at(m, 42, 20), 77);
    EXPECT_EQ(at(m, 62, 20), 0);  // right of the line, outside the disc
    EXPECT_EQ(at(m, 39, 20), 200);
    afmAreaMaskRelease(nullptr, &m);
    afmAreaMaskRelease(nullptr, &src);
}

std::vector<__tag_point> outer7(const std::vector<__tag_point>& f)
{
    return {f[75], f[77], f[78], f[79], f[81], f[83], f[85]};
}
std::vector<__tag_point> inner7(const std::vector<__tag_point>& f)
{
    return {f[87], f[88], f[89], f[90], f[91], f[92], f[94]};
}

cv::Mat polyFill(const AFMCurve& c, int64_t scale, const AFMRect& r)
{
    cv::Mat m = cv::Mat::zeros(r.bottom - r.top, r.right - r.left, CV_8U);
    std::vector<cv::Point> p;
    for (int64_t i = 0; i < c.count; ++i)
        p.emplace_back(int(c.points[i].x / scale) - r.left, int(c.points[i].y / scale) - r.top);
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{p}, 255);
    cv::polylines(m, std::vector<std::vector<cv::Point>>{p}, true, 255);
    return m;
}

TEST(CurveLipMask, BetweenTheOutlinesAsPolygonFillsAre)
{
    for (int64_t scale : {int64_t(1), int64_t(0x8000)}) {
        SCOPED_TRACE(scale);
        afm_test::FaceShape shape;
        shape.size = 300;
        shape.mouthOpen = 0.4;
        const auto face = afm_test::fullFace(shape);
        const auto o = outer7(face), i = inner7(face);
        AFMCurve oc{}, ic{};
        ASSERT_EQ(afmCreateOuterLipCurve(nullptr, o.data(), 7, &oc, scale), 0);
        ASSERT_EQ(afmCreateInnerLipCurve(nullptr, i.data(), 7, &ic, scale), 0);
        Owned m;
        ASSERT_EQ(afmCreateLipMaskByCurve(nullptr, &oc, &ic, scale, &m.m), 0);
        const cv::Mat outer = polyFill(oc, scale, m.m.rect), inner = polyFill(ic, scale, m.m.rect);
        cv::Mat ref = outer & ~inner;
        // Pixels more than a pixel from either outline agree.
        cv::Mat edges = cv::Mat::zeros(ref.size(), CV_8U);
        for (const AFMCurve* c : {&oc, &ic}) {
            std::vector<cv::Point> p;
            for (int64_t k = 0; k < c->count; ++k)
                p.emplace_back(int(c->points[k].x / scale) - m.m.rect.left, int(c->points[k].y / scale) - m.m.rect.top);
            cv::polylines(edges, std::vector<std::vector<cv::Point>>{p}, true, 255, 3);
        }
        int64_t lips = 0;
        for (int y = 0; y < ref.rows; ++y)
            for (int x = 0; x < ref.cols; ++x) {
                if (edges.at<uint8_t>(y, x))
                    continue;
                ASSERT_EQ(m.m.data[y * m.m.pitch + x], ref.at<uint8_t>(y, x)) << x << "," << y;
                lips += ref.at<uint8_t>(y, x) != 0;
            }
        EXPECT_GT(lips, 1000);
        // Without an inner curve the opening is covered.
        Owned whole;
        ASSERT_EQ(afmCreateLipMaskByCurve(nullptr, &oc, nullptr, scale, &whole.m), 0);
        const __tag_point c = face[89];
        EXPECT_EQ(at(whole.m, c.x, (face[89].y + face[93].y) / 2), 255);
        EXPECT_EQ(at(m.m, c.x, (face[89].y + face[93].y) / 2), 0);
        afmReleaseCurve(nullptr, &oc);
        afmReleaseCurve(nullptr, &ic);
    }
}

TEST(CurveLipMask, OuterLineIncludedInnerLineExcluded)
{
    // Two nested rectangles as curves.
    std::vector<__tag_point> o = {{10, 10}, {90, 10}, {90, 40}, {10, 40}}, i = {{30, 20}, {70, 20}, {70, 30}, {30, 30}};
    AFMCurve oc{o.data(), 4}, ic{i.data(), 4};
    Owned m;
    ASSERT_EQ(afmCreateLipMaskByCurve(nullptr, &oc, &ic, 1, &m.m), 0);
    EXPECT_EQ(at(m.m, 50, 10), 255);
    EXPECT_EQ(at(m.m, 10, 25), 255);
    EXPECT_EQ(at(m.m, 50, 20), 0);
    EXPECT_EQ(at(m.m, 50, 25), 0);
    EXPECT_EQ(at(m.m, 20, 25), 255);
    EXPECT_EQ(at(m.m, 9, 25), 0);
}

TEST(CurveLipMask, MarginsAndRefusals)
{
    struct Case
    {
        int w, h, margin;
    };
    for (const Case c : {Case{100, 30, 2}, Case{600, 200, 8}, Case{300, 100, 4}}) {
        // Box of (w + 1) x (h + 1) points: sqrt of the sum of squares >> 6.
        std::vector<__tag_point> o = {{0, 0}, {c.w - 1, 0}, {c.w - 1, c.h - 1}, {0, c.h - 1}};
        for (auto& p : o)
            p.x += 50, p.y += 50;
        AFMCurve oc{o.data(), 4};
        Owned m;
        ASSERT_EQ(afmCreateLipMaskByCurve(nullptr, &oc, nullptr, 1, &m.m), 0);
        EXPECT_EQ(m.m.rect.left, 50 - c.margin) << c.w;
        EXPECT_EQ(m.m.rect.right, 50 + c.w - 1 + c.margin + 1) << c.w;
    }
    std::vector<__tag_point> o = {{0, 0}, {10, 0}, {10, 10}};
    AFMCurve oc{o.data(), 3}, empty{};
    AFMAreaMask m{};
    EXPECT_EQ(afmCreateLipMaskByCurve(nullptr, &oc, nullptr, 1, nullptr), -2);
    EXPECT_EQ(afmCreateLipMaskByCurve(nullptr, nullptr, nullptr, 1, &m), -2);
    EXPECT_EQ(afmCreateLipMaskByCurve(nullptr, &empty, nullptr, 1, &m), -4);
    EXPECT_EQ(afmCreateLipMaskByCurve(nullptr, &oc, &empty, 1, &m), -4);
    EXPECT_EQ(m.data, nullptr);
}

TEST(LipCurves, TypesFourAndSeven)
{
    const auto face = afm_test::fullFace({});
    const __tag_point four[4] = {face[75], face[78], face[81], face[84]};
    AFMCurve c{}, a{}, b{};
    ASSERT_EQ(afmCreateOuterLipCurve(nullptr, four, 4, &c, 1), 0);
    const __tag_point k0[3] = {four[0], four[1], four[2]}, k1[3] = {four[2], four[3], four[0]};
    CreateBSpline(nullptr, k0, 3, &a, 1);
    CreateBSpline(nullptr, k1, 3, &b, 1);
    EXPECT_EQ(c.count, a.count + b.count - 1);
    EXPECT_EQ(c.points[0].x, c.points[c.count - 1].x);
    EXPECT_EQ(c.points[0].y, c.points[c.count - 1].y);
    // A second build releases the old points first (the address sanitizer
    // would see a leak otherwise).
    ASSERT_EQ(afmCreateOuterLipCurve(nullptr, four, 4, &c, 0x8000), 0);
    EXPECT_NEAR(double(c.points[0].x) / 0x8000, double(face[75].x), 1.0);
    EXPECT_NEAR(double(c.points[0].y) / 0x8000, double(face[75].y), 1.0);
    const auto o = outer7(face);
    ASSERT_EQ(afmCreateOuterLipCurve(nullptr, o.data(), 7, &c, 1), 0);
    EXPECT_EQ(c.points[c.count - 1].x, o[0].x);
    EXPECT_EQ(c.points[0].x, o[0].x);
    // Points whose 1/32768 units would pass 32 bits are refused.
    const __tag_point far[4] = {{70000, 10}, {70010, 0}, {70020, 10}, {70010, 20}};
    AFMCurve big{};
    EXPECT_EQ(afmCreateOuterLipCurve(nullptr, far, 4, &big, 0x8000), -2);
    EXPECT_EQ(big.points, nullptr);
    // Another type leaves the curve alone.
    const AFMCurve before = c;
    EXPECT_EQ(afmCreateInnerLipCurve(nullptr, o.data(), 5, &c, 1), 0);
    EXPECT_EQ(c.points, before.points);
    afmReleaseCurve(nullptr, &c);
    afmReleaseCurve(nullptr, &a);
    afmReleaseCurve(nullptr, &b);
}

std::vector<__tag_point> sixOf(const std::vector<__tag_point>& f)
{
    return {f[75], f[78], f[81], f[84], f[89], f[93]};
}

TEST(TemplateLipMask, FourPointsCoverTheOpeningSixPointsLeaveAHole)
{
    const Builtin b = builtin();
    afm_test::FaceShape shape;
    shape.size = 400;
    shape.mouthOpen = 0.6;
    const auto face = afm_test::fullFace(shape);
    auto six = sixOf(face);
    const __tag_point centre{(six[4].x + six[5].x) / 2, (six[4].y + six[5].y) / 2};
    Owned open;
    ASSERT_EQ(afmCreateLipMask(nullptr, six.data(), &open.m, &b.lip, 0), 0);
    EXPECT_LT(at(open.m, centre.x, centre.y), 64);
    // The lips themselves are in: halfway between the outer top and the
    // inner top.
    EXPECT_GT(at(open.m, six[1].x, (six[1].y + six[4].y) / 2), 200);
    EXPECT_GT(at(open.m, six[3].x, (six[3].y + six[5].y) / 2), 200);
    EXPECT_EQ(at(open.m, six[1].x, six[1].y - 10), 0);

    auto four = sixOf(face);
    Owned closed;
    ASSERT_EQ(afmCreateLipMask(nullptr, four.data(), &closed.m, &b.lip, 1), 0);
    const __tag_point mid{(four[1].x + four[3].x) / 2, (four[1].y + four[3].y) / 2};
    EXPECT_EQ(four[4].x, mid.x);
    EXPECT_EQ(four[4].y, mid.y);
    EXPECT_EQ(four[5].x, mid.x);
    EXPECT_EQ(four[5].y, mid.y);
    EXPECT_GT(at(closed.m, centre.x, centre.y), 200);
}

TEST(TemplateLipMask, CutChoice)
{
    const __tag_point high[6] = {{0, 50}, {50, 0}, {100, 50}, {50, 90}, {50, 55}, {50, 65}};
    const __tag_point flat[6] = {{0, 50}, {50, 50}, {100, 50}, {50, 90}, {50, 55}, {50, 65}};
    const __tag_point slight[6] = {{0, 50}, {50, 45}, {100, 50}, {50, 90}, {50, 55}, {50, 65}};
    EXPECT_EQ(afmLipUsesStraightCut(high), 1);
    EXPECT_EQ(afmLipUsesStraightCut(flat), 0);
    // 5 pixels over a corner distance of 100: 16 * 250 = 4000 < 10000.
    EXPECT_EQ(afmLipUsesStraightCut(slight), 0);
    // Both cuts build a mask from the built-in template.
    const Builtin b = builtin();
    for (const __tag_point* L : {high, slight}) {
        __tag_point p[6];
        std::copy(L, L + 6, p);
        Owned m;
        ASSERT_EQ(afmCreateLipMask(nullptr, p, &m.m, &b.lip, 0), 0);
        EXPECT_GT(at(m.m, 50, 75), 200);
    }
}

TEST(TemplateLipMask, RefusalsAndOpenPoints)
{
    const Builtin b = builtin();
    auto six = sixOf(afm_test::fullFace({}));
    AFMAreaMask m{};
    EXPECT_EQ(afmCreateLipMask(nullptr, six.data(), &m, nullptr, 0), -1506);
    AFMModel five = b.lip;
    five.keyPointCount = 5;
    EXPECT_EQ(afmCreateLipMask(nullptr, six.data(), &m, &five, 0), -1202);
    AFMModel colour = b.lip;
    colour.image.format = 0x00700013u;
    EXPECT_EQ(afmCreateLipMask(nullptr, six.data(), &m, &colour, 0), -1502);
    __tag_point line[6] = {{0, 50}, {50, 50}, {100, 50}, {150, 50}, {50, 50}, {50, 50}};
    // Collinear lips have no area: 0 and nothing drawn.
    ASSERT_EQ(afmCreateLipMask(nullptr, line, &m, &b.lip, 1), 0);
    for (int64_t y = m.rect.top; y < m.rect.bottom; ++y)
        for (int64_t x = m.rect.left; x < m.rect.right; ++x)
            ASSERT_EQ(at(m, x, y), 0);
    afmAreaMaskRelease(nullptr, &m);
    EXPECT_EQ(afmCreateLipMask(nullptr, six.data(), &m, &b.lip, 0, 50), -201);
    EXPECT_EQ(m.data, nullptr);

    // A template without any gap between the lips cuts straight; one with
    // no 0 pixel near its centre skips the opening fill; both build.
    std::vector<uint8_t> solid(120 * 95, 0);
    for (int y = 10; y < 90; ++y)
        for (int x = 5; x < 115; ++x)
            solid[y * 120 + x] = 255;
    AFMModel noGap = b.lip;
    noGap.image.plane[0] = solid.data();
    __tag_point flat[6] = {{100, 150}, {160, 150}, {220, 150}, {160, 200}, {160, 160}, {160, 180}};
    Owned a;
    ASSERT_EQ(afmCreateLipMask(nullptr, flat, &a.m, &noGap, 0), 0);
    EXPECT_GT(at(a.m, 160, 175), 200);
    // A gap only in the outer columns: the middle columns take the
    // interpolated cut.
    std::vector<uint8_t> partial = solid;
    for (int x = 5; x < 115; ++x)
        if (x < 40 || x > 80)
            for (int y = 48; y < 52; ++y)
                partial[y * 120 + x] = 0;
    AFMModel partGap = b.lip;
    partGap.image.plane[0] = partial.data();
    Owned c;
    __tag_point flat2[6];
    std::copy(flat, flat + 6, flat2);
    ASSERT_EQ(afmCreateLipMask(nullptr, flat2, &c.m, &partGap, 1), 0);
    EXPECT_GT(at(c.m, 160, 175), 200);
}

TEST(TemplateLipMask, EdgesOfTheFrame)
{
    // Lips across the left edge, the top edge and the corner: the mask is
    // cut at 0 and keeps the lips inside the frame; no pixel is read or
    // written outside the rectangle (the address sanitizer checks).
    const Builtin b = builtin();
    afm_test::FaceShape shape;
    shape.cx = 100;
    shape.cy = 100;
    shape.size = 300;
    const auto placed = sixOf(afm_test::fullFace(shape));
    // Moves that bring the mouth's centre to 10 pixels inside the edge.
    const int toLeft = 10 - int((placed[0].x + placed[2].x) / 2);
    const int toTop = 10 - int((placed[1].y + placed[3].y) / 2);
    for (const __tag_point shift : {__tag_point{toLeft, 0}, __tag_point{0, toTop}, __tag_point{toLeft, toTop}}) {
        SCOPED_TRACE(testing::Message() << "shift " << shift.x << "," << shift.y);
        afm_test::FaceShape moved = shape;
        moved.cx += shift.x;
        moved.cy += shift.y;
        auto six = sixOf(afm_test::fullFace(moved));
        ASSERT_LT(shift.x == 0 ? six[1].y : six[0].x, 0) << "the lips reach past the edge";
        Owned m;
        ASSERT_EQ(afmCreateLipMask(nullptr, six.data(), &m.m, &b.lip, 0), 0);
        ASSERT_NE(m.m.data, nullptr);
        EXPECT_EQ(shift.x < 0 ? m.m.rect.left : m.m.rect.top, 0);
        EXPECT_GE(m.m.rect.left, 0);
        EXPECT_GE(m.m.rect.top, 0);
        // The lower lip's middle and the right corner's lip are inside the
        // frame and in the mask.
        EXPECT_GT(at(m.m, six[3].x, (six[3].y + six[5].y) / 2), 200);
        EXPECT_GT(at(m.m, six[2].x - 8, six[2].y), 0);
    }
}

TEST(TemplateLipMask, LipLineAndAlternativeBuilders)
{
    const Builtin b = builtin();
    afm_test::FaceShape shape;
    shape.size = 400;
    shape.mouthOpen = 0.6;
    const auto face = afm_test::fullFace(shape);
    auto six = sixOf(face);
    const __tag_point centre{(six[4].x + six[5].x) / 2, (six[4].y + six[5].y) / 2};
    // The lip-line mask: the template's lips warped, the opening neither
    // filled nor cut, so its middle stays as dark as the template's.
    AFMMask tpl{b.lip.image.plane[0], b.lip.image.pitch[0], b.lip.image.width, b.lip.image.height};
    Owned line;
    ASSERT_EQ(_CreateLipLineMask(nullptr, six.data(), &line.m, &tpl, b.lip.keyPoints), 0);
    EXPECT_LT(at(line.m, centre.x, centre.y), 64);
    EXPECT_GT(at(line.m, six[3].x, (six[3].y + six[5].y) / 2), 200);
    EXPECT_EQ(_CreateLipLineMask(nullptr, six.data(), &line.m, nullptr, b.lip.keyPoints), -2);
    // The alternative template mask covers the lips too.
    Owned alt;
    ASSERT_EQ(afmCreateLipMaskNew(nullptr, six.data(), &alt.m, &b.lip), 0);
    EXPECT_GT(at(alt.m, six[1].x, (six[1].y + six[4].y) / 2), 200);
    EXPECT_GT(at(alt.m, six[3].x, (six[3].y + six[5].y) / 2), 200);
    AFMAreaMask none{};
    EXPECT_EQ(afmCreateLipMaskNew(nullptr, six.data(), &none, nullptr), -1506);
}

TEST(SixPoints, EveryMode)
{
    const auto face = afm_test::fullFace({});
    const auto six = sixOf(face);
    __tag_point q[6];
    ASSERT_EQ(afmTuneLipPtsToSix(nullptr, six.data(), 1, nullptr, 0, q, nullptr, 0), 0);
    EXPECT_EQ(q[4].x, (six[1].x + six[3].x) / 2);
    EXPECT_EQ(q[5].y, (six[1].y + six[3].y) / 2);
    ASSERT_EQ(afmTuneLipPtsToSix(nullptr, six.data(), 2, nullptr, 0, q, nullptr, 0), 0);
    EXPECT_EQ(q[5].y, six[5].y);
    EXPECT_EQ(afmTuneLipPtsToSix(nullptr, six.data(), 5, nullptr, 0, q, nullptr, 0), -4);

    auto o = outer7(face), in = inner7(face);
    std::vector<__tag_point> fourteen(o);
    fourteen.insert(fourteen.end(), in.begin(), in.end());
    AFMCurve oc{}, ic{};
    ASSERT_EQ(afmCreateOuterLipCurve(nullptr, o.data(), 7, &oc, 0x8000), 0);
    ASSERT_EQ(afmCreateInnerLipCurve(nullptr, in.data(), 7, &ic, 0x8000), 0);
    ASSERT_EQ(afmTuneLipPtsToSix(fourteen.data(), nullptr, 3, oc.points, oc.count, q, ic.points, ic.count), 0);
    EXPECT_EQ(q[0].x, o[0].x);
    EXPECT_EQ(q[1].y, o[2].y);
    EXPECT_EQ(q[2].x, o[4].x);
    EXPECT_EQ(q[4].y, in[2].y);
    // The bottom of the lower lip: the outer curve's point farthest below the
    // corner line, near the middle landmark 84.
    EXPECT_NEAR(q[3].y, face[84].y, 2);
    EXPECT_NEAR(q[3].x, face[84].x, 12);
    // The lower inner edge: on the inner curve near the middle, or the
    // midpoint of I5 and I6 when the curve does not pass through them.
    EXPECT_NEAR(q[5].x, face[93].x, 12);
    EXPECT_NEAR(q[5].y, face[93].y, 3);
    // A curve that meets neither I5 nor I6: the midpoint.
    ASSERT_EQ(afmTuneLipPtsToSix(fourteen.data(), nullptr, 3, oc.points, oc.count, q, nullptr, 0), 0);
    EXPECT_EQ(q[5].x, (in[5].x + in[6].x) / 2);
    EXPECT_EQ(q[5].y, (in[5].y + in[6].y) / 2);
    afmReleaseCurve(nullptr, &oc);
    afmReleaseCurve(nullptr, &ic);
}

TEST(SixPoints, MatchesOverHalfACurveApartScanTheMirroredRange)
{
    // I5 at index 0 and I6 at index 8 of a 10-point inner curve: more than
    // half the curve apart, so the scan covers indices 10 - 8 .. 10 - 0.
    std::vector<__tag_point> fourteen(14, __tag_point{0, 0});
    fourteen[0] = {0, 0};
    fourteen[2] = {50, -20};
    fourteen[4] = {100, 0};
    __tag_point& I5 = fourteen[12];
    __tag_point& I6 = fourteen[13];
    I5 = {60, 10};
    I6 = {40, 10};
    const __tag_point M{50, 10};
    std::vector<__tag_point> inner = {I5, M, {70, 30}, {65, 25}, {60, 20}, {52, 18}, {45, 20}, {42, 15}, I6, {20, 5}};
    for (auto& p : inner)
        p = __tag_point{p.x * 32768, p.y * 32768};
    __tag_point q[6];
    ASSERT_EQ(afmTuneLipPtsToSix(fourteen.data(), nullptr, 3, nullptr, 0, q, inner.data(), int64_t(inner.size())), 0);
    // Index 1 (on the bisector) lies outside the range; index 5 is the
    // nearest inside it.
    EXPECT_EQ(q[5].x, 52);
    EXPECT_EQ(q[5].y, 18);
}

TEST(GlossMask, IntensityZeroIsEmptyFullKeepsTheBrightest)
{
    const Builtin b = builtin();
    // A YUYV frame whose lips are a luma ramp: brighter toward the top.
    const int W = 400, H = 300;
    std::vector<uint8_t> yuyv(size_t(W * H * 2));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            yuyv[size_t(y * W * 2 + x * 2)] = uint8_t(40 + (x * 7 + y * 3) % 200);
            yuyv[size_t(y * W * 2 + x * 2 + 1)] = 128;
        }
    AFMImg img{};
    img.format = 0x21200013u;
    img.width = W;
    img.height = H;
    img.plane[0] = yuyv.data();
    img.pitch[0] = W * 2;
    afm_test::FaceShape shape;
    shape.size = 400;
    shape.cy = 100;
    auto six = sixOf(afm_test::fullFace(shape));
    Owned lip;
    ASSERT_EQ(afmCreateLipMask(nullptr, six.data(), &lip.m, &b.lip, 0), 0);
    Owned zero, full;
    ASSERT_EQ(afmCreateLipGlossMask(nullptr, &img, six.data(), &lip.m, 0, &b.gloss, &zero.m), 0);
    ASSERT_EQ(afmCreateLipGlossMask(nullptr, &img, six.data(), &lip.m, 256, &b.gloss, &full.m), 0);
    int64_t nz0 = 0, nzFull = 0, lips = 0;
    for (int64_t y = lip.m.rect.top; y < lip.m.rect.bottom; ++y)
        for (int64_t x = lip.m.rect.left; x < lip.m.rect.right; ++x) {
            nz0 += at(zero.m, x, y) != 0;
            nzFull += at(full.m, x, y) != 0;
            lips += at(lip.m, x, y) > 128;
        }
    EXPECT_EQ(nz0, 0);
    EXPECT_GT(nzFull, 0);
    EXPECT_LT(nzFull, lips / 2);
    AFMAreaMask none{};
    EXPECT_EQ(afmCreateLipGlossMask(nullptr, &img, six.data(), &lip.m, 128, nullptr, &none), -1506);
}

} // namespace
