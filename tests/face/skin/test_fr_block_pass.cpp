// The block pass of skin softening: the tone steps against the mask's
// bilinear interpolation written out in double precision, the darkening
// curve against its generated table, the weight map's examples and
// margins, and whole blocks of synthetic faces: noise cut on the skin with
// the eye edges kept, nothing outside the block's pixels touched (YUYV,
// I420, NV21, grey), an exact rebuild when nothing is asked, whitening that
// lowers nothing, darkening that raises nothing, edge blocks, refusals.
#include "face/image/FRBlock.h"
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/skin/FRBlockPass.h"
#include "face/skin/FRCleanStrip.h"
#include "face/skin/FRFltTables.h"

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

struct Level
{
    FRBorderBlock b{};
    Level(int w, int h, int border)
    {
        const FRRect e = FRSetRectExt(border);
        const int32_t inner[2] = {w, h};
        EXPECT_EQ(FRCB_Init_Ex(nullptr, &b, FR_SAMPLE_U8, &e, inner, 4096, 4096), 0);
    }
    ~Level() { FRCB_Release(nullptr, &b); }
    uint8_t& at(int bx, int by) { return b.data[by * b.pitch + bx]; }
};

// A synthetic face: skin of luma 150 with Gaussian noise, two dark eyes
// and a dark mouth, chroma of skin; the mask covers the face ellipse
// without the eyes and the mouth. Cell f pixels a side.
struct Face
{
    int w, h, f;
    std::vector<int> lumaPlane;
    Face(int w_, int h_, int f_, double sigma, uint32_t seed) : w(w_), h(h_), f(f_), lumaPlane(size_t(w_ * h_))
    {
        std::mt19937 rng(seed);
        std::normal_distribution<double> n(0, sigma);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double v = 150 + n(rng);
                if (feature(x, y))
                    v = 40 + n(rng) * 0.3;
                lumaPlane[size_t(y * w + x)] = std::clamp(int(std::lround(v)), 0, 255);
            }
    }
    bool inEllipse(double x, double y, double cx, double cy, double rx, double ry) const
    {
        return skintest::inEllipse(x, y, cx, cy, rx, ry);
    }
    bool feature(double x, double y) const
    {
        return inEllipse(x, y, w * 0.35, h * 0.4, w * 0.07, h * 0.035) ||
               inEllipse(x, y, w * 0.65, h * 0.4, w * 0.07, h * 0.035) ||
               inEllipse(x, y, w * 0.5, h * 0.72, w * 0.12, h * 0.035);
    }
    bool face(double x, double y) const { return inEllipse(x, y, w * 0.5, h * 0.52, w * 0.4, h * 0.46); }
    void paint(FRImg* img) const
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                FRImgSetPixel(img, x, y, uint32_t(lumaPlane[size_t(y * w + x)]) << 16 | 120u << 8 | 150u);
    }
    void paintMask(Mask* m) const
    {
        for (int y = 0; y < m->m.height; ++y)
            for (int x = 0; x < m->m.width; ++x) {
                const double px = (x + 0.5) * f, py = (y + 0.5) * f;
                bool near = false;
                for (int dy = -f; dy <= f && !near; dy += f)
                    for (int dx = -f; dx <= f && !near; dx += f)
                        near = feature(px + dx, py + dy);
                m->at(x, y) = face(px, py) && !near ? 254 : 0;
            }
        m->m.valid = {0, 0, m->m.width, m->m.height};
    }
};

double bilinear(int m, int mR, int mD, int mRD, double fx, double fy)
{
    return (1 - fx) * (1 - fy) * m + fx * (1 - fy) * mR + (1 - fx) * fy * mD + fx * fy * mRD;
}

FRCleanParam regionParam(int cellsW, int cellsH, int f, int soften, int model, int white, uint32_t format)
{
    FRCleanParam p{};
    FRCleanRegionParam(&p, FRCleanPyramidLevels(int64_t(f) * f * cellsW * cellsH), soften, model, white, 0, format);
    return p;
}

} // namespace

TEST(FRBlockPassTone, TheDarkeningCurveIsItsTable)
{
    uint8_t lut[256], marks[256];
    int32_t steps[256];
    FRBuildBlackToneLut(lut, marks, steps);
    EXPECT_EQ(std::memcmp(lut, FRBlackToneLut, 256), 0);
    for (int i = 0; i <= 96; ++i)
        EXPECT_EQ(lut[i], 0) << i;
    EXPECT_EQ(lut[97], 1);
    EXPECT_EQ(lut[128], 29);
    EXPECT_EQ(lut[160], 67);
    EXPECT_EQ(lut[192], 118);
    EXPECT_EQ(lut[224], 191);
    for (int i = 244; i < 256; ++i)
        EXPECT_EQ(lut[i], 255) << i;
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(lut[i], lut[i - 1]) << i;
}

TEST(FRBlockPassTone, TheLumaFactorRuns)
{
    EXPECT_EQ(FRSoftenLumaFactor[0], 1);
    EXPECT_EQ(FRSoftenLumaFactor[63], 4);
    EXPECT_EQ(FRSoftenLumaFactor[64], 5);
    EXPECT_EQ(FRSoftenLumaFactor[80], 9);
    EXPECT_EQ(FRSoftenLumaFactor[96], 17);
    EXPECT_EQ(FRSoftenLumaFactor[143], 64);
    EXPECT_EQ(FRSoftenLumaFactor[255], 64);
}

// Every pixel of the work rectangle against the bilinear mask in double
// precision (exact for power-of-two cells): X = floor(mask x strength /
// 256); pixels of value 0 and everything beyond the work rectangle stay.
TEST(FRBlockPassTone, WhiteAndBlackFollowTheInterpolatedMask)
{
    for (const int c : {1, 2, 4}) {
        for (const bool white : {true, false}) {
            const int cellsW = 9, cellsH = 7, border = 10;
            Mask mask(cellsW + 3, cellsH + 2);
            std::mt19937 rng(c * 7 + white);
            for (int y = 0; y < mask.m.height; ++y)
                for (int x = 0; x < mask.m.width; ++x)
                    mask.at(x, y) = uint8_t(rng() % 3 ? (rng() % 128) * 2 : 0);
            mask.m.valid = {2, 1, 2 + cellsW - 2, 1 + cellsH - 1};
            Level level(cellsW * c, cellsH * c, border), original(cellsW * c, cellsH * c, border);
            for (int i = 0; i < level.b.pitch * level.b.height; ++i)
                level.b.data[i] = original.b.data[i] = uint8_t(i % 7 == 0 ? 0 : rng());
            const int strength = white ? 256 : 200;
            const long rc = white ? FRFlt_Block_White(nullptr, &level.b, &mask.m, c, strength, &level.b)
                                  : FRFlt_Block_Black(nullptr, &level.b, &mask.m, c, strength, nullptr);
            ASSERT_EQ(rc, 0);
            const FRRect& v = mask.m.valid;
            const int L = std::max(v.left - border / c, 0), T = std::max(v.top - border / c, 0);
            const int R = std::min(v.right + border / c, mask.m.width), B = std::min(v.bottom + border / c, mask.m.height);
            for (int by = 0; by < level.b.height; ++by)
                for (int bx = 0; bx < level.b.width; ++bx) {
                    const int vv = original.at(bx, by);
                    int want = vv;
                    // The cell of the pixel, floor division.
                    const int ox = bx - border, oy = by - border;
                    const int x = v.left + int(std::floor(double(ox) / c)), y = v.top + int(std::floor(double(oy) / c));
                    if (x >= L && x < R && y >= T && y < B && vv != 0) {
                        const int j = ox - (x - v.left) * c, i = oy - (y - v.top) * c;
                        const int W = mask.m.width, H = mask.m.height;
                        const int m = mask.at(x, y);
                        const int mR = x + 1 < W ? mask.at(x + 1, y) : m, mD = y + 1 < H ? mask.at(x, y + 1) : m;
                        const int mRD = x + 1 < W && y + 1 < H ? mask.at(x + 1, y + 1) : m;
                        // Without a right (lower) neighbour the mask is
                        // interpolated along the other direction only.
                        const double bl = bilinear(m, mR, mD, mRD, x + 1 < W ? double(j) / c : 0,
                                                   y + 1 < H ? double(i) / c : 0);
                        const int X = int(std::floor(bl * strength / 256.0));
                        if (X > 0) {
                            if (white) {
                                const int k = (X * vv) >> 8;
                                want = (256 * k + (256 - k) * vv) >> 8;
                            } else {
                                want = (FRBlackToneLut[vv] * X + vv * (256 - X)) >> 8;
                            }
                        }
                    }
                    ASSERT_EQ(level.at(bx, by), want) << "c " << c << " white " << white << " at " << bx << "," << by;
                }
        }
    }
}

TEST(FRBlockPassTone, ThePartsExamples)
{
    Mask mask(4, 4, 254);
    mask.m.valid = {1, 1, 3, 3};
    Level level(4, 4, 10);
    std::memset(level.b.data, 100, size_t(level.b.pitch * level.b.height));
    ASSERT_EQ(FRFlt_Block_White(nullptr, &level.b, &mask.m, 2, 256, nullptr), 0);
    EXPECT_EQ(level.at(10, 10), 160);
    std::memset(level.b.data, 128, size_t(level.b.pitch * level.b.height));
    level.at(11, 11) = 0;
    ASSERT_EQ(FRFlt_Block_Black(nullptr, &level.b, &mask.m, 2, 256, nullptr), 0);
    EXPECT_EQ(level.at(10, 10), (29 * 254 + 128 * 2) >> 8);
    EXPECT_EQ(level.at(11, 11), 0);
    // Strength 0: nothing.
    std::memset(level.b.data, 90, size_t(level.b.pitch * level.b.height));
    ASSERT_EQ(FRFlt_Block_White(nullptr, &level.b, &mask.m, 2, 0, nullptr), 0);
    EXPECT_EQ(level.at(10, 10), 90);
}

TEST(FRBlockPassMap, ExamplesAndMargins)
{
    // A block at the mask's left and top edge: no margin there; 4 cells on
    // the right and below where the mask and the level's border reach.
    Mask mask(20, 12, 254);
    mask.m.valid = {0, 0, 10, 6};
    const int c0 = 2;
    Level coarse(20, 12, 10);
    std::memset(coarse.b.data, 200, size_t(coarse.b.pitch * coarse.b.height));
    std::vector<uint8_t> bytes(size_t(20 * 16), 0);
    FRWeightMap map{bytes.data(), 18, 14, 20, FRSetRectExt(4), 2, 2};
    FRFltFillWeightMap(&map, &coarse.b, &mask.m, c0, 256);
    for (int my = 0; my < 14; ++my)
        for (int mx = 0; mx < 18; ++mx) {
            const bool covered = mx >= 4 && my >= 4 && mx < 4 + 10 + std::min(4, 10 / c0) && my < 4 + 6 + std::min(4, 10 / c0);
            EXPECT_EQ(bytes[size_t(my * 20 + mx)], covered ? 63 : 0) << mx << "," << my;
        }
    FRFltFillWeightMap(&map, &coarse.b, &mask.m, c0, 1024);
    EXPECT_EQ(bytes[size_t(5 * 20 + 5)], 254);
    // Dark skin is smoothed less: Y 40 has the factor 3.
    std::memset(coarse.b.data, 40, size_t(coarse.b.pitch * coarse.b.height));
    FRFltFillWeightMap(&map, &coarse.b, &mask.m, c0, 1024);
    EXPECT_EQ(bytes[size_t(5 * 20 + 5)], (254 * 1024 * 3) >> 16);
}

// Blocks whose pixel rectangle is empty after the column alignment.
TEST(FRBlockPass, EmptyPixelRectanglesAreSkipped)
{
    Image img(FR_FMT_YUYV, 64, 32);
    Face(64, 32, 2, 10, 1).paint(&img.img);
    const auto before = img.pixels();
    Mask mask(32, 16, 254);
    FRCleanParam p = regionParam(32, 16, 2, 100, 0, 100, FR_FMT_YUYV);   // luma only: 4-alignment
    mask.m.valid = {3, 2, 4, 10};   // columns 6..8 -> 8..8
    EXPECT_EQ(FRFlt_OneBlock(nullptr, &img.img, &img.img, &mask.m, 2, 0, &p), 0);
    Mask mask4(16, 8, 254);
    FRCleanParam p4 = regionParam(16, 8, 4, 100, 0x103, 100, FR_FMT_YUYV);   // chroma too: 8-alignment
    mask4.m.valid = {1, 1, 2, 6};   // columns 4..8 -> 8..8
    EXPECT_EQ(FRFlt_OneBlock(nullptr, &img.img, &img.img, &mask4.m, 4, 0, &p4), 0);
    EXPECT_EQ(img.pixels(), before);
}

// Soften 0 and no tone: every block is rebuilt exactly. Soften 100 only
// changes the block's pixel rectangle. On the layouts the application
// passes and two planar ones.
TEST(FRBlockPass, NothingOutsideTheBlockAndAnExactRebuildAtZero)
{
    for (const uint32_t format : {FR_FMT_YUYV, FR_FMT_YUV420Planar, FR_FMT_YUV420VU, FR_FMT_Y}) {
        const int w = 96, h = 80, f = 4;
        Image img(format, w, h);
        const Face face(w, h, f, 8, 2);
        face.paint(&img.img);
        const auto before = img.pixels();
        Mask mask(w / f, h / f);
        face.paintMask(&mask);
        mask.m.valid = {3, 2, 19, 17};
        FRCleanParam zero = regionParam(16, 15, f, 0, 0x103, 0, format);
        ASSERT_EQ(FRFlt_OneBlock(nullptr, &img.img, &img.img, &mask.m, f, 0, &zero), 0);
        EXPECT_EQ(img.pixels(), before) << std::hex << format;

        FRCleanParam full = regionParam(16, 15, f, 100, 0x103, 100, format);
        ASSERT_EQ(FRFlt_OneBlock(nullptr, &img.img, &img.img, &mask.m, f, 0, &full), 0);
        const int align = full.chromaLevels > 0 && FRFmtCount(format) > 1 ? 8 : 4;
        const int x0 = (3 * f + align - 1) / align * align, x1 = 19 * f / align * align, y0 = 2 * f, y1 = 17 * f;
        const auto after = img.pixels();
        int changed = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y * w + x);
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                if (inside) {
                    changed += after[i] != before[i];
                    continue;
                }
                ASSERT_EQ(after[i], before[i]) << std::hex << format << std::dec << " at " << x << "," << y;
            }
        EXPECT_GT(changed, 500) << std::hex << format;
    }
}

double stddev(const std::vector<int>& v)
{
    double m = 0, q = 0;
    for (int x : v)
        m += x;
    m /= double(v.size());
    for (int x : v)
        q += (x - m) * (x - m);
    return std::sqrt(q / double(v.size()));
}

// Soften 100 on a noisy face, all of it as one region through the strip
// loop: the skin's noise falls by at least 40 %, the eyes and the mouth
// keep at least 90 % of their contrast against the skin around them.
TEST(FRBlockPass, SoftenCutsSkinNoiseAndKeepsFeatureEdges)
{
    const int w = 320, h = 320, f = 4;
    Image img(FR_FMT_YUYV, w, h);
    const Face face(w, h, f, 8, 3);
    face.paint(&img.img);
    Mask mask(w / f, h / f);
    face.paintMask(&mask);
    FRCleanParam p = regionParam(w / f, h / f, f, 100, 0x103, 0, FR_FMT_YUYV);
    ASSERT_EQ(FRSkinClean_LineByLine(nullptr, &img.img, &mask.m, f, &p, &img.img), 0);

    std::vector<int> skinBefore, skinAfter;
    double featureBefore = 0, featureAfter = 0, ringBefore = 0, ringAfter = 0;
    int featureCount = 0, ringCount = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int before = face.lumaPlane[size_t(y * w + x)], after = img.luma(x, y);
            bool nearFeature = false, ring = false;
            for (int d = -12; d <= 12 && !nearFeature; d += 4)
                for (int e = -12; e <= 12 && !nearFeature; e += 4)
                    nearFeature = face.feature(x + d, y + e);
            if (face.feature(x, y)) {
                // The core of a feature: all its neighbours 3 px away too.
                if (face.feature(x - 3, y) && face.feature(x + 3, y) && face.feature(x, y - 3) && face.feature(x, y + 3)) {
                    featureBefore += before;
                    featureAfter += after;
                    ++featureCount;
                }
                continue;
            }
            for (int d = -6; d <= 6 && !ring; d += 3)
                for (int e = -6; e <= 6 && !ring; e += 3)
                    ring = face.feature(x + d, y + e);
            if (ring) {
                ringBefore += before;
                ringAfter += after;
                ++ringCount;
            }
            if (!nearFeature && face.inEllipse(x, y, w * 0.5, h * 0.52, w * 0.3, h * 0.36)) {
                skinBefore.push_back(before);
                skinAfter.push_back(after);
            }
        }
    ASSERT_GT(featureCount, 100);
    ASSERT_GT(ringCount, 100);
    const double sb = stddev(skinBefore), sa = stddev(skinAfter);
    EXPECT_LE(sa, 0.6 * sb) << "noise " << sb << " -> " << sa;
    const double cb = ringBefore / ringCount - featureBefore / featureCount;
    const double ca = ringAfter / ringCount - featureAfter / featureCount;
    EXPECT_GE(ca, 0.9 * cb) << "contrast " << cb << " -> " << ca;
}

// Whitening alone raises luma or keeps it, never lowers it, and leaves the
// chroma as it was; darkening alone never raises it. Also on skin with a
// dark patch holding a white pixel: it stands more than 127 levels
// above what the coarser level predicts for it, more than a detail sample
// holds, and must come back from the rebuild all the same.
TEST(FRBlockPass, WhiteningLowersNothingAndDarkeningRaisesNothing)
{
    const int w = 160, h = 128, f = 4;
    for (const bool spot : {false, true})
    for (const bool white : {true, false}) {
        SCOPED_TRACE(spot ? "white pixel on a dark patch" : "noisy skin");
        Image img(FR_FMT_YUYV, w, h);
        Face face(w, h, f, 12, 4);
        if (spot)
            for (int y = h * 6 / 10 - 6; y < h * 6 / 10 + 6; ++y)
                for (int x = w / 2 - 10; x < w / 2 + 10; ++x) {
                    const bool centre = x == w / 2 + 1 && y == h * 6 / 10 + 1;
                    face.lumaPlane[size_t(y * w + x)] = centre ? 255 : 25;
                }
        face.paint(&img.img);
        const auto before = img.pixels();
        Mask mask(w / f, h / f);
        face.paintMask(&mask);
        FRCleanParam p = regionParam(w / f, h / f, f, 0, 0x103, white ? 100 : 0, FR_FMT_YUYV);
        if (!white)
            p.blackStrength = FRCleanBlackStrength(100);
        ASSERT_EQ(FRSkinClean_LineByLine(nullptr, &img.img, &mask.m, f, &p, &img.img), 0);
        const auto after = img.pixels();
        int moved = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            const int yb = int(before[i] >> 16), ya = int(after[i] >> 16);
            if (white)
                ASSERT_GE(ya, yb) << i;
            else
                ASSERT_LE(ya, yb) << i;
            ASSERT_EQ(after[i] & 0xFFFF, before[i] & 0xFFFF) << i;
            moved += ya != yb;
        }
        EXPECT_GT(moved, w * h / 4);
    }
}

// A block reaching the image's right and bottom edge writes inside the
// image only: the image is a view into a larger buffer whose other bytes
// must stay.
TEST(FRBlockPass, EdgeBlocksStayInsideTheImage)
{
    const int W = 100, H = 72, f = 4;
    Image big(FR_FMT_YUYV, W + 28, H + 20);
    for (int y = 0; y < big.img.height; ++y)
        for (int x = 0; x < big.img.width; ++x)
            FRImgSetPixel(&big.img, x, y, 0x7F7F7Fu);
    FRImg view = big.img;
    view.width = W;
    view.height = H;
    const Face face(W, H, f, 10, 5);
    face.paint(&view);
    Mask mask(W / f + 1, H / f + 1, 254);
    mask.m.valid = {10, 8, W / f + 1, H / f + 1};
    FRCleanParam p = regionParam(16, 11, f, 100, 0x103, 100, FR_FMT_YUYV);
    ASSERT_EQ(FRFlt_OneBlock(nullptr, &view, &view, &mask.m, f, 0, &p), 0);
    for (int y = 0; y < big.img.height; ++y)
        for (int x = 0; x < big.img.width; ++x) {
            if (x >= W || y >= H) {
                ASSERT_EQ(FRImgGetPixel(&big.img, x, y), 0x7F7F7Fu) << x << "," << y;
            }
        }
}

TEST(FRBlockPass, RefusalsWriteNothing)
{
    Image img(FR_FMT_YUYV, 64, 64), other(FR_FMT_YUV420Planar, 64, 64), small(FR_FMT_YUYV, 32, 64);
    Face(64, 64, 4, 10, 6).paint(&img.img);
    const auto before = img.pixels();
    Mask mask(16, 16, 254);
    FRCleanParam p = regionParam(16, 16, 4, 100, 0x103, 0, FR_FMT_YUYV);
    FRCleanParam bad = p;
    bad.lumaFlags = 0x14141404;   // level 0 without its enable bit
    EXPECT_EQ(FRFlt_OneBlock(nullptr, &img.img, &img.img, &mask.m, 4, 0, &bad), -800);
    EXPECT_EQ(FRFlt_OneBlock(nullptr, &img.img, &other.img, &mask.m, 4, 0, &p), -101);
    EXPECT_EQ(FRFlt_OneBlock(nullptr, &img.img, &small.img, &mask.m, 4, 0, &p), -102);
    EXPECT_EQ(FRFlt_OneBlock(nullptr, &img.img, &img.img, nullptr, 4, 0, &p), -2);
    EXPECT_EQ(FRFlt_OneBlock(nullptr, &img.img, &img.img, &mask.m, 4, 0, nullptr), -2);
    EXPECT_EQ(img.pixels(), before);
}
