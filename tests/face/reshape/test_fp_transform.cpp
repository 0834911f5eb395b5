// The reshaper end to end through FPTransform and FP_DoTransform, kinds 0-2:
// the table of calls and refusals; eye enlarging on every layout (rings
// round the eye centres move out, the centres stay, nothing outside the eye
// rectangles changes, a 2-pixel eye is skipped, the sharpening of the full
// size mode); slimming on every layout and orientation, upright and turned
// faces alike, which changes the face region and nothing else.

#include "face/reshape/FPModelParams.h"
#include "face/reshape/FPModelWarp.h"
#include "face/reshape/FPRegion.h"
#include "face/reshape/FPSharpen.h"
#include "face/reshape/FPTransform.h"
#include "reshape_test_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Handle
{
    FPReshapeHandle* h = nullptr;
    Handle(int kind, int mode, int i0, int i1)
    {
        EXPECT_EQ(FPInit(kind, mode, &h), 0);
        int32_t pair[2] = {i0, i1};
        FPSetIntensity(h, pair);
    }
    ~Handle() { FPUnInit(h); }
};

const int kW = 320, kH = 320;

// Where a point of the upright work frame lies in the image for a face of
// the orientation code (the inverse of the quarter-turn the reshaper makes).
__tag_point toImage(int code, int W, int H, int u, int v)
{
    switch (code) {
    case 2: return {v, H - u};
    case 3: return {W - v, u};
    case 4: return {W - u, H - v};
    default: return {u, v};
    }
}

// A face with eyes 100 px apart, the mouth 90 px below them, in the
// upright frame; the 4-point layout in image coordinates.
struct Face
{
    __tag_point points[4];
    FRRect rect;
    int32_t orient;
};

Face syntheticFace(int code)
{
    const bool turned = code == 2 || code == 3;
    const int wW = turned ? kH : kW, wH = turned ? kW : kH;
    (void)wH;
    Face f{};
    const int cx = wW / 2;
    const __tag_point up[4] = {{cx - 50, 130}, {cx + 50, 130}, {cx - 35, 220}, {cx + 35, 220}};
    for (int i = 0; i < 4; ++i)
        f.points[i] = toImage(code, kW, kH, up[i].x, up[i].y);
    f.rect = {60, 60, 260, 280};
    f.orient = code;
    return f;
}

FPFaceInfo infoOf(Face& f) { return {&f.rect, &f.orient, 1, f.points, 4}; }

// True when (r, c) lies in the rectangle grown by a margin.
bool inside(const FRRect& q, int r, int c, int margin = 0)
{
    return c >= q.left - margin && c < q.right + margin && r >= q.top - margin && r < q.bottom + margin;
}

// Every byte outside the rectangles (grown by margin pixels, chroma by its
// pixels' positions) is as it was.
void expectUnchangedOutside(const TestFrame& before, const TestFrame& after, const std::vector<FRRect>& rects,
                            int margin)
{
    const uint32_t f = before.img.format;
    auto covered = [&](int r, int c) {
        for (const FRRect& q : rects)
            if (inside(q, r, c, margin))
                return true;
        return false;
    };
    const int W = before.img.width, H = before.img.height;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            if (covered(r, c))
                continue;
            ASSERT_EQ(after.luma(r, c), before.luma(r, c)) << "luma " << r << "," << c;
            if (testPacked(f)) {
                const int b = testLumaByte(f, c) ^ 1;
                ASSERT_EQ(after.img.plane[0][r * after.img.pitch[0] + b], before.img.plane[0][r * before.img.pitch[0] + b])
                    << "chroma " << r << "," << c;
            }
        }
    if (testPacked(f))
        return;
    int rows, rowBytes, planes;
    testChromaShape(f, W, H, &rows, &rowBytes, &planes);
    const bool halfRows = rows < H;
    for (int p = 1; p <= planes; ++p)
        for (int r = 0; r < rows; ++r)
            for (int b = 0; b < rowBytes; ++b) {
                const int lr = halfRows ? 2 * r : r, lc = planes == 2 ? 2 * b : (b & ~1);
                if (covered(lr, lc) || covered(lr + 1, lc) || covered(lr, lc + 1) || covered(lr + 1, lc + 1))
                    continue;
                ASSERT_EQ(after.img.plane[p][r * after.img.pitch[p] + b], before.img.plane[p][r * before.img.pitch[p] + b])
                    << "plane " << p << " row " << r << " byte " << b;
            }
}

TestFrame faceFrame(uint32_t f)
{
    TestFrame fr = smoothTestFrame(f, kW, kH, 4);
    return fr;
}

} // namespace

// One table of calls and what each gives.
TEST(FPTransform, CallsAndRefusals)
{
    Face face = syntheticFace(1);
    FPFaceInfo info = infoOf(face);
    const TestFrame in = faceFrame(IMG_FMT_YUYV);
    {
        // Nothing to do at slimming intensity 0, even with the eyes at 40.
        Handle h(FP_RESHAPE_EYE_FACE, 2, 0, 40);
        TestFrame src = in, dst = in;
        std::fill(dst.bytes.begin(), dst.bytes.end(), 7);
        const std::vector<uint8_t> dstBefore = dst.bytes;
        EXPECT_EQ(FPTransform(h.h, &src.img, &info, &dst.img), 0);
        EXPECT_EQ(src.bytes, in.bytes);
        EXPECT_EQ(dst.bytes, dstBefore);
    }
    {
        // Orientation codes 0 and 5 are skipped.
        Handle h(FP_RESHAPE_SLIM_FACE, 2, 100, 0);
        for (int code : {0, 5, -1}) {
            Face f = face;
            f.orient = code;
            FPFaceInfo i = infoOf(f);
            TestFrame src = in;
            EXPECT_EQ(FPTransform(h.h, &src.img, &i, nullptr), 0) << code;
            EXPECT_EQ(src.bytes, in.bytes) << code;
        }
    }
    struct Refusal
    {
        const char* what;
        uint32_t format;
        int w, h;
        long expected;
    };
    const Refusal refusals[] = {
        {"odd-width YUYV", IMG_FMT_YUYV, 321, 320, 2},
        {"odd-height I420", IMG_FMT_I420, 320, 319, 2},
        {"odd-width 0x803", IMG_FMT_YUV422LP, 321, 320, 2},
        {"odd NV21 is fine", IMG_FMT_NV21, 321, 319, 0},
        {"RGB", IMG_FMT_BGR24, 320, 320, 3},
        {"4:4:4", IMG_FMT_YUV444, 320, 320, 3},
    };
    for (const Refusal& r : refusals) {
        Handle h(FP_RESHAPE_SLIM_FACE, 2, 100, 0);
        TestFrame fr = makeTestFrame(r.format == IMG_FMT_BGR24 || r.format == IMG_FMT_YUV444 ? IMG_FMT_YUYV : r.format,
                                     r.w + 1, r.h + 1);
        fr.img.format = r.format;
        fr.img.width = r.w;
        fr.img.height = r.h;
        EXPECT_EQ(FPTransform(h.h, &fr.img, &info, nullptr), r.expected) << r.what;
    }
    {
        // A destination of another height: 2, neither frame written.
        Handle h(FP_RESHAPE_SLIM_FACE, 2, 100, 0);
        TestFrame src = in;
        TestFrame dst = makeTestFrame(IMG_FMT_YUYV, kW, kH - 2);
        const std::vector<uint8_t> before = dst.bytes;
        EXPECT_EQ(FPTransform(h.h, &src.img, &info, &dst.img), 2);
        EXPECT_EQ(src.bytes, in.bytes);
        EXPECT_EQ(dst.bytes, before);
        // ... or another format.
        TestFrame nv = makeTestFrame(IMG_FMT_NV21, kW, kH);
        EXPECT_EQ(FPTransform(h.h, &src.img, &info, &nv.img), 2);
        // A matching destination receives the result, the source stays.
        TestFrame good = makeTestFrame(IMG_FMT_YUYV, kW, kH, 4);
        EXPECT_EQ(FPTransform(h.h, &src.img, &info, &good.img), 0);
        EXPECT_EQ(src.bytes, in.bytes);
        TestFrame inPlace = in;
        EXPECT_EQ(FPTransform(h.h, &inPlace.img, &info, nullptr), 0);
        EXPECT_EQ(good.bytes, inPlace.bytes);
        EXPECT_NE(good.bytes, in.bytes);
    }
    {
        Handle h(FP_RESHAPE_SLIM_FACE, 2, 100, 0);
        TestFrame src = in;
        int32_t orient = 1;
        FPFaceInfo noOrients = {&face.rect, nullptr, 1, face.points, 4};
        EXPECT_EQ(FPTransform(nullptr, &src.img, &info, nullptr), 2);
        EXPECT_EQ(FPTransform(h.h, nullptr, &info, nullptr), 2);
        EXPECT_EQ(FPTransform(h.h, &src.img, nullptr, nullptr), 2);
        EXPECT_EQ(FPTransform(h.h, &src.img, &noOrients, nullptr), 2);
        FPFaceInfo noPoints = {&face.rect, &orient, 1, nullptr, 4};
        EXPECT_EQ(FPTransform(h.h, &src.img, &noPoints, nullptr), 2);
        FPFaceInfo noRect = {nullptr, &orient, 1, face.points, 4};
        EXPECT_EQ(FPTransform(h.h, &src.img, &noRect, nullptr), 2);
        FPFaceInfo five = {&face.rect, &orient, 1, face.points, 5};
        EXPECT_EQ(FPTransform(h.h, &src.img, &five, nullptr), 3);
        EXPECT_EQ(src.bytes, in.bytes);
        // Eyes on one spot: the control points coincide.
        Face same = face;
        for (auto& p : same.points)
            p = {150, 150};
        FPFaceInfo s = infoOf(same);
        EXPECT_EQ(FPTransform(h.h, &src.img, &s, nullptr), 2);
        // Smile works with 4 landmarks; cheek lift and nose need 95.
        Handle smile(FP_RESHAPE_SMILE, 2, 50, 0);
        EXPECT_EQ(FPTransform(smile.h, &src.img, &info, nullptr), 0);
        Handle cheek(FP_RESHAPE_CHEEK_LIFT, 2, 50, 0);
        EXPECT_EQ(FPTransform(cheek.h, &src.img, &info, nullptr), 2);
        Handle nose(FP_RESHAPE_NOSE_HIGHLIGHT, 2, 50, 0);
        EXPECT_EQ(FPTransform(nose.h, &src.img, &info, nullptr), 2);
    }
    {
        // Roll of 95-point faces: level 0; 10 degrees is within 15 of
        // level; eyes one above the other give 90.
        struct Roll { __tag_point a, b; int roll; };
        const Roll rolls[] = {{{110, 130}, {210, 130}, 0}, {{110, 130}, {208, 147}, 0}, {{160, 100}, {160, 200}, 90},
                              {{110, 130}, {200, 182}, 30}};
        for (const Roll& r : rolls) {
            Handle h(FP_RESHAPE_BIG_EYE, 2, 50, 0);
            std::vector<__tag_point> pts(95, __tag_point{0, 0});
            pts[39] = r.a;
            pts[57] = r.b;
            pts[75] = {r.a.x + 15, r.a.y + 90};
            pts[81] = {r.b.x - 15, r.b.y + 90};
            int32_t orient = 1;
            FPFaceInfo i = {&face.rect, &orient, 1, pts.data(), 95};
            TestFrame src = in;
            EXPECT_EQ(FPTransform(h.h, &src.img, &i, nullptr), 0);
            EXPECT_EQ(h.h->roll, r.roll);
        }
    }
}

namespace {

// Dark rings of radius rad round (cx, cy) on a flat grey frame.
void drawRing(TestFrame& fr, double cx, double cy, double rad)
{
    for (int r = 0; r < fr.img.height; ++r)
        for (int c = 0; c < fr.img.width; ++c) {
            const double d = std::hypot(c - cx, r - cy);
            if (std::fabs(d - rad) < 1.6)
                fr.luma(r, c) = 30;
        }
}

// The ring's radius to the right of the centre along its row: the first
// dark pixel.
int ringRadius(const TestFrame& fr, int cx, int cy)
{
    for (int c = cx; c < fr.img.width; ++c)
        if (fr.luma(cy, c) < 80)
            return c - cx;
    return -1;
}

} // namespace

TEST(FPTransform, EyeEnlargingOnEveryLayout)
{
    for (uint32_t f : kReshapeYuvFormats)
        for (int mode : {1, 2}) {
            SCOPED_TRACE(testing::Message() << std::hex << f << std::dec << " size mode " << mode);
            Face face = syntheticFace(1);
            FPFaceInfo info = infoOf(face);
            Handle h(FP_RESHAPE_BIG_EYE, mode, 100, 0);
            TestFrame in = makeTestFrame(f, kW, kH, 4);
            fillTestChroma(in, [](int p, int r, int b) { return 60 + (p * 37 + r * 5 + b * 3) % 130; });
            fillTestLuma(in, [](int, int) { return 160; });
            // The eye rectangles, to centre the rings on them.
            FPRegionList* list = nullptr;
            ASSERT_EQ(FPGetTransformRegion(h.h, &in.img, &face.rect, 1, face.points, 4, FP_RESHAPE_BIG_EYE,
                                           h.h->intensity, &list),
                      0);
            const FRRect eyes[2] = {list->rects[1], list->rects[2]};
            int before[2];
            for (int e = 0; e < 2; ++e) {
                const double cx = (eyes[e].left + eyes[e].right) / 2.0, cy = (eyes[e].top + eyes[e].bottom) / 2.0;
                drawRing(in, cx, cy, (eyes[e].bottom - eyes[e].top) * 0.4);
                before[e] = ringRadius(in, int(cx), int(cy));
                ASSERT_GT(before[e], 3);
            }
            TestFrame out = in;
            ASSERT_EQ(FPTransform(h.h, &out.img, &info, nullptr), 0);
            for (int e = 0; e < 2; ++e) {
                const int cx = (eyes[e].left + eyes[e].right) / 2, cy = (eyes[e].top + eyes[e].bottom) / 2;
                EXPECT_GE(ringRadius(out, cx, cy), before[e] + 2) << "eye " << e;
                EXPECT_EQ(out.luma(cy, cx), 160) << "eye " << e;
                EXPECT_EQ(h.h->regions->rects[1 + e].left, eyes[e].left);
            }
            expectUnchangedOutside(in, out, {eyes[0], eyes[1]}, 0);

            // The full size mode sharpens the warped luma: it equals the
            // plain warp passed through the sharpening.
            TestFrame plain = in;
            FPDistortModel m{};
            FPInitBubble(100, &m);
            for (int e = 0; e < 2; ++e) {
                const FRRect& q = eyes[e];
                const int w = q.right - q.left, hh = q.bottom - q.top;
                __tag_IMG_OFFSCREEN src{}, dst{};
                src.format = dst.format = f;
                src.width = dst.width = w;
                src.height = dst.height = hh;
                TestFrame tmp = plain;
                ftFillOffscnData(&src, &plain.img, q.left, q.top, FPFormatUnit(f));
                ftFillOffscnData(&dst, &tmp.img, q.left, q.top, FPFormatUnit(f));
                ASSERT_EQ(FPCallForModel(&m, &q, &src, &dst, FPFormatUnit(f), 2, 2, 100, f), 0);
                if (mode == 2) {
                    TestFrame sharp = tmp;
                    __tag_IMG_OFFSCREEN to{};
                    ftFillOffscnData(&to, &sharp.img, q.left, q.top, FPFormatUnit(f));
                    if (f == IMG_FMT_YUYV)
                        FPSharpenEdge_YUYV(dst.plane[0], w, hh, dst.pitch[0], to.plane[0], to.pitch[0], 0.5f);
                    else if (f == IMG_FMT_Y1VY0U)
                        FPSharpenEdge_YVYU(dst.plane[0], w, hh, dst.pitch[0], to.plane[0], to.pitch[0], 0.5f);
                    else
                        FPSharpenEdge_YUVPlanar(dst.plane[0], w, hh, dst.pitch[0], to.plane[0], to.pitch[0], 0.5f);
                    plain = sharp;
                } else {
                    plain = tmp;
                }
            }
            EXPECT_EQ(out.bytes, plain.bytes);
        }
}

// FP_DoTransform on the face region: an eye rectangle 2 pixels wide is
// skipped; strength 0 resamples in place within 1; a view whose size
// differs from the region's is refused.
TEST(FPTransform, RegionWarpSkipsNarrowEyesAndChecksItsViews)
{
    for (uint32_t f : kReshapeYuvFormats) {
        SCOPED_TRACE(testing::Message() << std::hex << f);
        Face face = syntheticFace(1);
        const TestFrame in = faceFrame(f);
        for (int intensity : {100, 0}) {
            Handle h(FP_RESHAPE_BIG_EYE, 1, 100, 0);
            FPRegionList* list = nullptr;
            ASSERT_EQ(FPGetTransformRegion(h.h, &in.img, &face.rect, 1, face.points, 4, FP_RESHAPE_BIG_EYE,
                                           h.h->intensity, &list),
                      0);
            h.h->intensity[0] = intensity;
            if (intensity == 100)
                list->rects[1].right = list->rects[1].left + 2;
            const FRRect region = list->rects[0], left = list->rects[1], right = list->rects[2];
            TestFrame out = in;
            __tag_IMG_OFFSCREEN view{};
            view.format = f;
            view.width = region.right - region.left;
            view.height = region.bottom - region.top;
            ftFillOffscnData(&view, &out.img, region.left, region.top, FPFormatUnit(f));
            ASSERT_EQ(FP_DoTransform(h.h, &view, nullptr, &region), 0);
            if (intensity == 100) {
                expectUnchangedOutside(in, out, {right}, 0);
                int changed = 0;
                for (int r = right.top; r < right.bottom; ++r)
                    for (int c = right.left; c < right.right; ++c)
                        changed += out.luma(r, c) != in.luma(r, c);
                EXPECT_GT(changed, 50);
                (void)left;
            } else {
                for (int r = 0; r < kH; ++r)
                    for (int c = 0; c < kW; ++c)
                        ASSERT_NEAR(out.luma(r, c), in.luma(r, c), 1) << r << "," << c;
            }
            // Views that do not match the region.
            __tag_IMG_OFFSCREEN wide = view;
            wide.width += 1;
            EXPECT_EQ(FP_DoTransform(h.h, &wide, nullptr, &region), 2);
            EXPECT_EQ(FP_DoTransform(h.h, &view, &wide, &region), 2);
            EXPECT_EQ(FP_DoTransform(h.h, nullptr, nullptr, &region), 2);
            EXPECT_EQ(FP_DoTransform(h.h, &view, nullptr, nullptr), 2);
            EXPECT_EQ(FP_DoTransform(nullptr, &view, nullptr, &region), 2);
        }
    }
}

// Slimming (kind 1) and both (kind 0), every layout and orientation:
// the face region changes, nothing outside it; the result is the model
// warp of the region's view with the face's orientation.
TEST(FPTransform, SlimmingChangesTheFaceRegionOnly)
{
    for (uint32_t f : kReshapeYuvFormats)
        for (int code : {1, 2, 3, 4})
            for (int kind : {FP_RESHAPE_SLIM_FACE, FP_RESHAPE_EYE_FACE}) {
                for (int mode : {1, 2}) {
                    SCOPED_TRACE(testing::Message() << std::hex << f << std::dec << " code " << code << " kind "
                                                    << kind << " mode " << mode);
                    Face face = syntheticFace(code);
                    FPFaceInfo info = infoOf(face);
                    Handle h(kind, mode, 100, 100);
                    const TestFrame in = faceFrame(f);
                    TestFrame out = in;
                    ASSERT_EQ(FPTransform(h.h, &out.img, &info, nullptr), 0);
                    const FRRect region = h.h->regions->rects[0];
                    EXPECT_GT(region.right - region.left, 100);
                    EXPECT_GT(region.bottom - region.top, 100);
                    EXPECT_EQ(h.h->model->orientation, uint32_t(code));
                    EXPECT_EQ(h.h->model->frameWidth, kW);
                    expectUnchangedOutside(in, out, {region}, 0);
                    int changed = 0;
                    for (int r = region.top; r < region.bottom; ++r)
                        for (int c = region.left; c < region.right; ++c)
                            changed += std::abs(out.luma(r, c) - in.luma(r, c)) > 2;
                    EXPECT_GT(changed, (region.right - region.left) * (region.bottom - region.top) / 20);
                    if (kind == FP_RESHAPE_SLIM_FACE) {
                        // The same as the model warp of the region's view.
                        TestFrame ref = in;
                        __tag_IMG_OFFSCREEN view{};
                        view.format = f;
                        view.width = region.right - region.left;
                        view.height = region.bottom - region.top;
                        ftFillOffscnData(&view, &ref.img, region.left, region.top, FPFormatUnit(f));
                        FPDistortModel m = *h.h->model;
                        FPInitSharpChin(100, &m);
                        ASSERT_EQ(FPCallForModel(&m, &region, &view, nullptr, FPFormatUnit(f), 1, mode, 100, f), 0);
                        EXPECT_EQ(out.bytes, ref.bytes);
                    }
                }
            }
}
