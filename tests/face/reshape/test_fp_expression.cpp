// Expression regions from key points: the smile's point pairs, the cheek
// lift's lines and anchors, the nose polygons' 24 vertices in order, the
// rectangles' parts and their cut to the face box; the nose highlight
// through FPTransform: light down the bridge, shadow at the sides, chroma
// untouched, a rolled face's stripe turned with it, nothing written past
// the frame; and the expression warp: what it writes, its luma against
// cv::remap at its own mapping, mouth corners and cheeks moved end to end,
// upright and turned, in place and into a separate destination.

#include "face/reshape/FPExpression.h"
#include "face/reshape/FPExpressionWarp.h"
#include "face/reshape/FPFixed.h"
#include "face/reshape/FPNose.h"
#include "face/reshape/FPRegion.h"
#include "reshape_test_frames.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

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

// The expression warp.

namespace {

struct WarpRun
{
    TestFrame src, dst;
    FPTransformInfo info{};
};

// A region of w x h as its own frame (source) and a copy (destination).
WarpRun warpFrames(uint32_t f, int w, int h)
{
    WarpRun run;
    run.src = smoothTestFrame(f, w, h);
    run.dst = run.src;
    FP_InitTransform(&run.info, &run.src.img, &run.dst.img, 0, 0);
    return run;
}

FPExpRegion nodeWith(std::vector<FPPointPair>& pairs, std::vector<FPLinePair>& lines)
{
    FPExpRegion node{};
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i].next = i + 1 < pairs.size() ? &pairs[i + 1] : nullptr;
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].next = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
    node.pointPairs = pairs.empty() ? nullptr : pairs.data();
    node.linePairs = lines.empty() ? nullptr : lines.data();
    return node;
}

} // namespace

TEST(FPExpressionWarp, NoPairsOrStillPairsKeepThePicture)
{
    for (uint32_t f : {IMG_FMT_YUYV, IMG_FMT_I420, IMG_FMT_NV21, IMG_FMT_YUV422LP}) {
        for (bool still : {false, true}) {
            WarpRun run = warpFrames(f, 64, 48);
            std::vector<FPPointPair> pairs;
            if (still)
                pairs = {{{20, 20}, {20, 20}, nullptr}, {{40, 30}, {40, 30}, nullptr}};
            std::vector<FPLinePair> lines;
            FPExpRegion node = nodeWith(pairs, lines);
            ASSERT_EQ(FPDoTransform(&run.info, &node), 1);
            EXPECT_EQ(run.dst.bytes, run.src.bytes) << std::hex << f << std::dec << " still " << still;
        }
    }
}

// Only columns 2 .. xe - 1 of rows 3 .. L (packed) or 3 .. L - 1 (planar,
// semi-planar) are written; an 8-wide region writes columns 2 and 3, a
// 6-row one row 3 only (packed) or nothing.
TEST(FPExpressionWarp, WrittenColumnsAndRows)
{
    struct Case { uint32_t f; int w, h; int firstRow, lastRow, lastCol; };
    const Case cases[] = {
        {IMG_FMT_YUYV, 8, 20, 3, 17, 3},  {IMG_FMT_YUYV, 20, 6, 3, 3, 15},  {IMG_FMT_I420, 20, 6, 0, -1, 15},
        {IMG_FMT_I420, 40, 30, 3, 26, 35}, {IMG_FMT_NV21, 41, 31, 3, 27, 37}, {IMG_FMT_YUYV, 40, 30, 3, 27, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.f << std::dec << " " << c.w << "x" << c.h);
        WarpRun run = warpFrames(c.f, c.w, c.h);
        std::vector<FPPointPair> pairs = {{{c.w / 2 + 3, c.h / 2 + 2}, {c.w / 2, c.h / 2}, nullptr}};
        std::vector<FPLinePair> lines;
        FPExpRegion node = nodeWith(pairs, lines);
        ASSERT_EQ(FPDoTransform(&run.info, &node), 1);
        int changed = 0;
        for (int r = 0; r < c.h; ++r)
            for (int x = 0; x < c.w; ++x) {
                const bool may = r >= c.firstRow && r <= c.lastRow && x >= 2 && x <= c.lastCol;
                if (!may) {
                    ASSERT_EQ(run.dst.luma(r, x), run.src.luma(r, x)) << r << "," << x;
                }
                changed += run.dst.luma(r, x) != run.src.luma(r, x);
            }
        if (c.lastRow >= c.firstRow) {
            EXPECT_GT(changed, 0);
        }
    }
}

// Luma against cv::remap at the engine's mapping (FPMapPoint at the even
// columns of the odd rows, averaged in between as the traversal does).
TEST(FPExpressionWarp, LumaFollowsRemapAtTheEnginesMapping)
{
    const int W = 64, H = 48;
    for (uint32_t f : {IMG_FMT_YUYV, IMG_FMT_Y1VY0U, IMG_FMT_I420, IMG_FMT_YUV422P, IMG_FMT_NV21, IMG_FMT_YUV422LP}) {
        SCOPED_TRACE(testing::Message() << std::hex << f);
        WarpRun run = warpFrames(f, W, H);
        // Gentle enough that remap's 1/32-pixel steps stay below a level.
        fillTestLuma(run.src, [](int r, int c) { return int(128 + 60 * std::sin(c * 0.05) * std::cos(r * 0.04)); });
        run.dst = run.src;
        FP_InitTransform(&run.info, &run.src.img, &run.dst.img, 0, 0);
        std::vector<FPPointPair> pairs = {{{30, 26}, {27, 22}, nullptr}, {{40, 24}, {43, 20}, nullptr}};
        std::vector<FPLinePair> lines = {{{14, 34}, {30, 34}, {14, 30}, {30, 30}, nullptr}};
        FPExpRegion node = nodeWith(pairs, lines);
        ASSERT_EQ(FPDoTransform(&run.info, &node), 1);
        // The same records the warp builds, through its mapping.
        std::vector<FPPointRecord> pr;
        for (const auto& p : pairs)
            pr.push_back({p.dst.x * 32768, p.dst.y * 32768, p.src.x * 32768, p.src.y * 32768, p.src.x - p.dst.x,
                          p.src.y - p.dst.y, nullptr});
        for (size_t i = 0; i + 1 < pr.size(); ++i)
            pr[i].next = &pr[i + 1];
        FPLineRecord lr{};
        {
            const FPLinePair& l = lines[0];
            lr = {l.srcStart.x * 32768, l.srcStart.y * 32768, l.srcEnd.x * 32768, l.srcEnd.y * 32768,
                  l.dstStart.x * 32768, l.dstStart.y * 32768, l.dstEnd.x * 32768, l.dstEnd.y * 32768,
                  l.srcEnd.x - l.srcStart.x, l.srcEnd.y - l.srcStart.y, l.dstEnd.x - l.dstStart.x,
                  l.dstEnd.y - l.dstStart.y, 0, 0, 0, 0, 0, 0, nullptr};
            // The projection and normals as the warp forms them.
            const int64_t n = (((int64_t(lr.dQx) * 4096) * (int64_t(lr.dQx) * 4096)) >> 15) +
                              (((int64_t(lr.dQy) * 4096) * (int64_t(lr.dQy) * 4096)) >> 15);
            const int32_t LQ = FPLENTH(lr.dQx * 32768, lr.dQy * 32768), LP = FPLENTH(lr.dPx * 32768, lr.dPy * 32768);
            lr.A = FPDivide(lr.dQx * 32768, int32_t(n)) >> 2;
            lr.B = FPDivide(lr.dQy * 32768, int32_t(n)) >> 2;
            lr.C = FPDivide(-lr.dQy * 32768, LQ);
            lr.D = FPDivide(lr.dQx * 32768, LQ);
            lr.E = FPDivide(-lr.dPy * 32768, LP);
            lr.F = FPDivide(lr.dPx * 32768, LP);
        }
        const int xe = (W - 3) & ~1, L = ((H - 3) & 1) ? H - 3 : H - 4;
        cv::Mat evx(H, W, CV_64F, cv::Scalar(0)), evy(H, W, CV_64F, cv::Scalar(0));
        for (int y = 3; y <= L; y += 2)
            for (int c = 2; c <= xe; c += 2) {
                int32_t sx, sy;
                FPMapPoint(&run.info, pr.data(), &lr, c << 15, y << 15, &sx, &sy);
                evx.at<double>(y, c) = sx / 32768.0;
                evy.at<double>(y, c) = sy / 32768.0;
            }
        cv::Mat mapx(H, W, CV_32F, cv::Scalar(0)), mapy(H, W, CV_32F, cv::Scalar(0));
        const bool packed = f == IMG_FMT_YUYV || f == IMG_FMT_Y1VY0U;
        const int lastRow = packed ? L : L - 1;
        for (int r = 3; r <= lastRow; ++r)
            for (int c = 2; c <= xe - 1; ++c) {
                auto at = [&](int y, int x, bool isX) { return (isX ? evx : evy).at<double>(y, x); };
                auto rowValue = [&](int y, int x, bool isX) {
                    return (x % 2 == 0) ? at(y, x, isX) : (at(y, x - 1, isX) + at(y, x + 1, isX)) / 2;
                };
                const bool own = r % 2 == 1;
                for (bool isX : {true, false}) {
                    const double v = own ? rowValue(r, c, isX) : (rowValue(r - 1, c, isX) + rowValue(r + 1, c, isX)) / 2;
                    (isX ? mapx : mapy).at<float>(r, c) = float(v);
                }
            }
        const cv::Mat in = testLumaOf(run.src), out = testLumaOf(run.dst);
        cv::Mat ref;
        cv::remap(in, ref, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        int moved = 0;
        for (int r = 3; r <= lastRow; ++r)
            for (int c = 2; c <= xe - 1; ++c) {
                ASSERT_NEAR(out.at<uint8_t>(r, c), ref.at<uint8_t>(r, c), 1) << r << "," << c;
                moved += out.at<uint8_t>(r, c) != in.at<uint8_t>(r, c);
            }
        EXPECT_GT(moved, 200);
    }
}

namespace {

// The centroid of the dark pixels within a window.
bool darkCentroid(const TestFrame& fr, int cx, int cy, int reach, double* x, double* y)
{
    double n = 0, sx = 0, sy = 0;
    for (int r = std::max(cy - reach, 0); r <= std::min(cy + reach, fr.img.height - 1); ++r)
        for (int c = std::max(cx - reach, 0); c <= std::min(cx + reach, fr.img.width - 1); ++c)
            if (fr.luma(r, c) < 85) {
                const double wgt = 85 - fr.luma(r, c);
                n += wgt;
                sx += wgt * c;
                sy += wgt * r;
            }
    if (n == 0)
        return false;
    *x = sx / n;
    *y = sy / n;
    return true;
}

void drawDot(TestFrame& fr, int cx, int cy)
{
    for (int r = cy - 2; r <= cy + 2; ++r)
        for (int c = cx - 2; c <= cx + 2; ++c)
            fr.luma(r, c) = 20;
}

// A flat frame with dots at the given places and the result of one kind
// at the given intensity through FPTransform (code: the face's orientation code,
// the points given in the image).
struct MarkerRun
{
    TestFrame in, out;
    long result;
};

MarkerRun markerRun(uint32_t f, int kind, int code, std::vector<__tag_point> pts, const std::vector<__tag_point>& dots,
                    int W = 320, int H = 320, int intensity = 100)
{
    MarkerRun m;
    m.in = makeTestFrame(f, W, H);
    fillTestChroma(m.in, [](int, int, int) { return 128; });
    fillTestLuma(m.in, [](int, int) { return 150; });
    for (const auto& d : dots)
        drawDot(m.in, d.x, d.y);
    m.out = m.in;
    FPReshapeHandle* h = nullptr;
    EXPECT_EQ(FPInit(kind, 2, &h), 0);
    int32_t pair[2] = {intensity, 0};
    FPSetIntensity(h, pair);
    FRRect rect = {0, 0, W, H};
    int32_t orient = code;
    FPFaceInfo info = {&rect, &orient, 1, pts.data(), int32_t(pts.size())};
    m.result = FPTransform(h, &m.out.img, &info, nullptr);
    FPUnInit(h);
    return m;
}

// Image point of an upright-frame point for a face of orientation code 2
// in a W x H image (the work frame is H x W).
__tag_point turned90(int W, int H, __tag_point p)
{
    (void)W;
    return {p.y, H - p.x};
}

} // namespace

TEST(FPExpressionWarp, SmileMovesTheMouthCornersUpAndOutEndToEnd)
{
    // 4 points: eyes at y 150, mouth corners at (180, 350) and (420, 350):
    // D = 200, a = 10 at intensity 50. The mouth region reaches a quarter
    // of the mouth's width beside the corners and 0.3 D above and below
    // them, so the moved corners lie about 50 pixels inside every side,
    // where the border weight is under 1 % of the pair's own: the dots
    // move by a, up and out.
    const int S = 600;
    const std::vector<__tag_point> up = {{150, 150}, {450, 150}, {180, 350}, {420, 350}};
    const int a = 10;
    double upright[2][2];
    for (uint32_t f : {IMG_FMT_YUYV, IMG_FMT_I420, IMG_FMT_NV21, IMG_FMT_YUV422LP}) {
        SCOPED_TRACE(testing::Message() << std::hex << f);
        const MarkerRun m = markerRun(f, FP_RESHAPE_SMILE, 1, up, {up[2], up[3]}, S, S, 50);
        ASSERT_EQ(m.result, 0);
        for (int k = 0; k < 2; ++k) {
            const int out = k ? 1 : -1;
            double x, y;
            ASSERT_TRUE(darkCentroid(m.out, up[2 + k].x + out * a, up[2 + k].y - a, 6, &x, &y));
            const double dx = (x - up[2 + k].x) * out, dy = up[2 + k].y - y;
            EXPECT_NEAR(dx, a, 1.0) << k;
            EXPECT_NEAR(dy, a, 1.0) << k;
            upright[k][0] = x;
            upright[k][1] = y;
        }
        // Outside the mouth region nothing changed: the eyes' rows.
        for (int r = 0; r < 250; ++r)
            for (int c = 0; c < S; ++c)
                ASSERT_EQ(m.out.luma(r, c), m.in.luma(r, c));
    }
    // The same face turned 90 degrees (code 2): the dots land where the
    // upright ones did, turned, within 2 pixels.
    std::vector<__tag_point> turned;
    for (const auto& p : up)
        turned.push_back(turned90(S, S, p));
    const MarkerRun t = markerRun(IMG_FMT_YUYV, FP_RESHAPE_SMILE, 2, turned, {turned[2], turned[3]}, S, S, 50);
    ASSERT_EQ(t.result, 0);
    for (int k = 0; k < 2; ++k) {
        const double tx = upright[k][1], ty = S - upright[k][0];
        double x, y;
        ASSERT_TRUE(darkCentroid(t.out, int(tx), int(ty), 8, &x, &y));
        EXPECT_NEAR(x, tx, 2.0) << k;
        EXPECT_NEAR(y, ty, 2.0) << k;
    }
}

TEST(FPExpressionWarp, CheekLiftRaisesTheCheeks)
{
    for (uint32_t f : {IMG_FMT_YUYV, IMG_FMT_I420, IMG_FMT_NV21, IMG_FMT_YUV422LP}) {
        SCOPED_TRACE(testing::Message() << std::hex << f);
        const auto pts = face95(0, 160, 150);
        // The cheek lines' middles: K16 = point 3, K14 = point 67, K12 from
        // 45 and 67: e = (K14.y + K12.y) / 2, y1 = e + (K2.y - e) / 3.
        const __tag_point K16 = pts[3], K14 = pts[67], K2 = pts[75];
        const int K12y = pts[45].y + 2 * (pts[67].y - pts[45].y) / 3;
        const int e = (K14.y + K12y) / 2, y1 = e + (K2.y - e) / 3;
        const __tag_point leftDot = {K16.x + (K14.x - K16.x) / 2, y1};
        const __tag_point rightDot = {320 - leftDot.x, y1};
        const MarkerRun m = markerRun(f, FP_RESHAPE_CHEEK_LIFT, 1, pts, {leftDot, rightDot});
        ASSERT_EQ(m.result, 0);
        for (const auto& d : {leftDot, rightDot}) {
            double x, y;
            ASSERT_TRUE(darkCentroid(m.out, d.x, d.y - 4, 10, &x, &y));
            EXPECT_LE(y, d.y - 2.0) << d.x;
            EXPECT_NEAR(x, d.x, 1.5);
        }
    }
}

TEST(FPExpressionWarp, SeparateDestinationsAndTwoFaces)
{
    const std::vector<__tag_point> a = {{60, 80}, {140, 80}, {75, 160}, {125, 160}};
    const std::vector<__tag_point> b = {{200, 100}, {280, 100}, {215, 180}, {265, 180}};
    TestFrame in = makeTestFrame(IMG_FMT_YUYV, 340, 260);
    fillTestChroma(in, [](int, int, int) { return 128; });
    fillTestLuma(in, [](int, int) { return 150; });
    for (const auto& p : {a[2], a[3], b[2], b[3]})
        drawDot(in, p.x, p.y);
    std::vector<__tag_point> pts = a;
    pts.insert(pts.end(), b.begin(), b.end());
    FRRect rects[2] = {{0, 0, 170, 260}, {170, 0, 340, 260}};
    int32_t orients[2] = {1, 1};
    FPFaceInfo info = {rects, orients, 2, pts.data(), 8};
    FPReshapeHandle* h = nullptr;
    ASSERT_EQ(FPInit(FP_RESHAPE_SMILE, 2, &h), 0);
    int32_t pair[2] = {100, 0};
    FPSetIntensity(h, pair);
    // In place, and into a separate destination: the same picture; the
    // source of the separate call carries the first face's result (it is
    // copied back for the second face), not the second's.
    TestFrame inPlace = in;
    ASSERT_EQ(FPTransform(h, &inPlace.img, &info, nullptr), 0);
    TestFrame src = in, dst = makeTestFrame(IMG_FMT_YUYV, 340, 260);
    ASSERT_EQ(FPTransform(h, &src.img, &info, &dst.img), 0);
    for (int r = 0; r < 260; ++r)
        for (int c = 0; c < 340; ++c) {
            const bool inRegion = (c >= h->regions->rects[0].left && c < h->regions->rects[0].right &&
                                   r >= h->regions->rects[0].top && r < h->regions->rects[0].bottom);
            if (inRegion) {
                ASSERT_EQ(dst.luma(r, c), inPlace.luma(r, c)) << r << "," << c;
            }
        }
    double x, y;
    ASSERT_TRUE(darkCentroid(inPlace, a[2].x - 8, a[2].y - 8, 8, &x, &y));
    EXPECT_LT(y, a[2].y - 4);
    ASSERT_TRUE(darkCentroid(inPlace, b[3].x + 8, b[3].y - 8, 8, &x, &y));
    EXPECT_LT(y, b[3].y - 4);
    // An undersized destination: 2.
    TestFrame small = makeTestFrame(IMG_FMT_YUYV, 200, 200);
    TestFrame s2 = in;
    EXPECT_EQ(FPTransform(h, &s2.img, &info, &small.img), 2);
    FPUnInit(h);
}

namespace {

// Allocations succeed until the budget is spent.
int g_allocationsLeft = -1;
size_t g_refusedBytes = 0;  // the size of the request refused
void* budgetedAllocate(size_t count, size_t size)
{
    if (g_allocationsLeft == 0) {
        g_refusedBytes = count * size;
        return nullptr;
    }
    if (g_allocationsLeft > 0)
        --g_allocationsLeft;
    return std::calloc(count, size);
}

} // namespace

// A failed allocation in the region nodes, the warp's records or the nose
// masks is reported as 4, not as success; what was written stays inside
// the region.
TEST(FPExpressionWarp, AllocationFailuresReportFour)
{
    const std::vector<__tag_point> up = {{110, 130}, {210, 130}, {125, 220}, {195, 220}};
    const auto pts = face95(0, 160, 150);
    struct Case
    {
        int kind;
        int budget;      // allocations that still succeed
        bool temporary;  // the refused one is the region's temporary copy
    };
    // Smile: node, two pairs, the region's temporary copy, then the warp's
    // records; cheek: two nodes with a line and two pairs each, the first
    // region's copy, then the records; nose: node, 24 vertices, then the
    // masks. A refused copy leaves the frame as it was.
    const Case cases[] = {{FP_RESHAPE_SMILE, 0, false}, {FP_RESHAPE_SMILE, 3, true}, {FP_RESHAPE_SMILE, 5, false},
                          {FP_RESHAPE_CHEEK_LIFT, 0, false}, {FP_RESHAPE_CHEEK_LIFT, 8, true},
                          {FP_RESHAPE_CHEEK_LIFT, 9, false}, {FP_RESHAPE_NOSE_HIGHLIGHT, 0, false},
                          {FP_RESHAPE_NOSE_HIGHLIGHT, 25, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " budget " << c.budget);
        g_allocationsLeft = c.budget;
        g_refusedBytes = 0;
        FPExpressionServicesInUse().allocateZeroed = &budgetedAllocate;
        const MarkerRun m = markerRun(IMG_FMT_YUYV, c.kind, 1, c.kind == FP_RESHAPE_SMILE ? up : pts, {});
        FPExpressionServicesReset();
        g_allocationsLeft = -1;
        EXPECT_EQ(m.result, 4);
        // Of the warp's requests only the copy of a region (at least 40 x
        // 20 pixels here, in YUYV) is this large.
        if (c.temporary) {
            EXPECT_GE(g_refusedBytes, size_t(40 * 20 * 2));
            EXPECT_EQ(m.out.bytes, m.in.bytes);
        } else if (c.kind != FP_RESHAPE_NOSE_HIGHLIGHT) {
            EXPECT_LT(g_refusedBytes, size_t(40 * 20 * 2));
        }
    }
    // With the heap back, the same calls succeed.
    EXPECT_EQ(markerRun(IMG_FMT_YUYV, FP_RESHAPE_SMILE, 1, up, {}).result, 0);
}

// The cheek lift on a face turned 90 degrees (code 2) lands where the
// upright one does, turned, within 2 pixels; outside the regions nothing
// changes.
TEST(FPExpressionWarp, CheekLiftOnATurnedFace)
{
    const auto pts = face95(0, 160, 150);
    const __tag_point K16 = pts[3], K14 = pts[67], K2 = pts[75];
    const int K12y = pts[45].y + 2 * (pts[67].y - pts[45].y) / 3;
    const int e = (K14.y + K12y) / 2, y1 = e + (K2.y - e) / 3;
    const __tag_point dot = {K16.x + (K14.x - K16.x) / 2, y1};
    const MarkerRun upright = markerRun(IMG_FMT_YUYV, FP_RESHAPE_CHEEK_LIFT, 1, pts, {dot});
    ASSERT_EQ(upright.result, 0);
    double ux, uy;
    ASSERT_TRUE(darkCentroid(upright.out, dot.x, dot.y - 4, 10, &ux, &uy));
    std::vector<__tag_point> turned;
    for (const auto& p : pts)
        turned.push_back((p.x == 0 && p.y == 0) ? p : turned90(320, 320, p));
    const __tag_point tdot = turned90(320, 320, dot);
    const MarkerRun t = markerRun(IMG_FMT_YUYV, FP_RESHAPE_CHEEK_LIFT, 2, turned, {tdot});
    ASSERT_EQ(t.result, 0);
    double x, y;
    ASSERT_TRUE(darkCentroid(t.out, int(uy), int(320 - ux), 10, &x, &y));
    EXPECT_NEAR(x, uy, 2.0);
    EXPECT_NEAR(y, 320 - ux, 2.0);
}

// The earlier nose form without the roll draws into a view that starts at
// the node's rectangle, and refuses layouts it does not know; the
// expression warp's 24-bit and 16-bit forms keep a flat picture flat.
TEST(FPNose, FormWithoutRollAndTheWarpsRgbForms)
{
    Params n(50);
    ASSERT_EQ(FPGetExpression(&n.p, FP_RESHAPE_NOSE_HIGHLIGHT, nullptr), 0);
    const FPExpRegion* node = n.p.regions;
    const int w = node->rect.right - node->rect.left, h = node->rect.bottom - node->rect.top;
    TestFrame fr = makeTestFrame(IMG_FMT_I420, w, h);
    fillTestLuma(fr, [](int, int) { return 120; });
    const TestFrame before = fr;
    FPTransformInfo info{};
    info.noseIntensity = 100;
    info.eyeGap = 26;
    FPInitTransformForNose(&info, &fr.img, nullptr, 0, 0, w, h);
    EXPECT_EQ(info.noseIntensity, 100);
    EXPECT_EQ(info.eyeGap, 26);
    ASSERT_EQ(FPDoNoseHighlight(&info, node), 1);
    int brighter = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            brighter += fr.luma(r, c) > before.luma(r, c);
    EXPECT_GT(brighter, 20);
    info.format = IMG_FMT_BGR24;
    EXPECT_EQ(FPDoNoseHighlight(&info, node), 3);

    for (uint32_t f : {IMG_FMT_BGR24, IMG_FMT_RGB565_A}) {
        const int bpp = f == IMG_FMT_BGR24 ? 3 : 2;
        std::vector<uint8_t> src(size_t(40) * 30 * bpp), dst(src.size());
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(bpp == 3 ? 90 + i % 3 : (i % 2 ? 0x5A : 0xCB));
        dst = src;
        __tag_IMG_OFFSCREEN s{f, 40, 30, {src.data()}, {40 * bpp}}, d{f, 40, 30, {dst.data()}, {40 * bpp}};
        FPTransformInfo t{};
        FP_InitTransform(&t, &s, &d, 0, 0);
        std::vector<FPPointPair> pairs = {{{22, 16}, {20, 14}, nullptr}};
        std::vector<FPLinePair> lines;
        FPExpRegion warpNode = nodeWith(pairs, lines);
        ASSERT_EQ(FPDoTransform(&t, &warpNode), 1);
        EXPECT_EQ(dst, src) << std::hex << f;
    }
}
