// Expression regions from key points: the smile's point pairs, the cheek
// lift's lines and anchors, the nose polygons' 24 vertices in order, the
// rectangles' parts and their cut to the face box; and the nose highlight
// through FPTransform: light down the bridge, shadow at the sides, chroma
// untouched, a rolled face's stripe turned with it, nothing written past
// the frame.

#include "face/reshape/FPExpression.h"
#include "face/reshape/FPNose.h"
#include "face/reshape/FPRegion.h"
#include "reshape_test_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Key points of an upright face: eyes at y 100, mouth at y 200 (D = 100),
// the control points as the region step places them, nose and cheek
// points between.
std::vector<__tag_point> keyPoints()
{
    std::vector<__tag_point> K(36, __tag_point{0, 0});
    K[0] = {100, 100};
    K[1] = {200, 100};
    K[2] = {125, 200};
    K[3] = {175, 200};
    K[4] = {90, 80};
    K[5] = {120, 82};
    K[6] = {130, 100};
    K[7] = {170, 100};
    K[8] = {210, 80};
    K[9] = {180, 82};
    K[10] = {150, 195};
    K[11] = {150, 210};
    K[12] = {137, 142};
    K[13] = {163, 142};
    K[14] = {140, 165};
    K[15] = {160, 165};
    K[16] = {80, 150};
    K[17] = {220, 150};
    K[20] = {137, 90};
    K[23] = {163, 90};
    return K;
}

struct Params
{
    FPFaceParams p{};
    std::vector<__tag_point> K = keyPoints();
    Params(int intensity, FRRect box = {60, 40, 240, 260}) { FPInitFaceParams(&p, 36, K.data(), intensity, &box); }
    ~Params() { FPReleaseExpRegion(&p); }
};

int countPairs(const FPExpRegion* n)
{
    int k = 0;
    for (const FPPointPair* p = n->pointPairs; p; p = p->next)
        ++k;
    return k;
}

bool evenAndOrdered(const FRRect& r)
{
    return !(r.left & 1) && !(r.top & 1) && !(r.right & 1) && !(r.bottom & 1) && r.left <= r.right && r.top <= r.bottom;
}

} // namespace

TEST(FPExpression, SmileMovesTheMouthCornersUpAndOut)
{
    const int32_t pass[3] = {1, 1, 1}, stage3Fails[3] = {1, 1, 0};
    struct Case { int intensity; int a; };
    for (const Case& c : {Case{5, 0}, Case{50, 5}, Case{100, 10}}) {
        Params s(c.intensity);
        EXPECT_EQ(s.p.eyeMouthDistance, 100);
        EXPECT_EQ(s.p.eyeMouthThird, 30);
        ASSERT_EQ(FPGetExpression(&s.p, FP_RESHAPE_SMILE, pass), 0);
        const FPExpRegion* n = s.p.regions;
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->next, nullptr);
        ASSERT_EQ(countPairs(n), 2);
        const FPPointPair* a = n->pointPairs;
        const FPPointPair* b = a->next;
        EXPECT_EQ(a->src.x, 125);
        EXPECT_EQ(a->dst.x, 125 - c.a) << c.intensity;
        EXPECT_EQ(a->dst.y, 200 - c.a);
        EXPECT_EQ(b->src.x, 175);
        EXPECT_EQ(b->dst.x, 175 + c.a);
        EXPECT_EQ(b->dst.y, 200 - c.a);
        EXPECT_TRUE(evenAndOrdered(n->rect));
        EXPECT_LT(n->rect.left, 125);
        EXPECT_GT(n->rect.right, 175);
        EXPECT_LT(n->rect.top, 195);
        EXPECT_GT(n->rect.bottom, 210);
    }
    // Coinciding points below the mouth: no node, result 0.
    Params none(50);
    EXPECT_EQ(FPGetExpression(&none.p, FP_RESHAPE_SMILE, stage3Fails), 0);
    EXPECT_EQ(none.p.regions, nullptr);
    // A mouth region wider than the face box is cut to it.
    Params narrow(50, FRRect{130, 40, 170, 260});
    ASSERT_EQ(FPGetExpression(&narrow.p, FP_RESHAPE_SMILE, pass), 0);
    EXPECT_EQ(narrow.p.regions->rect.left, 130);
    EXPECT_EQ(narrow.p.regions->rect.right, 170);
    EXPECT_EQ(FPGetExpression(&narrow.p, 2, pass), 3);
    FPReleaseExpRegion(&narrow.p);
    EXPECT_EQ(narrow.p.regions, nullptr);
}

TEST(FPExpression, CheekLiftRaisesLinesAndAnchors)
{
    for (int intensity : {5, 50, 100}) {
        Params c(intensity);
        const FRRect box0 = c.p.faceBox;
        ASSERT_EQ(FPGetExpression(&c.p, FP_RESHAPE_CHEEK_LIFT, nullptr), 0);
        const int f = std::max(2, int(int64_t(c.p.strength) * 100 / 655360));
        ASSERT_GE(f, 2);
        int nodes = 0;
        for (const FPExpRegion* n = c.p.regions; n; n = n->next, ++nodes) {
            ASSERT_NE(n->linePairs, nullptr);
            const FPLinePair* l = n->linePairs;
            EXPECT_EQ(l->next, nullptr);
            EXPECT_EQ(l->srcStart.y - l->dstStart.y, f) << intensity;
            EXPECT_EQ(l->srcEnd.y - l->dstEnd.y, f);
            EXPECT_EQ(l->srcStart.x, l->dstStart.x);
            ASSERT_EQ(countPairs(n), 2);
            for (const FPPointPair* p = n->pointPairs; p; p = p->next) {
                EXPECT_EQ(p->src.y - p->dst.y, f >> 1);
                EXPECT_GE(p->src.y - p->dst.y, 1);
                EXPECT_EQ(p->src.x, p->dst.x);
            }
            EXPECT_TRUE(evenAndOrdered(n->rect));
            // The left node lies left of the nose, the right one right of it.
            if (nodes == 0) {
                EXPECT_LT(n->rect.left, 140);
            } else {
                EXPECT_GT(n->rect.right, 160);
            }
        }
        EXPECT_EQ(nodes, 2);
        // The key points are as they were; the face box only grew.
        EXPECT_EQ(c.K[16].y, 150);
        EXPECT_LE(c.p.faceBox.left, box0.left);
        EXPECT_GE(c.p.faceBox.right, box0.right);
    }
    // The cheek rectangles widen a narrow face box.
    Params narrow(50, FRRect{120, 120, 180, 180});
    ASSERT_EQ(FPGetExpression(&narrow.p, FP_RESHAPE_CHEEK_LIFT, nullptr), 0);
    EXPECT_LT(narrow.p.faceBox.left, 120);
    EXPECT_GT(narrow.p.faceBox.right, 180);
}

TEST(FPExpression, NoseNodeHoldsTheThreePolygonsInOrder)
{
    Params n(50);
    ASSERT_EQ(FPGetExpression(&n.p, FP_RESHAPE_NOSE_HIGHLIGHT, nullptr), 0);
    const FPExpRegion* node = n.p.regions;
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(countPairs(node), 24);
    std::vector<__tag_point> v;
    for (const FPPointPair* p = node->pointPairs; p; p = p->next) {
        EXPECT_EQ(p->src.x, p->dst.x);
        EXPECT_EQ(p->src.y, p->dst.y);
        v.push_back(p->src);
    }
    const auto& K = n.K;
    EXPECT_EQ(v[0].x, (K[20].x + K[23].x) / 2 + 1);
    EXPECT_EQ(v[0].y, K[23].y);
    EXPECT_EQ(v[5].x, (K[20].x + K[23].x) / 2 - 1);
    EXPECT_EQ(v[6].x, (3 * K[20].x + K[5].x) / 4);
    EXPECT_EQ(v[15].x, K[13].x + (K[23].x - K[20].x) / 12);
    EXPECT_EQ(v[23].x, K[9].x + (K[8].x - K[9].x) / 3);
    EXPECT_EQ(v[23].y, (K[7].y + 3 * K[9].y) / 4);
    // The light stripe (1-6) lies between the two shadows (7-15, 16-24).
    for (int i = 0; i < 6; ++i) {
        EXPECT_GT(v[i].x, K[12].x - 1);
        EXPECT_LT(v[i].x, K[13].x + 1);
    }
    EXPECT_TRUE(evenAndOrdered(node->rect));
    // A nose with K15.x = K14.x counts as 1 wide.
    Params thin(50);
    thin.K[15].x = thin.K[14].x;
    ASSERT_EQ(FPGetExpression(&thin.p, FP_RESHAPE_NOSE_HIGHLIGHT, nullptr), 0);
    const FRRect& r = thin.p.regions->rect;
    EXPECT_EQ(r.left, (std::min(thin.K[14].x, thin.K[6].x) + 1) & ~1);
}

TEST(FPExpression, PolygonFillAndLightTables)
{
    std::vector<uint8_t> mask(16 * 12, 0);
    const __tag_point square[4] = {{2, 2}, {10, 2}, {10, 8}, {2, 8}};
    FRRect box;
    asfPolyBBox(square, 4, &box);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 8);
    mask[5 * 16 + 5] = 250;   // at or above the limit: kept
    int32_t buffer[16];
    ASSERT_EQ(asfPolyFill(mask.data(), 16, &box, square, 4, buffer, 200, 250), 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool in = y >= 3 && y <= 7 && x >= 2 && x <= 9;
            const uint8_t expect = (y == 5 && x == 5) ? 250 : in ? 200 : 0;
            ASSERT_EQ(mask[y * 16 + x], expect) << y << "," << x;
        }
    uint8_t t[256];
    CalcLightTable(40, 0, t);
    EXPECT_EQ(t[0], 40);
    EXPECT_EQ(t[100], 140);
    EXPECT_EQ(t[230], 255);
    CalcLightTable(-30, 0, t);
    EXPECT_EQ(t[10], 0);
    EXPECT_EQ(t[100], 70);
    CalcLightTable(0, 100, t);
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[138], 148);
    CalcLightTable(0, 0, t);
    for (int y = 0; y < 256; ++y)
        ASSERT_EQ(t[y], y);
}

namespace {

// A 95-point face (only the points the reshaper reads), turned by roll
// degrees about (cx, cy).
std::vector<__tag_point> face95(double roll, double cx, double cy)
{
    std::vector<__tag_point> p(95, __tag_point{0, 0});
    auto put = [&](int i, double x, double y) {
        const double a = roll * M_PI / 180.0, dx = x - cx, dy = y - cy;
        p[i] = {int32_t(std::lround(cx + dx * std::cos(a) - dy * std::sin(a))),
                int32_t(std::lround(cy + dx * std::sin(a) + dy * std::cos(a)))};
    };
    put(39, cx - 60, cy - 50);
    put(45, cx - 20, cy - 50);
    put(51, cx + 20, cy - 50);
    put(57, cx + 60, cy - 50);
    put(67, cx - 12, cy + 10);
    put(70, cx + 12, cy + 10);
    put(75, cx - 35, cy + 50);
    put(81, cx + 35, cy + 50);
    put(3, cx - 80, cy);
    put(15, cx + 80, cy);
    return p;
}

struct NoseRun
{
    TestFrame in, out;
    long result;
    FRRect region;
};

NoseRun runNose(uint32_t f, int W, int H, const std::vector<__tag_point>& pts, int intensity, int pad = 0)
{
    NoseRun run;
    run.in = makeTestFrame(f, W, H, pad);
    fillTestChroma(run.in, [](int p, int r, int b) { return 50 + (p * 29 + r + b) % 150; });
    fillTestLuma(run.in, [](int, int) { return 120; });
    run.out = run.in;
    FPReshapeHandle* h = nullptr;
    EXPECT_EQ(FPInit(FP_RESHAPE_NOSE_HIGHLIGHT, 2, &h), 0);
    int32_t pair[2] = {intensity, 0};
    FPSetIntensity(h, pair);
    FRRect rect = {0, 0, W, H};
    int32_t orient = 1;
    FPFaceInfo info = {&rect, &orient, 1, const_cast<__tag_point*>(pts.data()), int32_t(pts.size())};
    run.result = FPTransform(h, &run.out.img, &info, nullptr);
    run.region = h->regions->rects[0];
    FPUnInit(h);
    return run;
}

// The direction (degrees from the x axis) of the brightened pixels'
// principal axis.
double stripeAngle(const NoseRun& run)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int r = 0; r < run.in.img.height; ++r)
        for (int c = 0; c < run.in.img.width; ++c)
            if (run.out.luma(r, c) > run.in.luma(r, c) + 20) {
                n += 1;
                sx += c;
                sy += r;
                sxx += double(c) * c;
                syy += double(r) * r;
                sxy += double(c) * r;
            }
    if (n < 10)
        return -1;
    const double mx = sx / n, my = sy / n;
    const double cxx = sxx / n - mx * mx, cyy = syy / n - my * my, cxy = sxy / n - mx * my;
    double a = 0.5 * std::atan2(2 * cxy, cxx - cyy) * 180.0 / M_PI;
    if (a < 0)
        a += 180;
    return a;
}

} // namespace

TEST(FPNose, HighlightBrightensTheBridgeAndDarkensTheSides)
{
    for (uint32_t f : {IMG_FMT_YUYV, IMG_FMT_I420, IMG_FMT_NV21, IMG_FMT_YUV422LP}) {
        SCOPED_TRACE(testing::Message() << std::hex << f);
        const auto pts = face95(0, 160, 150);
        NoseRun run = runNose(f, 320, 300, pts, 100);
        ASSERT_EQ(run.result, 0);
        int brighter = 0, darker = 0;
        for (int r = 0; r < 300; ++r)
            for (int c = 0; c < 320; ++c) {
                const int d = run.out.luma(r, c) - run.in.luma(r, c);
                if (!(c >= run.region.left && c < run.region.right && r >= run.region.top && r < run.region.bottom)) {
                    ASSERT_EQ(d, 0) << "outside the node " << r << "," << c;
                }
                brighter += d > 0;
                darker += d < 0;
                ASSERT_LE(d, 80);
                ASSERT_GE(d, -60);
            }
        EXPECT_GT(brighter, 100);
        EXPECT_GT(darker, 100);
        // The bridge's middle is brighter, the nose wings' sides darker.
        EXPECT_GT(run.out.luma(135, 160), 120);
        // Chroma is not touched.
        TestFrame chromaOnly = run.out;
        for (int r = 0; r < 300; ++r)
            for (int c = 0; c < 320; ++c)
                chromaOnly.luma(r, c) = run.in.luma(r, c);
        EXPECT_EQ(chromaOnly.bytes, run.in.bytes);
        // Intensity 0: nothing changes.
        NoseRun zero = runNose(f, 320, 300, pts, 0);
        EXPECT_EQ(zero.out.bytes, zero.in.bytes);
    }
}

TEST(FPNose, RolledFacesTurnTheStripeAndNothingIsWrittenPastTheFrame)
{
    const NoseRun level = runNose(IMG_FMT_YUYV, 320, 300, face95(0, 160, 150), 100);
    const NoseRun rolled = runNose(IMG_FMT_YUYV, 320, 300, face95(30, 160, 150), 100);
    ASSERT_EQ(level.result, 0);
    ASSERT_EQ(rolled.result, 0);
    const double a0 = stripeAngle(level), a1 = stripeAngle(rolled);
    ASSERT_GE(a0, 0);
    ASSERT_GE(a1, 0);
    EXPECT_NEAR(a0, 90, 8);
    EXPECT_NEAR(a1, 120, 10);

    // A face at the right edge: the node reaches past it; canaries in the
    // pitch padding stay.
    for (uint32_t f : {IMG_FMT_YUYV, IMG_FMT_NV21}) {
        const NoseRun edge = runNose(f, 200, 300, face95(0, 190, 150), 100, 16);
        ASSERT_EQ(edge.result, 0);
        for (int p = 0; p < 2; ++p) {
            if (!edge.in.img.plane[p])
                continue;
            int rows = 300, rowBytes = f == IMG_FMT_YUYV ? 400 : 200, planes;
            if (p > 0)
                testChromaShape(f, 200, 300, &rows, &rowBytes, &planes);
            for (int r = 0; r < rows; ++r)
                for (int b = rowBytes; b < edge.in.img.pitch[p]; ++b)
                    ASSERT_EQ(edge.out.img.plane[p][r * edge.out.img.pitch[p] + b],
                              edge.in.img.plane[p][r * edge.in.img.pitch[p] + b]);
        }
    }
    // 16 landmarks: refused.
    std::vector<__tag_point> sixteen(16, __tag_point{100, 100});
    const NoseRun bad = runNose(IMG_FMT_YUYV, 320, 300, sixteen, 100);
    EXPECT_EQ(bad.result, 2);
}
