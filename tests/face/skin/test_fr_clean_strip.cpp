// Skin softening's region work without a context: one table of the
// parameter examples (levels 0 to 134, models 0, 1, 2, 3 and 0x103, depths
// 2, 3 and 6) against the rules written out again, the tone strengths, the
// pyramid depth, the strip memory estimate by hand, and the strips of
// regions: the Part's edge rules on small regions, greedy and within the
// budget on a tall one, a first row over the budget.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/skin/FRCleanStrip.h"

#include "fr_skin_test_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using skintest::Mask;

long collect(void* user, const FRRect* r)
{
    static_cast<std::vector<FRRect>*>(user)->push_back(*r);
    return 0;
}

std::vector<FRRect> stripsOf(const FRMask& m, int f, const FRCleanParam& p, int64_t pixels,
                             uint32_t format = FR_FMT_YUYV)
{
    std::vector<FRRect> out;
    EXPECT_EQ(FRCleanStrips(&m, f, &p, pixels, format, collect, &out), 0);
    return out;
}

bool operator==(const FRRect& a, const FRRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST(FRCleanParam, OneTableOfTheExamples)
{
    struct Flags
    {
        int model, depth;
        uint32_t luma, chroma;
    };
    const Flags flags[] = {
        {0, 2, 0x14141400, 0x14141414}, {0, 3, 0x14141900, 0x14141400}, {0, 6, 0x14141900, 0x14140000},
        {1, 2, 0x14141400, 0x14141414}, {1, 3, 0x14141400, 0x14141400}, {1, 6, 0x14141400, 0x14141400},
        {2, 2, 0x10101014, 0x10101010}, {2, 3, 0x10101414, 0x10101014}, {2, 6, 0x10101414, 0x10101414},
        {3, 2, 0x10101014, 0x10101010}, {3, 3, 0x10101014, 0x10101014}, {3, 6, 0x10101014, 0x10101014},
        {0x103, 2, 0x10101014, 0x10101010}, {0x103, 3, 0x10101014, 0x10101014}, {0x103, 6, 0x10101014, 0x10101014},
    };
    for (const Flags& fl : flags)
        for (int level = 0; level <= 134; ++level) {
            FRCleanParam p{};
            FRSetDefaultCleanParam(&p, fl.depth, level, fl.model);
            // The rules, with the level taken within 0 to 100.
            const int L = std::min(level, 100);
            const int d = L < 50 ? 256 : L * L * 256 / 2500;
            const int s = L > 50 ? 256 : L * 256 / 50;
            const int g = s * 70 / 100;
            const int h = (L / 2 * 256 + 25600) / 100;
            const int lumaStrength[6] = {s / 2, g, g, g, g, g};
            const int chromaStrength[6] = {g, s * 80 / 100, s, s, s, s};
            const std::string at = "model " + std::to_string(fl.model) + " depth " + std::to_string(fl.depth) +
                                   " level " + std::to_string(level);
            for (int i = 0; i < 6; ++i) {
                ASSERT_EQ(p.lumaMapGain[i], d) << at;
                ASSERT_EQ(p.chromaMapGain[i], d) << at;
                ASSERT_EQ(p.lumaStrength[i], lumaStrength[i]) << at;
                ASSERT_EQ(p.chromaStrength[i], chromaStrength[i]) << at;
            }
            for (int i = 0; i < 5; ++i) {
                ASSERT_EQ(p.lumaDetailGain[i], i == 0 ? 256 : h) << at;
                ASSERT_EQ(p.chromaDetailGain[i], 256) << at;
            }
            ASSERT_EQ(p.lumaFlags, fl.luma) << at;
            ASSERT_EQ(p.chromaFlags, fl.chroma) << at;
            ASSERT_EQ(p.levels, fl.depth) << at;
        }
    // The Part's figures.
    FRCleanParam p{};
    FRSetDefaultCleanParam(&p, 3, 50, 0x103);
    EXPECT_EQ(p.lumaStrength[0], 128);
    EXPECT_EQ(p.lumaStrength[1], 179);
    EXPECT_EQ(p.chromaStrength[1], 204);
    EXPECT_EQ(p.chromaStrength[2], 256);
    EXPECT_EQ(p.lumaMapGain[0], 256);
    EXPECT_EQ(p.lumaDetailGain[1], 320);
    FRSetDefaultCleanParam(&p, 3, 75, 0x103);
    EXPECT_EQ(p.lumaMapGain[0], 576);
    FRSetDefaultCleanParam(&p, 3, 100, 0x103);
    EXPECT_EQ(p.lumaMapGain[0], 1024);
    EXPECT_EQ(p.lumaDetailGain[1], 384);
    // A stored level of 1,000 stays at the level 100's values.
    FRSetDefaultCleanParam(&p, 3, 1000, 0x103);
    EXPECT_EQ(p.lumaMapGain[0], 1024);
    FRSetDefaultCleanParam(&p, 3, -5, 0x103);
    EXPECT_EQ(p.lumaStrength[1], 0);
    EXPECT_EQ(p.lumaDetailGain[1], 256);
}

TEST(FRCleanParam, ToneStrengthsDepthAndChroma)
{
    EXPECT_EQ(FRCleanWhiteStrength(0), 0);
    EXPECT_EQ(FRCleanWhiteStrength(50), 96);
    EXPECT_EQ(FRCleanWhiteStrength(100), 192);
    EXPECT_EQ(FRCleanWhiteStrength(133), 255);
    EXPECT_EQ(FRCleanWhiteStrength(134), 256);
    EXPECT_EQ(FRCleanBlackStrength(100), 128);
    EXPECT_EQ(FRCleanBlackStrength(200), 256);
    EXPECT_EQ(FRCleanBlackStrength(201), 256);
    EXPECT_EQ(FRCleanBlackStrength(-3), 0);

    EXPECT_EQ(FRCleanPyramidLevels(1000), 2);
    EXPECT_EQ(FRCleanPyramidLevels(131075), 2);
    EXPECT_EQ(FRCleanPyramidLevels(131076), 3);
    EXPECT_EQ(FRCleanPyramidLevels(int64_t(32768) * 16), 3);
    EXPECT_EQ(FRCleanPyramidLevels(int64_t(32768) * 16 + 16), 4);
    EXPECT_EQ(FRCleanPyramidLevels(int64_t(4000) * 3000), 6);
    EXPECT_EQ(FRCleanPyramidLevels(int64_t(1) << 40), 6);

    // The region's record: levels taken within 0 to 100, chroma by model
    // bits 8-11, one level fewer for horizontally halved chroma.
    FRCleanParam p{};
    FRCleanRegionParam(&p, 4, 100, 0x103, 1000, 1000, FR_FMT_YUYV);
    EXPECT_EQ(p.whiteStrength, 192);
    EXPECT_EQ(p.blackStrength, 128);
    EXPECT_EQ(p.chromaLevels, 3);
    FRCleanRegionParam(&p, 4, 100, 0x103, 0, 0, FR_FMT_YUV444Planar);
    EXPECT_EQ(p.chromaLevels, 4);
    FRCleanRegionParam(&p, 4, 100, 0x103, 0, 0, FR_FMT_YUV420VU);
    EXPECT_EQ(p.chromaLevels, 3);
    FRCleanRegionParam(&p, 4, 100, 0, 0, 0, FR_FMT_YUV444Planar);
    EXPECT_EQ(p.chromaLevels, 0);
    EXPECT_EQ(p.chromaFlags, 0u);
}

TEST(FRCleanStrip, BudgetsAndTheMemoryEstimateByHand)
{
    EXPECT_EQ(FRCleanStripBudget(2097152), 0x380000);
    EXPECT_EQ(FRCleanStripBudget(2097153), 0x400000);
    EXPECT_EQ(FRCleanStripBudget(5242880), 0x400000);
    EXPECT_EQ(FRCleanStripBudget(5242881), 0x800000);
    EXPECT_EQ(FRCleanStripBudget(16777216), 0x800000);
    EXPECT_EQ(FRCleanStripBudget(16777217), 0xA00000);
    // 100 x 60 pixels, 3 luma and 2 chroma levels, cells of 4, the default
    // flags of 3 levels. B = 64: levels 164 x 124, 82 x 62, 41 x 31; maps
    // R(25 + 8) x (15 + 8) = 36 x 23 for luma levels 1, 2 and chroma 1.
    const int32_t size[2] = {100, 60};
    const int luma = 164 * 124 + 82 * 62 + 41 * 31, chroma = 164 * 124 + 82 * 62, map = 36 * 23;
    EXPECT_EQ(FRCleanStripMemSize(size, 3, 2, 4, 4, 0x14141900, 0x14141400, FR_FMT_YUYV),
              luma + chroma + 2 * map + map + 16384);
    EXPECT_EQ(FRCleanStripMemSize(size, 3, 2, 4, 4, 0x14141900, 0x14141400, FR_FMT_YUV420Planar),
              luma + (164 * 124) / 2 + (82 * 62) / 2 + 2 * map + map / 2 + 16384);
    EXPECT_EQ(FRCleanStripMemSize(size, 3, 2, 4, 4, 0x14141900, 0x14141400, FR_FMT_YUV444Planar),
              luma + 2 * chroma + 2 * map + 2 * map + 16384);
    // Level 4 and deeper use byte 3 of the flags.
    EXPECT_EQ(FRCleanStripMemSize(size, 6, 0, 4, 4, 0x10000000, 0, FR_FMT_Y) -
                  FRCleanStripMemSize(size, 6, 0, 4, 4, 0, 0, FR_FMT_Y),
              3 * map);
    const int32_t huge[2] = {1 << 30, 1 << 30};
    EXPECT_EQ(FRCleanStripMemSize(huge, 6, 6, 1, 1, 0x14141414, 0x14141414, FR_FMT_YUV444Planar), INT32_MAX);
}

// Small regions, one strip each: where its right and bottom edges fall.
TEST(FRCleanStrip, TheEdgeRulesOfAStrip)
{
    FRCleanParam p{};
    FRCleanRegionParam(&p, 2, 100, 0x103, 0, 0, FR_FMT_YUYV);
    struct Case
    {
        FRRect skin;
        FRRect block;
    };
    const Case cases[] = {
        {{3, 2, 11, 6}, {3, 2, 11, 6}},    // ends well inside: one cell after the last skin cell
        {{3, 2, 19, 6}, {3, 2, 20, 6}},    // last skin column second to last: runs to the right edge
        {{3, 2, 18, 6}, {3, 2, 18, 6}},    // three columns before the edge: stays
        {{3, 2, 11, 9}, {3, 2, 11, 10}},   // last skin row second to last: runs to the bottom
        {{3, 4, 11, 5}, {3, 4, 11, 10}},   // one row: runs to the bottom
        {{6, 2, 7, 6}, {6, 2, 20, 6}},     // one column: runs to the right edge
    };
    for (const Case& c : cases) {
        Mask m(20, 10);
        m.fill(c.skin.left, c.skin.top, c.skin.right, c.skin.bottom);
        const auto s = stripsOf(m.m, 2, p, 640 * 480);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_TRUE(s[0] == c.block) << s[0].left << " " << s[0].top << " " << s[0].right << " " << s[0].bottom;
    }
    // Rows without skin inside a strip leave it open.
    Mask gap(20, 10);
    gap.fill(3, 1, 8, 3);
    gap.fill(5, 5, 10, 7);
    const auto s = stripsOf(gap.m, 2, p, 640 * 480);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0] == (FRRect{3, 1, 10, 7}));
}

// A tall region under a small budget: the strips follow each other, each
// holds as many rows as fit and one more would not, and together they
// cover every skin row.
TEST(FRCleanStrip, TallRegionsAreCutGreedilyWithinTheBudget)
{
    const int f = 16, W = 120, H = 200;
    FRCleanParam p{};
    FRCleanRegionParam(&p, 4, 100, 0x103, 0, 0, FR_FMT_YUYV);
    Mask m(W, H);
    for (int y = 5; y < 190; ++y) {
        const int half = 20 + (y % 37);
        m.fill(60 - half, y, 60 + half, y + 1);
    }
    m.m.valid = {1, 4, 119, 191};
    const int64_t pixels = 1920 * 1080;
    const int64_t budget = FRCleanStripBudget(pixels);
    const auto strips = stripsOf(m.m, f, p, pixels);
    ASSERT_GT(strips.size(), 3u);
    auto span = [&](int y0, int y1, int* lo, int* hi) {
        *lo = W;
        *hi = -1;
        for (int y = y0; y <= y1; ++y)
            for (int x = m.m.valid.left; x < m.m.valid.right; ++x)
                if (m.m.data[y * m.m.pitch + x]) {
                    *lo = std::min(*lo, x);
                    *hi = std::max(*hi, x);
                }
    };
    auto cost = [&](int lo, int hi, int rows) {
        const int32_t size[2] = {(hi - lo + 1) * f, rows * f};
        return int64_t(FRCleanStripMemSize(size, p.levels, p.chromaLevels, f, f, p.lumaFlags, p.chromaFlags,
                                           FR_FMT_YUYV)) + 32768;
    };
    int expectTop = 5;
    for (size_t i = 0; i < strips.size(); ++i) {
        const FRRect& r = strips[i];
        EXPECT_EQ(r.top, expectTop) << i;
        const bool last = i + 1 == strips.size();
        const int lastRow = last ? 189 : r.bottom - 1;
        int lo, hi;
        span(r.top, lastRow, &lo, &hi);
        EXPECT_EQ(r.left, lo) << i;
        EXPECT_LE(cost(lo, hi, lastRow - r.top + 1), budget) << i;
        if (!last) {
            int lo2, hi2;
            span(r.top, r.bottom, &lo2, &hi2);
            EXPECT_GT(cost(lo2, hi2, r.bottom - r.top + 1), budget) << i;
        } else {
            EXPECT_EQ(r.bottom, 191);
        }
        expectTop = r.bottom;
    }
}

TEST(FRCleanStrip, AFirstRowOverTheBudgetRunsToTheRegionsBottom)
{
    FRCleanParam p{};
    FRCleanRegionParam(&p, 6, 100, 0x103, 0, 0, FR_FMT_YUYV);
    Mask m(600, 40);
    m.fill(10, 3, 590, 30);
    const auto s = stripsOf(m.m, 64, p, 640 * 480);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0] == (FRRect{10, 3, 590, 40}));
    // No skin at all: no strip.
    Mask none(20, 10);
    EXPECT_TRUE(stripsOf(none.m, 2, p, 640 * 480).empty());
}

namespace {

struct Frame
{
    FRImg img{};
    Frame(uint32_t f, int w, int h, uint32_t seed)
    {
        EXPECT_EQ(FRImgCreate(nullptr, &img, f, w, h), 0);
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                FRImgSetPixel(&img, x, y, uint32_t(140 + rng() % 24) << 16 | 112u << 8 | 150u);
    }
    ~Frame() { FRImgRelease(nullptr, &img); }
    std::vector<uint32_t> pixels() const
    {
        std::vector<uint32_t> v;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                v.push_back(FRImgGetPixel(&img, x, y));
        return v;
    }
};

} // namespace

// Two regions of a skin mask, one of them at the mask's right and bottom
// edge: each is softened inside its grown rectangle only, the marks are
// cleared after, and levels of 0 do nothing.
TEST(FRCleanRegions, EveryRegionWithinItsRectangle)
{
    const int f = 4, W = 64, H = 48;
    for (const int whole : {0, 1}) {
        Frame frame(FR_FMT_YUYV, W * f, H * f, 7);
        const auto before = frame.pixels();
        Mask skin(W, H);
        skin.fill(4, 5, 20, 22, 254);
        skin.fill(40, 30, 64, 48, 250);
        FRMaskRange(&skin.m);
        skin.m.valid.right = W;   // the box reaches the edge
        skin.m.valid.bottom = H;
        EXPECT_EQ(FRCleanRegions(nullptr, &frame.img, &frame.img, &skin.m, f, whole, 0, 0x103, 0, 0), 0);
        EXPECT_EQ(frame.pixels(), before);
        ASSERT_EQ(FRCleanRegions(nullptr, &frame.img, &frame.img, &skin.m, f, whole, 100, 0x103, 0, 0), 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(skin.m.data[y * skin.m.pitch + x] & 1, 0);
        const auto after = frame.pixels();
        int changedFirst = 0, changedSecond = 0;
        for (int y = 0; y < H * f; ++y)
            for (int x = 0; x < W * f; ++x) {
                const size_t i = size_t(y * W * f + x);
                // The grown rectangles, in pixels (whole mask: everything).
                const bool first = x >= 3 * f && x < 21 * f && y >= 4 * f && y < 23 * f;
                const bool second = x >= 39 * f && y >= 29 * f;
                if (!whole && !first && !second) {
                    ASSERT_EQ(after[i], before[i]) << x << "," << y;
                    continue;
                }
                changedFirst += first && after[i] != before[i];
                changedSecond += second && after[i] != before[i];
            }
        EXPECT_GT(changedFirst, 1000) << whole;
        EXPECT_GT(changedSecond, 1000) << whole;
    }
}

TEST(FRCleanRegions, Refusals)
{
    Frame a(FR_FMT_YUYV, 64, 64, 1), b(FR_FMT_YUV420Planar, 64, 64, 1), c(FR_FMT_YUYV, 32, 64, 1);
    Mask skin(16, 16);
    skin.fill(2, 2, 10, 10, 254);
    EXPECT_EQ(FRCleanRegions(nullptr, &a.img, &b.img, &skin.m, 4, 0, 100, 0x103, 0, 0), -101);
    EXPECT_EQ(FRCleanRegions(nullptr, &a.img, &c.img, &skin.m, 4, 0, 100, 0x103, 0, 0), -102);
    EXPECT_EQ(FRCleanRegions(nullptr, &a.img, &a.img, nullptr, 4, 0, 100, 0x103, 0, 0), -2);
    // An empty mask: nothing to do.
    Mask none(16, 16);
    const auto before = a.pixels();
    EXPECT_EQ(FRCleanRegions(nullptr, &a.img, &a.img, &none.m, 4, 0, 100, 0x103, 0, 0), 0);
    EXPECT_EQ(a.pixels(), before);
}
