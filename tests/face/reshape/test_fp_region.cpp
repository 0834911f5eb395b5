// Transform regions of kinds 0-2 against values worked out by hand, the
// quarter-turn rotations against their closed forms, and the refusals.

#include "face/reshape/FPRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A 95-point set with the points the reshaper reads; eyes, mouth given.
std::vector<__tag_point> face95(__tag_point eyeL, __tag_point eyeR, __tag_point mouthL, __tag_point mouthR)
{
    std::vector<__tag_point> p(95, __tag_point{0, 0});
    p[39] = eyeL;
    p[57] = eyeR;
    p[75] = mouthL;
    p[81] = mouthR;
    p[45] = {eyeL.x + (eyeR.x - eyeL.x) / 3, eyeL.y};
    p[51] = {eyeR.x - (eyeR.x - eyeL.x) / 3, eyeR.y};
    p[67] = {p[45].x + 5, (eyeL.y + mouthL.y) / 2};
    p[70] = {p[51].x - 5, (eyeR.y + mouthR.y) / 2};
    p[3] = {eyeL.x - 20, eyeL.y + 30};
    p[15] = {eyeR.x + 20, eyeR.y + 30};
    return p;
}

__tag_IMG_OFFSCREEN frame(uint32_t f, int w, int h)
{
    __tag_IMG_OFFSCREEN i{};
    i.format = f;
    i.width = w;
    i.height = h;
    return i;   // the region derivation reads no pixels
}

struct Handle
{
    FPReshapeHandle* h = nullptr;
    explicit Handle(int kind) { EXPECT_EQ(FPInit(kind, 2, &h), 0); }
    ~Handle() { FPUnInit(h); }
};

} // namespace

TEST(FPRegion, ArgumentFormatAndLandmarkRefusals)
{
    const auto p95 = face95({300, 400}, {420, 400}, {320, 520}, {400, 520});
    std::vector<__tag_point> p16(16, __tag_point{0, 0});
    p16[0] = {300, 400}; p16[7] = {420, 400}; p16[8] = {320, 520}; p16[10] = {400, 520};
    const std::vector<__tag_point> p4 = {{300, 400}, {420, 400}, {320, 520}, {400, 520}};
    const FRRect rect = {250, 300, 450, 600};
    const int32_t level[2] = {100, 0};
    struct Case { uint32_t f; int w, h, kind, n; const __tag_point* pts; long want; };
    const Case cases[] = {
        {IMG_FMT_YUYV, 800, 700, 1, 95, p95.data(), 0},
        {IMG_FMT_YUYV, 801, 700, 1, 95, p95.data(), 2},     // odd width, packed
        {IMG_FMT_Y1VY0U, 801, 700, 1, 95, p95.data(), 2},
        {IMG_FMT_I420, 800, 701, 1, 95, p95.data(), 2},     // odd height, 4:2:0 planar
        {IMG_FMT_I420B, 801, 700, 2, 95, p95.data(), 2},
        {IMG_FMT_YUV422P, 800, 701, 1, 95, p95.data(), 0},  // odd height allowed
        {IMG_FMT_NV12, 801, 701, 1, 95, p95.data(), 0},     // no parity rule
        {IMG_FMT_NV21, 801, 701, 0, 16, p16.data(), 0},
        {IMG_FMT_YUV422LP, 801, 700, 1, 95, p95.data(), 2},
        {IMG_FMT_BGR24, 800, 700, 1, 95, p95.data(), 3},    // RGB
        {IMG_FMT_YUV444, 800, 700, 1, 95, p95.data(), 3},
        {IMG_FMT_YUYV, 800, 700, 1, 17, p95.data(), 3},     // landmark count
        {IMG_FMT_YUYV, 800, 700, 2, 4, p4.data(), 0},
        {IMG_FMT_YUYV, 800, 700, 4, 16, p16.data(), 2},     // cheek lift needs 95 points
        {IMG_FMT_YUYV, 800, 700, 5, 4, p4.data(), 2},
        {IMG_FMT_YUYV, 800, 700, 6, 95, p95.data(), 3},     // kind
        {IMG_FMT_YUYV, 800, 700, 1, 95, nullptr, 2},        // no landmarks
        {IMG_FMT_YUYV, 0, 700, 1, 95, p95.data(), 2},
    };
    for (const Case& c : cases) {
        Handle h(c.kind);
        const __tag_IMG_OFFSCREEN img = frame(c.f, c.w, c.h);
        FPRegionList* out = nullptr;
        EXPECT_EQ(FPGetTransformRegion(h.h, &img, &rect, 1, c.pts, c.n, c.kind, level, &out), c.want)
            << std::hex << c.f << std::dec << " " << c.w << "x" << c.h << " kind " << c.kind << " n " << c.n;
        if (c.want == 0) {
            EXPECT_EQ(out, h.h->regions);
        }
    }
    Handle h(1);
    const __tag_IMG_OFFSCREEN img = frame(IMG_FMT_YUYV, 800, 700);
    FPRegionList* out = nullptr;
    EXPECT_EQ(FPGetTransformRegion(nullptr, &img, &rect, 1, p95.data(), 95, 1, level, &out), 2);
    EXPECT_EQ(FPGetTransformRegion(h.h, nullptr, &rect, 1, p95.data(), 95, 1, level, &out), 2);
    EXPECT_EQ(FPGetTransformRegion(h.h, &img, nullptr, 1, p95.data(), 95, 1, level, &out), 2);
    EXPECT_EQ(FPGetTransformRegion(h.h, &img, &rect, 1, p95.data(), 95, 1, level, nullptr), 2);
}

TEST(FPRegion, RollFromTheOuterEyeCorners)
{
    struct Case { __tag_point a, b; int roll; };
    const double t10 = std::tan(10.0 * M_PI / 180.0), t30 = std::tan(30.0 * M_PI / 180.0);
    const Case cases[] = {
        {{300, 400}, {420, 400}, 0},                                  // level
        {{300, 400}, {400, int(std::lround(400 - 100 * t10))}, 0},     // rising 10 degrees: 350 -> 0
        {{300, 400}, {400, int(std::lround(400 + 100 * t10))}, 0},     // 10 -> 0
        {{300, 400}, {400, int(std::lround(400 + 100 * t30))}, 30},
        {{300, 400}, {400, int(std::lround(400 - 100 * t30))}, 330},
        {{300, 400}, {300, 520}, 90},                                 // eye line straight down
        {{300, 520}, {300, 400}, 270},
        {{420, 400}, {300, 400}, 180},
        {{400, 400}, {300, int(std::lround(400 + 100 * t30))}, 150},
        {{400, 400}, {300, int(std::lround(400 - 100 * t30))}, 210},
    };
    for (const Case& c : cases) {
        Handle h(1);
        const auto p = face95(c.a, c.b, {330, 600}, {390, 600});
        const __tag_IMG_OFFSCREEN img = frame(IMG_FMT_NV21, 800, 800);
        const FRRect rect = {200, 300, 500, 700};
        const int32_t level[2] = {50, 0};
        FPRegionList* out = nullptr;
        const long r = FPGetTransformRegion(h.h, &img, &rect, 1, p.data(), 95, 1, level, &out);
        ASSERT_TRUE(r == 0 || r == 2);
        EXPECT_EQ(h.h->roll, c.roll) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
    }
}

TEST(FPRegion, CloseEyeCornersMoveTheSecondOutAndDegenerateFacesAreRefused)
{
    Handle h(1);
    const __tag_IMG_OFFSCREEN img = frame(IMG_FMT_NV12, 800, 800);
    const FRRect rect = {200, 300, 500, 700};
    const int32_t level[2] = {50, 0};
    FPRegionList* out = nullptr;
    // Eye corners 3 apart: C1 is taken at C0.x + 6; not refused.
    const std::vector<__tag_point> near4 = {{300, 400}, {303, 400}, {280, 520}, {330, 520}};
    ASSERT_EQ(FPGetTransformRegion(h.h, &img, &rect, 1, near4.data(), 4, 1, level, &out), 0);
    EXPECT_EQ(h.h->model->keyPoints[1].x, 306);
    EXPECT_EQ(h.h->model->keyPoints[0].x, 300);
    // Every point at one place: all three stages fail.
    const std::vector<__tag_point> same = {{300, 400}, {300, 400}, {300, 400}, {300, 400}};
    EXPECT_EQ(FPGetTransformRegion(h.h, &img, &rect, 1, same.data(), 4, 1, level, &out), 2);
    // Mouth corners coinciding fail stage 1 only: accepted.
    const std::vector<__tag_point> mouth = {{300, 400}, {420, 400}, {360, 520}, {361, 521}};
    EXPECT_EQ(FPGetTransformRegion(h.h, &img, &rect, 1, mouth.data(), 4, 1, level, &out), 0);
}

// Control points worked out by hand for A (300, 400), B (420, 400), mouth
// corners (320, 520) and (400, 520): E = 240, s = 36, centre (360, 520).
TEST(FPRegion, ControlPointsAndFaceBoxByHand)
{
    Handle h(1);
    const __tag_IMG_OFFSCREEN img = frame(IMG_FMT_YUYV, 1000, 1000);
    const FRRect rect = {200, 300, 500, 700};
    const int32_t level[2] = {0, 0};
    const std::vector<__tag_point> p4 = {{300, 400}, {420, 400}, {320, 520}, {400, 520}};
    FPRegionList* out = nullptr;
    ASSERT_EQ(FPGetTransformRegion(h.h, &img, &rect, 1, p4.data(), 4, 1, level, &out), 0);
    const __tag_point want[12] = {
        {300, 400}, {420, 400}, {320, 520}, {400, 520},
        {300 - 40, 400 - 40},        // C4: x - y/10, C6.y - 10*36/9
        {336 + 40, 400 - 32},        // C5: C6.x + y/10, C6.y - 9*36/10
        {336, 400}, {384, 400},      // C6, C7: 30 % along
        {420 + 40, 400 - 40},        // C8
        {384 - 40, 400 - 32},        // C9: C7.x - C7.y/10
        {360, 520 - 12}, {360, 520 + 24},
    };
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(h.h->model->keyPoints[i].x, want[i].x) << "C" << i;
        EXPECT_EQ(h.h->model->keyPoints[i].y, want[i].y) << "C" << i;
    }
    // Face box: x 300..420 (gx 48), y 400..520: top 400 - 72 + 1 & ~1 = 328,
    // bottom 520 + 48 = 568, left 253 & ~1 = 252, right 468. At intensity 0
    // the slimming region is the box moved down by a tenth of its height:
    // h2 = 240, t = 24: {252, 352, 252 + 216, 352 + 240}.
    const FRRect r = out->rects[0];
    EXPECT_EQ(r.left, 252);
    EXPECT_EQ(r.top, 352);
    EXPECT_EQ(r.right, 468);
    EXPECT_EQ(r.bottom, 592);
    EXPECT_EQ(out->count, 1);
    EXPECT_EQ(h.h->model->symmetry, 1u);
    EXPECT_EQ(h.h->model->orientation, 1u);
    EXPECT_EQ(h.h->workWidth, 1000);
    EXPECT_EQ(h.h->rotation, 0);
}

// The slimming region and eye rectangles for a box of 200 x 240, worked out
// by hand (see the comments), at intensities 100 and 0.
TEST(FPRegion, DistortRegionByHand)
{
    FPDistortModel m{};
    m.faceBox = {100, 100, 300, 340};
    m.keyPoints[0] = {150, 200};
    m.keyPoints[6] = {180, 200};
    m.keyPoints[7] = {250, 200};
    m.keyPoints[1] = {280, 200};
    FRRect rects[3] = {};
    int32_t count = 0;
    // c = 100: m = 1.115, l = 1.4. o = trunc(200 * 1.115 / 8) = 27: 73..327;
    // top 100 - 42 = 58, bottom 340 + 56 = 396; h2 = 338, t = 34: top 92,
    // height 338 & ~3 = 336; width 254 & ~3 = 252 from left 72.
    FPGetDistortRegion(1000, 1000, 100, 0, &m, rects, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(rects[0].left, 72);
    EXPECT_EQ(rects[0].top, 92);
    EXPECT_EQ(rects[0].right, 324);
    EXPECT_EQ(rects[0].bottom, 428);
    EXPECT_EQ(m.faceBox.left, 72);
    EXPECT_EQ(m.faceBox.bottom, 428);
    // Eyes (bubble 0): left eye 78..108 at y 108 relative: L = 30720,
    // W = 36, Hh = 23; rect {75, 97, 111, 120}; fitted: width 36, height 20,
    // corner (74 + 72, 96 + 92). Right eye 178..208: {175, 97}: (174 + 72).
    EXPECT_EQ(rects[1].left, 146);
    EXPECT_EQ(rects[1].top, 188);
    EXPECT_EQ(rects[1].right, 182);
    EXPECT_EQ(rects[1].bottom, 208);
    EXPECT_EQ(rects[2].left, 246);
    EXPECT_EQ(rects[2].top, 188);
    EXPECT_EQ(rects[2].right, 282);
    EXPECT_EQ(rects[2].bottom, 208);

    // c = 0: only moved down by a tenth (t = 24).
    m.faceBox = {100, 100, 300, 340};
    FPGetDistortRegion(1000, 1000, 0, 0, &m, rects, &count);
    EXPECT_EQ(rects[0].left, 100);
    EXPECT_EQ(rects[0].top, 124);
    EXPECT_EQ(rects[0].right, 300);
    EXPECT_EQ(rects[0].bottom, 364);

    // A box touching the frame's corner starts at 0, 0.
    m.faceBox = {0, 0, 200, 240};
    FPGetDistortRegion(400, 400, 100, 0, &m, rects, &count);
    EXPECT_EQ(rects[0].left, 0);
    EXPECT_LE(rects[0].bottom, 400);
    EXPECT_LE(rects[0].right, 400);
}

TEST(FPRegion, BubbleRectsGrowWithIntensityAndNeverOverlap)
{
    // Bubble 50: k = 1, e = trunc(30 / 16) = 1 on each side.
    __tag_point a0 = {100, 100}, a1 = {130, 100}, b0 = {200, 100}, b1 = {230, 100};
    FRRect r[2];
    FPCalcBubbleRect(&a0, &a1, &b0, &b1, 50, r);
    EXPECT_EQ(a0.x, 99);
    EXPECT_EQ(a1.x, 131);
    EXPECT_EQ(b0.x, 199);
    EXPECT_EQ(b1.x, 231);
    // L = 32 * 1024: W = 38, Hh = 25.
    EXPECT_EQ(r[0].right - r[0].left, 38);
    EXPECT_EQ(r[0].bottom - r[0].top, 25);
    // Eyes close together: the shared edge is the middle of the overlap.
    __tag_point c0 = {100, 100}, c1 = {140, 100}, d0 = {142, 100}, d1 = {182, 100};
    FPCalcBubbleRect(&c0, &c1, &d0, &d1, 0, r);
    EXPECT_EQ(r[0].right, r[1].left);
}

TEST(FPRegion, QuarterTurnsMatchTheirClosedForms)
{
    const int W = 40, H = 30;
    for (int angle : {90, 180, 270, -90}) {
        std::vector<__tag_point> pts = {{0, 0}, {7, 5}, {39, 29}, {12, 3}};
        const std::vector<__tag_point> orig = pts;
        FRRect rect = {4, 6, 20, 16};
        int32_t ow = 0, oh = 0;
        FPRotateFaceFeatures(W, H, &rect, 1, angle, pts.data(), int(pts.size()), &ow, &oh);
        const int a = (angle + 360) % 360;
        EXPECT_EQ(ow, a == 180 ? W : H);
        EXPECT_EQ(oh, a == 180 ? H : W);
        for (size_t i = 0; i < pts.size(); ++i) {
            const int x = orig[i].x, y = orig[i].y;
            __tag_point want = a == 90 ? __tag_point{H - y, x} : a == 180 ? __tag_point{W - x, H - y}
                                                                          : __tag_point{y, W - x};
            EXPECT_EQ(pts[i].x, want.x) << angle;
            EXPECT_EQ(pts[i].y, want.y) << angle;
        }
        // And back.
        FPRotateFaceFeatures(ow, oh, &rect, 1, -angle, pts.data(), int(pts.size()), nullptr, nullptr);
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(pts[i].x, orig[i].x);
            EXPECT_EQ(pts[i].y, orig[i].y);
        }
        EXPECT_EQ(rect.left, 4);
        EXPECT_EQ(rect.top, 6);
        EXPECT_EQ(rect.right, 20);
        EXPECT_EQ(rect.bottom, 16);
    }
    // The nose variant rounds down and boxes all four corners.
    __tag_point p = {10, 0};
    FRRect rr = {0, 0, 10, 10};
    int32_t ow = 0, oh = 0;
    FPRotateFaceFeaturesForNose(100, 100, &rr, 1, 45, &p, 1, 0, &ow, &oh);
    // Corners of the frame: x floors 0, 70, -71; y 0, 70, 141. The box's
    // corners: x 0, 7, -8; y 0, 7, 14. The point (10, 0) goes to (7, 7).
    EXPECT_EQ(ow, 141);
    EXPECT_EQ(oh, 141);
    EXPECT_EQ(rr.left, -8 + 71);
    EXPECT_EQ(rr.right, 7 + 71);
    EXPECT_EQ(rr.top, 0);
    EXPECT_EQ(rr.bottom, 14);
    EXPECT_EQ(p.x, 7 + 71);
    EXPECT_EQ(p.y, 7);
}

// A face lying on its side (code 2) gives the upright face's control points
// turned back, and regions inside the frame with top >= 2, bottom <= H - 2,
// even corners and sizes in multiples of 4.
TEST(FPRegion, RotatedFacesComeBackIntoTheFrame)
{
    const int W = 640, H = 800;   // the upright frame
    // The later faces reach the frame's bottom, left and right edges, so
    // that the turns bring their regions against the top of the frame.
    for (const std::vector<__tag_point>& up : {std::vector<__tag_point>{{250, 330}, {390, 330}, {270, 480}, {370, 480}},
                                               std::vector<__tag_point>{{250, 630}, {390, 630}, {270, 760}, {370, 760}},
                                               std::vector<__tag_point>{{20, 330}, {160, 330}, {40, 480}, {140, 480}},
                                               std::vector<__tag_point>{{480, 330}, {620, 330}, {500, 480}, {600, 480}}})
    for (int code : {2, 3, 4}) {
        const int rotation = code == 2 ? 90 : code == 3 ? 270 : 180;
        // The frame as it lies: the upright one turned by -rotation.
        std::vector<__tag_point> lying = up;
        FRRect rect = {200, 250, 440, 560};
        int32_t lw = 0, lh = 0;
        FPRotateFaceFeatures(W, H, &rect, 1, -rotation, lying.data(), 4, &lw, &lh);
        for (uint32_t f : {IMG_FMT_YUYV, IMG_FMT_NV21}) {
            Handle hu(1), hl(1);
            const int32_t level[2] = {100, 0};
            const __tag_IMG_OFFSCREEN imgUp = frame(f, W, H), imgLying = frame(f, lw, lh);
            FRRect upRect = {200, 250, 440, 560};
            FPRegionList* ou = nullptr;
            FPRegionList* ol = nullptr;
            ASSERT_EQ(FPGetTransformRegion(hu.h, &imgUp, &upRect, 1, up.data(), 4, 1, level, &ou), 0);
            ASSERT_EQ(FPGetTransformRegion(hl.h, &imgLying, &rect, code, lying.data(), 4, 1, level, &ol), 0);
            EXPECT_EQ(hl.h->rotation, rotation);
            EXPECT_EQ(hl.h->workWidth, W);
            EXPECT_EQ(hl.h->workHeight, H);
            EXPECT_EQ(hl.h->model->orientation, uint32_t(code));
            std::vector<__tag_point> want(hu.h->model->keyPoints, hu.h->model->keyPoints + 12);
            FPRotateFaceFeatures(W, H, nullptr, 0, -rotation, want.data(), 12, nullptr, nullptr);
            for (int i = 0; i < 12; ++i) {
                EXPECT_EQ(hl.h->model->keyPoints[i].x, want[size_t(i)].x) << "C" << i;
                EXPECT_EQ(hl.h->model->keyPoints[i].y, want[size_t(i)].y) << "C" << i;
            }
            for (int i = 0; i < 3; ++i) {
                const FRRect& r = ol->rects[i];
                EXPECT_GE(r.left, 0);
                EXPECT_GE(r.top, 2);
                EXPECT_LE(r.right, lw);
                EXPECT_LE(r.bottom, lh - 2);
                EXPECT_EQ(r.left % 2, 0);
                EXPECT_EQ(r.top % 2, 0);
                EXPECT_EQ((r.right - r.left) % 4, 0);
                EXPECT_EQ((r.bottom - r.top) % 4, 0);
                // Within the alignment of the upright region turned back.
                FRRect u = ou->rects[i];
                FPRotateFaceFeatures(W, H, &u, 1, -rotation, nullptr, 0, nullptr, nullptr);
                EXPECT_NEAR(r.left, u.left, 4);
                EXPECT_NEAR(r.top, u.top, 4);
                EXPECT_NEAR(r.right, u.right, 4);
                EXPECT_NEAR(r.bottom, u.bottom, 4);
            }
        }
    }
}
