// Eye-bag removal of one face: the generated template and curves against
// their rules, the eye corners of each landmark layout, the quad and box by
// hand, the triangle warp, the grouping of structures, the low-pass fill,
// and whole pouches on a synthetic YUYV face: brightened, nothing outside
// the boxes touched, level 0 and degenerate corners harmless, eyes at the
// frame's edge, the refusals.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/image/FRMath.h"
#include "face/skin/FRPouch.h"

#include "fr_skin_test_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using skintest::Image;
using skintest::Mask;
using skintest::inEllipse;

// Skin of luma 160 with light noise, two dark eyes, and a dark smooth
// pouch below each; the eye corners are returned in the key-point order.
struct PouchFace
{
    int w, h;
    // Two points per eye, left to right: 0 and 1 bound the first eye, 2 and 3 the second. The
    // tests index them as 2 * eye and 2 * eye + 1.
    __tag_point corners[4];
    double pouchY;
    PouchFace(int w_, int h_) : w(w_), h(h_)
    {
        corners[0] = {int(w * 0.25), int(h * 0.4)};
        corners[1] = {int(w * 0.42), int(h * 0.4)};
        corners[2] = {int(w * 0.58), int(h * 0.4)};
        corners[3] = {int(w * 0.75), int(h * 0.4)};
        // 0.17 w is the eye's width, so the pouch centre sits 0.45 eye widths below the eye line.
        // That falls between the quad's near point at 0.3 and its far point at 0.9 widths. For 480
        // x 400 the centre is y = 196.7, and the eye line is y = 160.
        pouchY = h * 0.4 + w * 0.17 * 0.45;
    }
    bool pouch(double x, double y, int eye) const
    {
        // Midpoint of the eye's two corners: (0.25 + 0.42) / 2 = 0.335 and (0.58 + 0.75) / 2 =
        // 0.665.
        const double cx = eye == 0 ? w * 0.335 : w * 0.665;
        return inEllipse(x, y, cx, pouchY, w * 0.07, h * 0.03);
    }
    void paint(FRImg* img, uint32_t seed) const
    {
        // The seed fixes the noise, so a run can be repeated with the same standard library.
        std::mt19937 rng(seed);
        std::normal_distribution<double> n(0, 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The noise is drawn for every pixel, even where a pouch or an eye then replaces
                // it with a flat value. The order matters too: the eye is tested last and wins if
                // the ellipses overlap.
                double v = 160 + n(rng);
                if (pouch(x, y, 0) || pouch(x, y, 1))
                    v = 115;
                if (inEllipse(x, y, w * 0.335, h * 0.4, w * 0.085, h * 0.02) ||
                    inEllipse(x, y, w * 0.665, h * 0.4, w * 0.085, h * 0.02))
                    v = 40;
                // Pixels are packed with luma in bits 16 to 23, then the two chroma bytes. The
                // value is rounded and clamped before the shift, because a negative or too large
                // luma would spill into other bits.
                FRImgSetPixel(img, x, y, uint32_t(std::clamp(int(std::lround(v)), 0, 255)) << 16 | 118u << 8 | 150u);
            }
    }
};

} // namespace

TEST(FRPouchTables, TemplateAndCurvesFollowTheirRules)
{
    int count = 0, firstRow = 95, lastRow = -1;
    for (int y = 0; y < FR_POUCH_TEMPLATE_H; ++y)
        for (int x = 0; x < FR_POUCH_TEMPLATE_W; ++x) {
            const uint8_t v = g_pPouchTemplate[y * FR_POUCH_TEMPLATE_W + x];
            ASSERT_TRUE(v == 0 || v == 255);
            if (v) {
                ++count;
                firstRow = std::min(firstRow, y);
                lastRow = std::max(lastRow, y);
            }
        }
    EXPECT_EQ(count, 3821);
    EXPECT_EQ(firstRow, 20);
    EXPECT_EQ(lastRow, 75);
    auto row = [](int y) {
        std::vector<int> on;
        for (int x = 0; x < FR_POUCH_TEMPLATE_W; ++x)
            if (g_pPouchTemplate[y * FR_POUCH_TEMPLATE_W + x])
                on.push_back(x);
        return on;
    };
    // Row 69 has a gap at x = 49 to 51, so this checks the exact outline, which the total count
    // and the row range alone would not pin down.
    std::vector<int> r69 = row(69), want;
    for (int x = 36; x <= 48; ++x)
        want.push_back(x);
    for (int x = 52; x <= 87; ++x)
        want.push_back(x);
    EXPECT_EQ(r69, want);
    EXPECT_EQ(row(20), (std::vector<int>{102, 103, 104, 105}));
    const double gammas[3] = {0.92, 0.88, 0.80};
    // An exponent below 1 lifts every value between the ends and leaves 0 and 255 fixed. The
    // smaller the exponent, the stronger the lift: 128 becomes 135, 139 and 147 on the three
    // curves.
    for (int g = 0; g < 3; ++g)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(g_pPouchCurve[g][x], int(std::floor(255.0 * std::pow(x / 255.0, gammas[g]) + 0.5))) << g << " " << x;
    EXPECT_EQ(g_pPouchCurve[0][128], 135);
    EXPECT_EQ(g_pPouchCurve[1][128], 139);
    EXPECT_EQ(g_pPouchCurve[2][128], 147);
}

TEST(FRPouch, EyeCornersOfEveryLayout)
{
    // Each point's x is its own index, so the x of a returned corner tells directly which landmark
    // was picked.
    std::vector<__tag_point> pts(95);
    for (int i = 0; i < 95; ++i)
        pts[size_t(i)] = {i, 1000 + i};
    struct Row
    {
        int count;
        int idx[4];
    };
    const Row rows[] = {{95, {39, 45, 51, 57}}, {24, {0, 6, 12, 18}}, {16, {0, 3, 4, 7}}};
    for (const Row& r : rows) {
        FRPointSet set{pts.data(), r.count};
        __tag_point out[4];
        ASSERT_EQ(FRPouchKeyPoints(&set, out), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i].x, r.idx[i]) << r.count;
    }
    FRPointSet odd{pts.data(), 30};
    __tag_point out[4];
    // The layout is recognised by the point count alone. The array really holds 95 points, but a
    // count of 30 matches no layout and is refused.
    EXPECT_EQ(FRPouchKeyPoints(&odd, out), -1302);
    EXPECT_EQ(FRPouchKeyPoints(nullptr, out), -2);
}

TEST(FRPouch, QuadAndBoxByHand)
{
    __tag_point q[4];
    float d = 0;
    // For a level eye, points 0 and 2 stay on the eye line, 20 and 28 pixels beyond the corners.
    // Points 1 and 3 lie below the midpoint, near and far.
    FRPouchQuad({100, 200}, {180, 200}, q, &d);
    EXPECT_FLOAT_EQ(d, 80.0f);
    EXPECT_EQ(q[0].x, 80);
    EXPECT_EQ(q[0].y, 200);
    EXPECT_EQ(q[2].x, 208);   // (18000 - 2600) / 74 = 208.1
    EXPECT_EQ(q[2].y, 200);
    EXPECT_EQ(q[1].x, 140);
    EXPECT_EQ(q[1].y, 224);   // 200 + 0.3 x 80
    EXPECT_EQ(q[3].x, 140);
    EXPECT_EQ(q[3].y, 272);   // 200 + 0.9 x 80
    // A tilted eye: the quad goes along the normal, below the eye.
    FRPouchQuad({100, 200}, {160, 230}, q, &d);
    // The eye runs along (60, 30), so its downward normal is along (-30, 60). The far point 3 must
    // therefore be both lower and further left than point 1.
    EXPECT_GT(q[3].y, q[1].y);
    EXPECT_LT(q[3].x, q[1].x);
    // Coincident corners: Q1 and Q3 are the midpoint.
    FRPouchQuad({50, 60}, {50, 60}, q, &d);
    EXPECT_EQ(q[1].x, 50);
    EXPECT_EQ(q[1].y, 60);
    EXPECT_EQ(q[3].x, 50);
    EXPECT_EQ(q[3].y, 60);

    FRPouchQuad({100, 200}, {180, 200}, q, &d);
    auto trunc = [&](int i) { return int(FRFSQRT(float((q[1].x - q[i].x) * (q[1].x - q[i].x) + (q[1].y - q[i].y) * (q[1].y - q[i].y)))); };
    // The box must hold a circle around point 1 as well as the quad. The distances are 64, 72 and
    // 48, so r = 184 / 3 = 61. With margin 5, left is min(79, 80) - 5 = 74, rounded down to 64,
    // and bottom is max(272, 285) + 5 = 290, rounded up to 304.
    const int r = (trunc(0) + trunc(2) + trunc(3)) / 3;
    const FRRect box = FRPouchRect(q, 640, 480, 5);
    EXPECT_EQ(box.left, (std::min(140 - r, 80) - 5) & ~15);
    EXPECT_EQ(box.top, (std::min(224 - r, 200) - 5) & ~15);
    EXPECT_EQ(box.right, (std::max(208, 140 + r) + 5 + 15) & ~15);
    EXPECT_EQ(box.bottom, (std::max(272, 224 + r) + 5 + 15) & ~15);
    // Clamped to the image, left and top still multiples of 16.
    FRPouchQuad({3, 5}, {40, 8}, q, &d);
    const FRRect edge = FRPouchRect(q, 48, 40, 2);
    EXPECT_EQ(edge.left, 0);
    EXPECT_EQ(edge.top % 16, 0);
    // Right and bottom are only bounded by the image: its height of 40 is no multiple of 16, so
    // clamping can break their alignment.
    EXPECT_LE(edge.right, 48);
    EXPECT_LE(edge.bottom, 40);
}

TEST(FRPouch, TriangleWarp)
{
    // The template onto itself: inside the triangle the bytes come back.
    std::vector<uint8_t> t(g_pPouchTemplate, g_pPouchTemplate + FR_POUCH_TEMPLATE_W * FR_POUCH_TEMPLATE_H);
    FRMask templ{t.data(), FR_POUCH_TEMPLATE_W, FR_POUCH_TEMPLATE_W, FR_POUCH_TEMPLATE_H,
                 {0, 0, FR_POUCH_TEMPLATE_W, FR_POUCH_TEMPLATE_H}};
    Mask target(FR_POUCH_TEMPLATE_W, FR_POUCH_TEMPLATE_H);
    const float s[3][2] = {{0, 0}, {118, 0}, {0, 93}};
    const __tag_point tri[3] = {{0, 0}, {118, 0}, {0, 93}};
    FRQuadMapping(&templ, s, tri, &target.m);
    // The loop spans the whole 118 x 93 rectangle, so the half beyond the slanted side must match
    // as well. In row 69 that side is at x = 30, while the template is set only from x = 36.
    for (int y = 0; y < 93; ++y)
        for (int x = 0; x < 118; ++x)
            ASSERT_EQ(target.at(x, y), t[size_t(y * FR_POUCH_TEMPLATE_W + x)]) << x << "," << y;
    // The larger value wins, and 255 stays.
    Mask kept(FR_POUCH_TEMPLATE_W, FR_POUCH_TEMPLATE_H, 255);
    // The template contains zeros, so a warp that simply copied would punch holes into the 255s.
    FRQuadMapping(&templ, s, tri, &kept.m);
    for (int i = 0; i < kept.m.pitch * kept.m.height; ++i)
        ASSERT_EQ(kept.m.data[i], 255);
    // Triangles without area warp nothing.
    Mask none(40, 40, 7);
    const __tag_point line[3] = {{0, 0}, {10, 10}, {20, 20}}, point[3] = {{5, 5}, {5, 5}, {5, 5}};
    FRQuadMapping(&templ, s, line, &none.m);
    FRQuadMapping(&templ, s, point, &none.m);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(none.at(x, y), 7);
}

TEST(FRPouch, SmallStructureGroupsAreDropped)
{
    Mask m(12, 8);
    m.at(1, 1) = 255;                                                    // 1
    m.at(4, 1) = m.at(5, 2) = m.at(6, 3) = m.at(7, 4) = 255;             // 4 diagonal
    // These five pixels touch only at corners, so they form one group only if diagonal neighbours
    // count. Five is the smallest size shown to survive, and survivors are relabelled from 255 to
    // 128.
    m.at(1, 5) = m.at(2, 6) = m.at(3, 5) = m.at(2, 4) = m.at(3, 7) = 255;   // 5
    ASSERT_EQ(FRMaskFloodRegions(nullptr, &m.m), 0);
    EXPECT_EQ(m.at(1, 1), 0);
    EXPECT_EQ(m.at(5, 2), 0);
    EXPECT_EQ(m.at(2, 6), 128);
    EXPECT_EQ(m.at(3, 7), 128);
    // The queue holds (4 x 2) / 2 points: a group of 8 comes as two of 4.
    Mask q(4, 2, 255);
    ASSERT_EQ(FRMaskFloodRegions(nullptr, &q.m), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(q.at(x, y), 0);
    // Outside the valid rectangle nothing is looked at.
    Mask part(10, 10, 255);
    part.m.valid = {2, 2, 8, 8};
    ASSERT_EQ(FRMaskFloodRegions(nullptr, &part.m), 0);
    EXPECT_EQ(part.at(0, 0), 255);
    EXPECT_EQ(part.at(4, 4), 128);
}

TEST(FRPouch, LowPassFillBrightensTowardTheCurve)
{
    for (const int value : {80, 140, 200}) {
        std::vector<uint8_t> bytes(size_t(20 * 16), uint8_t(value));
        FRBlock block{bytes.data(), 0x10, 20, 16, 20, 0};
        Mask weights(10, 8, 255);
        weights.at(0, 0) = 0;
        ASSERT_EQ(_RegionFill_U8(nullptr, &block, 100, &weights.m, 1), 0);
        // The curve depends on the brightness: below 106 the weakest, 106 to 160 the middle one,
        // above that the strongest. The three test values hit one case each.
        const int g = value < 106 ? 0 : (value <= 160 ? 1 : 2);
        // A flat block stays flat under the low pass, so the result can be worked out by hand. For
        // 140 the curve gives 150, and (140 * 256 + 10 * 255 + 128) >> 8 = 150.
        const int want = (value * 256 + (g_pPouchCurve[g][value] - value) * 255 + 128) >> 8;
        // The weights are half the block's size, so pixel (5, 5) reads cell (2, 2), well away from
        // the zero weight in cell (0, 0).
        EXPECT_EQ(bytes[size_t(5 * 20 + 5)], want) << value;
        EXPECT_EQ(bytes[0], value);   // weight 0
        // Level 50 goes half way.
        std::fill(bytes.begin(), bytes.end(), uint8_t(value));
        ASSERT_EQ(_RegionFill_U8(nullptr, &block, 50, &weights.m, 1), 0);
        // The level blends the full result with the original: for 140 it is (128 * 150 + 140 * 128
        // + 128) >> 8 = 145. The block is filled in place, which is why the bytes are reset before
        // this second run.
        EXPECT_EQ(bytes[size_t(5 * 20 + 5)], (128 * want + value * 128 + 128) >> 8) << value;
    }
    // Luma already above its goal stays; chroma moves toward the box mean.
    std::vector<uint8_t> bytes(size_t(30 * 30), 100);
    for (int y = 0; y < 30; ++y)
        for (int x = 15; x < 30; ++x)
            bytes[size_t(y * 30 + x)] = 140;
    // Luma and chroma start from the same step between 100 and 140, so any difference comes from
    // the last argument: 1 only raises values, 0 moves them both ways.
    std::vector<uint8_t> chroma = bytes;
    FRBlock luma{bytes.data(), 0x10, 30, 30, 30, 0}, c{chroma.data(), 0x10, 30, 30, 30, 0};
    Mask weights(30, 30, 255);
    ASSERT_EQ(_RegionFill_U8(nullptr, &luma, 100, &weights.m, 1), 0);
    ASSERT_EQ(_RegionFill_U8(nullptr, &c, 100, &weights.m, 0), 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int before = (i % 30) >= 15 ? 140 : 100;
        ASSERT_GE(bytes[i], before) << i;
    }
    // The two samples lie on either side of the step at x = 15, so the bright side has to fall and
    // the dark side has to rise.
    EXPECT_LT(chroma[size_t(15 * 30 + 16)], 140);
    EXPECT_GT(chroma[size_t(15 * 30 + 13)], 100);
}

// Both pouches of a synthetic face: brightened, the two eyes alike (the
// second through the mirrored template), nothing outside the two boxes
// changed; level 0 changes nothing.
TEST(FRPouch, BothPouchesBrightenInsideTheirBoxesOnly)
{
    const int w = 480, h = 400;
    const PouchFace face(w, h);
    Image img(FR_FMT_YUYV, w, h);
    face.paint(&img.img, 1);
    const auto before = img.pixels();
    // Level 0 runs first on the same image. Since it must leave every pixel as it was, the level
    // 100 run below still starts from the painted face.
    ASSERT_EQ(FRPouchWiper(nullptr, &img.img, face.corners, 0, nullptr, nullptr), 0);
    EXPECT_EQ(img.pixels(), before);

    ASSERT_EQ(FRPouchWiper(nullptr, &img.img, face.corners, 100, nullptr, nullptr), 0);
    FRRect boxes[2];
    for (int eye = 0; eye < 2; ++eye) {
        __tag_point q[4];
        float d;
        FRPouchQuad(face.corners[2 * eye], face.corners[2 * eye + 1], q, &d);
        // The boxes are rebuilt with the same quad and margin the wiper is expected to use. An eye
        // about 81 pixels wide gives a margin of 81 / 16 = 5. If the wiper's margin grows, this
        // one must follow, or the check outside the boxes fails.
        boxes[eye] = FRPouchRect(q, w, h, int(d) / 16);
        EXPECT_EQ(boxes[eye].left % 16, 0);
        EXPECT_EQ(boxes[eye].top % 16, 0);
    }
    const auto after = img.pixels();
    double rise[2] = {0, 0};
    int n[2] = {0, 0}, lowered = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            bool inBox = false;
            for (const FRRect& b : boxes)
                inBox |= x >= b.left && x < b.right && y >= b.top && y < b.bottom;
            if (!inBox) {
                ASSERT_EQ(after[i], before[i]) << x << "," << y;
                continue;
            }
            for (int eye = 0; eye < 2; ++eye)
                if (face.pouch(x, y, eye)) {
                    // Shifting by 16 leaves the luma alone, and the casts to int keep a drop
                    // negative instead of wrapping around.
                    const int d = int(after[i] >> 16) - int(before[i] >> 16);
                    rise[eye] += d;
                    ++n[eye];
                    lowered += d < 0;
                }
        }
    ASSERT_GT(n[0], 100);
    EXPECT_GT(rise[0] / n[0], 8.0);
    EXPECT_GT(rise[1] / n[1], 8.0);
    // Only the second eye goes through the mirrored template, so a mirroring error would show up
    // as unequal rises.
    EXPECT_NEAR(rise[0] / n[0], rise[1] / n[1], 3.0);
    EXPECT_EQ(lowered, 0) << "a dark pouch only brightens";
}

TEST(FRPouch, EdgesDegenerateCornersAndRefusals)
{
    const int w = 160, h = 120;
    Image img(FR_FMT_YUYV, w, h);
    PouchFace(w, h).paint(&img.img, 2);
    // Eyes at the frame's corners.
    const __tag_point corners[4] = {{1, 2}, {30, 3}, {w - 31, h - 4}, {w - 1, h - 3}};
    EXPECT_EQ(FRPouchWiper(nullptr, &img.img, corners, 100, nullptr, nullptr), 0);
    // Coincident and collinear corners warp nothing and fail nothing.
    const __tag_point same[4] = {{60, 50}, {60, 50}, {90, 50}, {90, 50}};
    EXPECT_EQ(FRPouchWiper(nullptr, &img.img, same, 100, nullptr, nullptr), 0);
    EXPECT_EQ(FRPouchWiper(nullptr, &img.img, nullptr, 100, nullptr, nullptr), 0);
    // A box without width, and a grey image.
    __tag_point q[4];
    float d;
    FRPouchQuad({40, 40}, {70, 40}, q, &d);
    const FRRect empty{32, 32, 32, 64};
    // Left equals right here, so the box is refused with -2 although the image and the quad are
    // usable.
    EXPECT_EQ(FRPouchWipeOneEye(nullptr, &img.img, 100, &empty, q, 1), -2);
    Image grey(FR_FMT_Y, w, h);
    const FRRect box = FRPouchRect(q, w, h, 1);
    // This box is a proper one, so the refusal comes from the format: a luma-only image has no
    // chroma to fill.
    EXPECT_EQ(FRPouchWipeOneEye(nullptr, &grey.img, 100, &box, q, 1), -101);
    // Planar 4:2:0 runs too.
    Image i420(FR_FMT_YUV420Planar, w, h);
    PouchFace(w, h).paint(&i420.img, 3);
    EXPECT_EQ(FRPouchWiper(nullptr, &i420.img, PouchFace(w, h).corners, 100, nullptr, nullptr), 0);
}
