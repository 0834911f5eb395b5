#include "engines/denoise/SLDPydFilter.h"
#include "testsupport/denoise_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace denoise_test;

TEST(NLTable, WeightAnchors)
{
    EXPECT_EQ(g_DN_NLTable[0], 16);
    EXPECT_EQ(g_DN_NLTable[1], 15);
    EXPECT_EQ(g_DN_NLTable[11], 8);
    EXPECT_EQ(g_DN_NLTable[30], 2);
    for (int i = 38; i <= 55; ++i)
        EXPECT_EQ(g_DN_NLTable[i], 1) << i;
    for (int i = 56; i < 64; ++i)
        EXPECT_EQ(g_DN_NLTable[i], 0) << i;
    for (int i = 1; i < 64; ++i)
        EXPECT_LE(g_DN_NLTable[i], g_DN_NLTable[i - 1]);
    SLDNLTable t{};
    SLDCreateNLTable(&t);
    EXPECT_EQ(t.length, 64);
    EXPECT_EQ(t.table, g_DN_NLTable);
    SLDReleaseNLTable(&t);
    EXPECT_EQ(t.table, nullptr);
}

// A 40 x 40 area of random samples around a tile at (16, 16).
struct TileArea
{
    static constexpr int32_t kPitch = 40;
    std::vector<uint8_t> src, dst;
    std::vector<uint8_t> work;

    explicit TileArea(uint32_t seed, int lo = 0, int hi = 255) : src(kPitch * kPitch), work(4096)
    {
        std::mt19937 rng(seed);
        for (auto& v : src)
            v = static_cast<uint8_t>(lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)));
        dst = src;
    }
    const uint8_t* s(int x = 16, int y = 16) const { return &src[static_cast<size_t>(y) * kPitch + x]; }
    uint8_t* d(int x = 16, int y = 16) { return &dst[static_cast<size_t>(y) * kPitch + x]; }

    int32_t run(int32_t tile, int32_t steps, int32_t radius, int32_t keep, int32_t noise, int32_t h = 4,
                uint32_t format = SLD_SAMPLE_U8)
    {
        return SLDNL_OneBlock(s(), kPitch, d(), kPitch, format, tile, steps, radius, keep, noise, h, g_DN_NLTable,
                              work.data(), 4096);
    }
};

TEST(NLFilter, CandidateCounts)
{
    struct Case
    {
        int32_t e, d, count;
    };
    for (const Case c : {Case{1, 2, 15}, Case{3, 0, 49}, Case{1, 0, 9}, Case{1, 3, 18}}) {
        TileArea a(3);
        EXPECT_EQ(a.run(8, c.d, c.e, 128, 10), c.count) << c.e << " " << c.d;
        TileArea b(3);
        EXPECT_EQ(b.run(4, c.d, c.e, 128, 10), c.count) << c.e << " " << c.d;
    }
}

// The weighted mean of a tile sample, sum / W, rounds half up: (sum + W/2)
// divided by W. The 8 x 8 and 4 x 4 kernels divide by a reciprocal, which
// may give one less where the exact quotient lies less than `slack` above an
// integer, never more. For nine candidates of weight 16 (W = 144) the
// reciprocal floor(65,535 / 144) = 455 falls short of 65,536 / 144 by
// 1.695e-6 per unit of sum; the sums reach 9 x 16 x 255 + 72 = 36,792, so
// the quotient loses less than 0.0624.
void expectRoundedMean(int32_t out, double mean, double slack, const char* what, int32_t x, int32_t y)
{
    const double q = mean + 0.5;
    const auto exact = static_cast<int32_t>(std::floor(q));
    if (q - exact >= slack)
        EXPECT_EQ(out, exact) << what << " at " << x << "," << y << " mean " << mean;
    else
        EXPECT_TRUE(out == exact || out == exact - 1) << what << " at " << x << "," << y << " mean " << mean;
}

// The plain mean of the (2e + 1)^2 samples around (16 + x, 16 + y).
double plainMean(const TileArea& a, int32_t e, int32_t x, int32_t y)
{
    double sum = 0;
    for (int32_t dy = -e; dy <= e; ++dy)
        for (int32_t dx = -e; dx <= e; ++dx)
            sum += *a.s(16 + x + dx, 16 + y + dy);
    return sum / ((2 * e + 1) * (2 * e + 1));
}

TEST(NLFilter, KeepZeroGivesTheWeightedMean)
{
    // A huge noise level makes every distance scale to weight 16. Nine
    // candidates take the 16-bit path with its reciprocal; 49 the 32-bit
    // one, whose reciprocal floor((2^32 - 1) / 784) falls short by less
    // than 3e-5 on these sums, while their quotients (2 sum + 49) / 98 lie
    // at least 1/98 from an integer: there the result is exact.
    for (int32_t e : {1, 3}) {
        TileArea a(11, 100, 140);
        ASSERT_EQ(a.run(8, 0, e, 0, 100000, 1), (2 * e + 1) * (2 * e + 1));
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                expectRoundedMean(*a.d(16 + x, 16 + y), plainMean(a, e, x, y), e == 1 ? 0.0625 : 0.0,
                                  e == 1 ? "radius 1" : "radius 3", x, y);
    }
}

TEST(NLFilter, SixteenBitReciprocalRoundsDownNearAnInteger)
{
    // Flat 250 with one 246 at tile position (1, 1). Its nine-sample
    // neighbourhoods sum to 2,246, mean 249.56: (16 x 2,246 + 72) = 36,008,
    // x 455 >> 16 = 249 (the exact quotient is 250.06). Away from it the
    // sum is 16 x 2,250 + 72 = 36,072, x 455 >> 16 = 250.
    TileArea a(1, 250, 250);
    a.src[static_cast<size_t>(17) * TileArea::kPitch + 17] = 246;
    a.dst = a.src;
    ASSERT_EQ(a.run(8, 0, 1, 0, 100000, 1), 9);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(*a.d(16 + x, 16 + y), x <= 2 && y <= 2 ? 249 : 250) << x << "," << y;
}

TEST(NLFilter, KeepFullAndLoneTileLeaveTheInput)
{
    TileArea a(5);
    a.run(8, 0, 3, 256, 10);
    EXPECT_EQ(a.dst, a.src);  // keep 256: own samples only

    // A bright tile on a dark ground has no similar neighbour: only its own
    // weight counts, and the output equals the input up to the reciprocal.
    TileArea b(6, 0, 10);
    for (int32_t y = 16; y < 24; ++y)
        for (int32_t x = 16; x < 24; ++x)
            b.src[static_cast<size_t>(y) * TileArea::kPitch + x] = static_cast<uint8_t>(200 + (x + y) % 7);
    b.dst = b.src;
    b.run(8, 2, 1, 0, 4);
    for (int32_t y = 16; y < 24; ++y)
        for (int32_t x = 16; x < 24; ++x)
            EXPECT_NEAR(*b.d(x, y), *b.s(x, y), 1) << x << "," << y;
}

TEST(NLFilter, SignedTiles)
{
    TileArea a(8, 100, 156);
    for (auto& v : a.src)
        v = static_cast<uint8_t>(static_cast<int8_t>(v - 128));
    a.dst = a.src;
    ASSERT_EQ(a.run(4, 0, 1, 0, 100000, 1, SLD_SAMPLE_I8), 9);
    // The mean of nine signed samples, rounded as the unsigned ones after
    // the offset of 128 (so half rounds up here too).
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            double sum = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    sum += static_cast<int8_t>(*a.s(16 + x + dx, 16 + y + dy));
            expectRoundedMean(static_cast<int8_t>(*a.d(16 + x, 16 + y)), sum / 9, 0.0625, "signed", x, y);
        }
    // Hand-worked: nine samples of -3 sum with the offset to
    // 16 x 9 x 125 + 72 = 18,072, x 455 >> 16 = 125, back to -3; eight
    // of -3 and one 5: 16 x 1,133 + 72 = 18,200, x 455 >> 16 = 126, -2
    // (the mean -2.11 rounds to -2).
    TileArea flat(1, 0, 0);
    for (auto& v : flat.src)
        v = static_cast<uint8_t>(static_cast<int8_t>(-3));
    flat.src[static_cast<size_t>(16) * TileArea::kPitch + 16] = 5;
    flat.dst = flat.src;
    ASSERT_EQ(flat.run(4, 0, 1, 0, 100000, 1, SLD_SAMPLE_I8), 9);
    EXPECT_EQ(static_cast<int8_t>(*flat.d(16, 16)), -2);
    EXPECT_EQ(static_cast<int8_t>(*flat.d(17, 17)), -2);
    EXPECT_EQ(static_cast<int8_t>(*flat.d(18, 18)), -3);
    // Other sample formats are left alone.
    TileArea b(9);
    EXPECT_EQ(b.run(8, 0, 1, 0, 10, 4, 0x20), 0);
    EXPECT_EQ(b.dst, b.src);
}

// A level image with margins of 8 around a valid area, with its noise map.
struct LevelFixture
{
    SLDCBlock level{};
    SLDLevelRec noise{};
    std::vector<uint8_t> original;

    LevelFixture(int32_t w, int32_t h, uint8_t noiseValue, uint32_t seed)
    {
        const SLDRect m = SetRectExt(8);
        EXPECT_EQ(CB_Init_Ex(nullptr, &level, SLD_SAMPLE_U8, &m, w, h, 1 << 20, 1 << 20), SLD_OK);
        level.x = level.y = 64;
        std::mt19937 rng(seed);
        for (int32_t i = 0; i < level.pitch * level.height; ++i)
            level.data[i] = static_cast<uint8_t>(120 + rng() % 16);
        original.assign(level.data, level.data + level.pitch * level.height);
        const SLDRect nm = SetRectExt(4);
        EXPECT_EQ(BE_Init_Ex(nullptr, &noise, 0, &nm, w, h), SLD_OK);
        std::memset(noise.data, noiseValue, static_cast<size_t>(noise.pitch) * noise.height);
        noise.format = 0;
    }
    ~LevelFixture()
    {
        CB_Release(nullptr, &level);
        B_Release(nullptr, &noise);
    }
    uint8_t at(int32_t x, int32_t y) const { return level.data[(level.top + y) * level.pitch + level.left + x]; }
    uint8_t orig(int32_t x, int32_t y) const
    {
        return original[static_cast<size_t>((level.top + y) * level.pitch + level.left + x)];
    }
};

SLDNLParam nlParam(int32_t tile, int32_t e, int32_t d, int32_t keep, int32_t pre = 0)
{
    SLDNLParam p{};
    p.keep = keep;
    p.h = 4;
    p.tile = tile;
    p.preFilter = pre;
    p.radius = e;
    p.steps = d;
    return p;
}

TEST(LevelFilter, ZeroNoiseLeavesTheLevel)
{
    LevelFixture f(24, 16, 0, 1);
    const SLDNLParam p = nlParam(8, 1, 2, 0);
    ASSERT_EQ(SLDFLT_NL(nullptr, &f.level, &f.noise, &p, &f.level), SLD_OK);
    EXPECT_EQ(std::memcmp(f.level.data, f.original.data(), f.original.size()), 0);
}

TEST(LevelFilter, TilesStartLeftOfTheValidArea)
{
    // Valid width 16, 8 x 8 tiles: tiles at -4, 4 and 12; column -5 and
    // column 20 are not touched.
    LevelFixture f(16, 16, 30, 2);
    const SLDNLParam p = nlParam(8, 1, 0, 0);
    ASSERT_EQ(SLDFLT_NL(nullptr, &f.level, &f.noise, &p, &f.level), SLD_OK);
    for (int32_t y = -4; y < 20; ++y) {
        EXPECT_EQ(f.at(-5, y), f.orig(-5, y)) << y;
        EXPECT_EQ(f.at(20, y), f.orig(20, y)) << y;
    }
    int changed = 0;
    for (int32_t y = -4; y < 20; ++y)
        changed += f.at(-4, y) != f.orig(-4, y);
    EXPECT_GT(changed, 0);
}

TEST(LevelFilter, EdgeOfFullStrengthSkipsOnlyThePreFilter)
{
    SLDBlockExt edge{};
    const SLDRect m = SetRectExt(4);
    ASSERT_EQ(BE_Init_Ex(nullptr, &edge, SLD_SAMPLE_U8, &m, 16, 16), SLD_OK);
    auto runWith = [&](uint8_t edgeValue, int32_t pre) {
        LevelFixture f(16, 16, 8, 3);
        std::memset(edge.data, edgeValue, static_cast<size_t>(edge.pitch) * edge.height);
        SLDNLParam p = nlParam(8, 1, 0, 0, pre);
        p.edge = &edge;
        EXPECT_EQ(SLDFLT_NL(nullptr, &f.level, &f.noise, &p, &f.level), SLD_OK);
        return std::vector<uint8_t>(f.level.data, f.level.data + f.level.pitch * f.level.height);
    };
    const std::vector<uint8_t> original = [] {
        LevelFixture f(16, 16, 8, 3);
        return f.original;
    }();
    // Edge 255: the pre-filter is off, the non-local filter still runs.
    EXPECT_EQ(runWith(255, 8), runWith(255, 0));
    EXPECT_NE(runWith(255, 8), original);
    // Edge 0 on a flat level: the pre-filter takes the tiles.
    EXPECT_NE(runWith(0, 8), runWith(0, 0));
    B_Release(nullptr, &edge);
}

TEST(LevelFilter, PreFilterFlatTileToItsMean)
{
    std::vector<uint8_t> src(16 * 16, 0);
    for (int i = 0; i < 256; ++i)
        src[static_cast<size_t>(i)] = static_cast<uint8_t>(100 + (i % 3));
    std::vector<uint8_t> dst = src;
    // 4 x 4 tile at (4, 4); statistics over the 8 x 8 window from (2, 2).
    ASSERT_EQ(SLDPreFilter(&dst[4 * 16 + 4], 16, &src[4 * 16 + 4], 16, 4, nullptr, 0, 0, SLD_SAMPLE_U8, 100), 1);
    int32_t sum = 0;
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 10; ++x)
            sum += src[static_cast<size_t>(y * 16 + x)];
    const int32_t m = (sum + 32) >> 6;
    EXPECT_EQ(dst[4 * 16 + 4], m);
    EXPECT_EQ(dst[7 * 16 + 7], m);
    EXPECT_EQ(dst[3 * 16 + 3], src[3 * 16 + 3]);
    // Above the threshold: not handled.
    std::vector<uint8_t> busy(256);
    for (int i = 0; i < 256; ++i)
        busy[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 37) & 255);
    EXPECT_EQ(SLDPreFilter(&busy[4 * 16 + 4], 16, &busy[4 * 16 + 4], 16, 4, nullptr, 0, 0, SLD_SAMPLE_U8, 1), 0);
}

TEST(LevelDispatch, CodesToParameters)
{
    struct Case
    {
        int32_t code, channel, level;
        int32_t tile, e, d, h, pre;
    };
    const Case cases[] = {
        {0x20, 1, 0, 4, 1, 2, 4, 12}, {0x21, 1, 1, 4, 1, 0, 6, 8},  {0x22, 0, 2, 8, 1, 2, 16, 0},
        {0x26, 1, 3, 8, 0, 0, 32, 1}, {0x10, 0, 0, 4, 3, 0, 2, 0},  {0x11, 0, 0, 4, 3, 0, 2, 8},
        {0x15, 1, 1, 4, 1, 3, 8, 6},  {0x13, 0, 1, 8, 3, 0, 8, 4},
    };
    for (const auto& c : cases) {
        SLDFltParam fp{};
        fp.code = c.code;
        fp.channel = c.channel;
        fp.level = c.level;
        fp.keep = 100;
        SLDNLParam p{};
        ASSERT_TRUE(SLDNLParamFromCode(&fp, c.level, &p)) << std::hex << c.code;
        EXPECT_EQ(p.tile, c.tile) << std::hex << c.code;
        EXPECT_EQ(p.radius, c.e) << std::hex << c.code;
        EXPECT_EQ(p.steps, c.d) << std::hex << c.code;
        EXPECT_EQ(p.h, c.h) << std::hex << c.code;
        EXPECT_EQ(p.preFilter, c.pre) << std::hex << c.code;
        EXPECT_EQ(p.keep, 100);
    }
    SLDFltParam fp{};
    fp.code = 0x30;
    SLDNLParam p{};
    EXPECT_FALSE(SLDNLParamFromCode(&fp, 0, &p));
}

TEST(LevelDispatch, FamilyZeroKeepFullAndRefusedCodes)
{
    LevelFixture f(16, 16, 30, 4);
    LevelFixture g(16, 16, 30, 5);
    SLDFltParam fp{};
    fp.keep = 100;
    fp.code = 0x00;
    EXPECT_EQ(SLDFlt_Block(nullptr, &f.level, &f.noise, &fp, &f.level), SLD_OK);
    EXPECT_EQ(std::memcmp(f.level.data, f.original.data(), f.original.size()), 0);
    fp.code = 0x30;
    EXPECT_EQ(SLDFlt_Block(nullptr, &f.level, &f.noise, &fp, &f.level), SLD_ERR_LEVEL_CODE);
    fp.code = 0x45;
    EXPECT_EQ(SLDFlt_Block(nullptr, &f.level, &f.noise, &fp, &f.level), SLD_ERR_LEVEL_CODE);
    // Keep 256 copies the level unchanged.
    fp.keep = 256;
    fp.code = 0x22;
    EXPECT_EQ(SLDFlt_Block(nullptr, &f.level, &f.noise, &fp, &g.level), SLD_OK);
    EXPECT_EQ(std::memcmp(g.level.data, f.original.data(), f.original.size()), 0);
}

TEST(BlockStep, SizesByThreadsAndMemory)
{
    int32_t w = 0, h = 0;
    SLDGetBlockStep(64, 64, 4, 2, 0, 0, 0, SLD_IFMT_GRAY, &w, &h);
    EXPECT_EQ(w, 64);  // too small to split
    EXPECT_EQ(h, 64);
    SLDGetBlockStep(640, 480, 4, 4, 3, 0x20202222, 0x20202222, SLD_IFMT_YUYV, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    SLDGetBlockStep(3201, 16, 4, 2, 0, 0, 0, SLD_IFMT_GRAY, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 16);
    // A large photo is cut by the memory budget.
    SLDGetBlockStep(4000, 3000, 4, 4, 3, 0x20202222, 0x20202222, SLD_IFMT_YUYV, &w, &h);
    EXPECT_EQ(w % 16, 0);
    EXPECT_EQ(h % 16, 0);
    EXPECT_LE(SLDTotalMemBytes(w, h, 4, 3, 0x20202222, 0x20202222, 64, SLD_IFMT_YUYV), 3661824);
    EXPECT_LT(static_cast<int64_t>(w) * h, 2000 * 1500);
}

TEST(BlockStep, LevelCountsBySizeAndCodeFolding)
{
    struct Case
    {
        int32_t w, h;
        uint32_t format;
        int32_t L, C;
    };
    const Case cases[] = {
        {320, 240, SLD_IFMT_YUYV, 2, 1}, {640, 480, SLD_IFMT_YUYV, 4, 3}, {639, 480, SLD_IFMT_YUV, 3, 3},
        {640, 481, SLD_IFMT_YUYV, 4, 3}, {641, 479, SLD_IFMT_I420, 3, 2}, {641, 479, SLD_IFMT_UYVY, 3, 2}, {641, 480, SLD_IFMT_UYVY, 4, 3},
    };
    for (const auto& c : cases) {
        int32_t L = 0, C = 0, w = 0, h = 0;
        SLDLevelCountsForImage(c.w, c.h, c.format, &L, &C, &w, &h);
        EXPECT_EQ(L, c.L) << c.w << "x" << c.h;
        EXPECT_EQ(C, c.C) << c.w << "x" << c.h;
    }
    int32_t w = 0, h = 0;
    SLDLevelCountsForImage(641, 479, SLD_IFMT_YUYV, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 478);
    SLDLevelCountsForImage(641, 479, SLD_IFMT_UYVY, nullptr, nullptr, &w, &h);
    EXPECT_EQ(h, 479);

    EXPECT_EQ(SLDFoldLevelCodes(0x21222226, 4), 0x21222226u);
    EXPECT_EQ(SLDFoldLevelCodes(0x21222226, 3), 0x21212226u);
    EXPECT_EQ(SLDFoldLevelCodes(0x21222226, 2), 0x21212126u);
    EXPECT_EQ(SLDFoldLevelCodes(0x21222226, 1), 0x21212121u);
}

TEST(BlockStep, LoopNext)
{
    const SLDRect r{0, 0, 10, 6};
    int32_t x = 0, y = 0, n = 1;
    while (SLDLoopNext(&x, &y, 4, 3, &r))
        ++n;
    EXPECT_EQ(n, 3 * 2);
}

TEST(WorkingData, NoiseMapBuffersAndShifts)
{
    YuyvImage img(640, 480);
    SLDTmpImgData tmp{};
    ASSERT_EQ(SLDCreateTmpImgData(nullptr, &tmp, img.sld(), 4, 3, 0x20202222, 0x00202200), SLD_OK);
    ASSERT_EQ(tmp.threadCount, 4);
    // Blocks of 320 x 240: coarsest level 40 x 30.
    EXPECT_EQ(tmp.edges[0].width, 56);
    EXPECT_EQ(tmp.edges[0].height, 46);
    const SLDLevelRec* recs = tmp.levels[1];
    EXPECT_NE(recs[0].data, nullptr);
    EXPECT_EQ(recs[0].width, 48);
    EXPECT_EQ(recs[0].xShift, 3);
    EXPECT_EQ(recs[3].xShift, 0);
    // Chroma of plane 1: level 0 has code 0 and no buffer; level 1 is halved.
    EXPECT_EQ(recs[4].data, nullptr);
    EXPECT_NE(recs[5].data, nullptr);
    EXPECT_EQ(recs[5].xShift, 1);
    EXPECT_EQ(recs[5].yShift, 1);
    EXPECT_EQ(tmp.cfg.channelCount, 3u);
    SLDReleaseTmpImgData(nullptr, &tmp, 4, 3, 3);
    EXPECT_EQ(tmp.levels, nullptr);

    // A one-plane source released with the three planes the handle assumes.
    std::vector<uint8_t> plane(64 * 64);
    SLDImg gray{};
    gray.width = gray.height = 64;
    gray.format = SLD_IFMT_GRAY;
    gray.p.pitch[0] = 64;
    gray.p.plane[0] = plane.data();
    ASSERT_EQ(SLDCreateTmpImgData(nullptr, &tmp, &gray, 2, 2, 0x2222, 0x2222), SLD_OK);
    EXPECT_EQ(tmp.recordCount, 2);
    SLDReleaseTmpImgData(nullptr, &tmp, 2, 2, 3);
}

// ---------------------------------------------------------------- driver

class DriverTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(SLDThread_Init(nullptr, &pool), SLD_OK); }
    void TearDown() override { SLDThread_UnInit(pool); }
    SLDThreadPool* pool = nullptr;
};

struct Progress
{
    std::vector<uint64_t> seen;
    int64_t stopAfterFirst = 0;
};

int64_t recordProgress(uint64_t percent, uint64_t, uint64_t user)
{
    auto* p = reinterpret_cast<Progress*>(user);
    p->seen.push_back(percent);
    return p->seen.size() == 1 ? p->stopAfterFirst : 0;
}

// Three-plane 4:4:4 image whose filter leaves the samples as they are (no
// filter codes, no sharpening), so that every stored block shows.
struct PassThrough
{
    int32_t W, H;
    std::vector<uint8_t> src, dst;
    SLDImg s{}, d{};

    PassThrough(int32_t w, int32_t h) : W(w), H(h), src(static_cast<size_t>(w) * h * 3), dst(src.size(), 0)
    {
        std::mt19937 rng(1);
        for (auto& v : src)
            v = static_cast<uint8_t>(rng() % 128);
        setup(&s, src.data());
        setup(&d, dst.data());
    }
    void setup(SLDImg* img, uint8_t* base)
    {
        img->width = W;
        img->height = H;
        img->format = SLD_IFMT_YUV444P;
        for (int i = 0; i < 3; ++i) {
            img->p.pitch[i] = W;
            img->p.plane[i] = base + static_cast<size_t>(i) * W * H;
        }
    }
    int32_t run(SLDThreadPool* pool, int32_t L, Progress* progress, uint32_t lumaCodes = 0)
    {
        SLDPydFltParam param{};
        for (int k = 0; k < 4; ++k) {
            param.lumaSharp[k] = param.chromaSharp[k] = 256;
            param.lumaDenoise[k] = param.chromaDenoise[k] = 100;
        }
        param.lumaLevels = param.chromaLevels = L;
        param.lumaCodes = lumaCodes;
        SLDTmpImgData tmp{};
        EXPECT_EQ(SLDCreateTmpImgData(nullptr, &tmp, &s, L, L, lumaCodes, 0), SLD_OK);
        SLDInitImgNoiseConfig(&tmp.cfg, 3, static_cast<uint32_t>(L), 8, static_cast<uint32_t>(L), 8);
        for (uint32_t c = 0; c < 3; ++c)
            for (int32_t l = 0; l < L; ++l)
                std::memset(tmp.cfg.channels[c].levels[l].table, 20, 256);
        param.tmp = &tmp;
        param.pool = pool;
        const int32_t rc = SLDPyramid_Filter(nullptr, &s, &d, &tmp.cfg, &param,
                                             progress ? recordProgress : nullptr, reinterpret_cast<uint64_t>(progress));
        SLDReleaseTmpImgData(nullptr, &tmp, L, L, 3);
        return rc;
    }
    int32_t blocks(int32_t L) const
    {
        int32_t w = 0, h = 0;
        SLDGetBlockStep(W, H, 4, L, L, 0, 0, SLD_IFMT_YUV444P, &w, &h);
        return ((W + w - 1) / w) * ((H + h - 1) / h);
    }
};

TEST_F(DriverTest, ProgressSequences)
{
    struct Case
    {
        int32_t w, h, L, blocks;
        std::vector<uint64_t> progress;
    };
    const Case cases[] = {
        {64, 64, 2, 1, {100}},
        {3201, 16, 2, 5, {80, 100}},
        {2680, 1016, 4, 8, {50, 100, 100}},
    };
    for (const auto& c : cases) {
        PassThrough pt(c.w, c.h);
        ASSERT_EQ(pt.blocks(c.L), c.blocks) << c.w << "x" << c.h;
        Progress p;
        EXPECT_EQ(pt.run(pool, c.L, &p), SLD_OK);
        EXPECT_EQ(p.seen, c.progress) << c.w << "x" << c.h;
        EXPECT_TRUE(pt.dst == pt.src) << c.w << "x" << c.h;
    }
}

TEST_F(DriverTest, CallbackStopsAfterItsWave)
{
    PassThrough pt(2680, 1016);
    Progress p;
    p.stopAfterFirst = 5;
    EXPECT_EQ(pt.run(pool, 4, &p), 5);
    EXPECT_EQ(p.seen, (std::vector<uint64_t>{50, 100}));
    // The first wave (the first four blocks in raster order) was stored,
    // nothing of the others: every sample of every plane shows which.
    int32_t w = 0, h = 0;
    SLDGetBlockStep(pt.W, pt.H, 4, 4, 4, 0, 0, SLD_IFMT_YUV444P, &w, &h);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    const int32_t cols = (pt.W + w - 1) / w;
    size_t stored = 0, untouched = 0;
    for (int32_t plane = 0; plane < 3; ++plane)
        for (int32_t y = 0; y < pt.H; ++y)
            for (int32_t x = 0; x < pt.W; ++x) {
                const size_t i = (static_cast<size_t>(plane) * pt.H + y) * pt.W + x;
                const bool firstWave = (y / h) * cols + x / w < 4;
                if (firstWave) {
                    ASSERT_EQ(pt.dst[i], pt.src[i]) << "plane " << plane << " at " << x << "," << y;
                    ++stored;
                } else {
                    ASSERT_EQ(pt.dst[i], 0) << "plane " << plane << " at " << x << "," << y;
                    ++untouched;
                }
            }
    // Eight blocks: both kinds occur.
    EXPECT_GT(stored, 0u);
    EXPECT_GT(untouched, 0u);
}

TEST_F(DriverTest, RefusedCodesAndMismatches)
{
    PassThrough pt(64, 64);
    Progress p;
    EXPECT_EQ(pt.run(pool, 2, &p, 0x30), SLD_ERR_LEVEL_CODE);
    EXPECT_EQ(p.seen, (std::vector<uint64_t>{100}));
    EXPECT_EQ(pt.dst, std::vector<uint8_t>(pt.dst.size(), 0));  // nothing stored

    SLDImg other = pt.d;
    other.width = 32;
    SLDPydFltParam param{};
    SLDTmpImgData tmp{};
    param.pool = pool;
    param.tmp = &tmp;
    EXPECT_EQ(SLDPyramid_Filter(nullptr, &pt.s, &other, nullptr, &param, nullptr, 0), SLD_ERR_SIZE);
    param.pool = nullptr;
    EXPECT_EQ(SLDPyramid_Filter(nullptr, &pt.s, &pt.d, nullptr, &param, nullptr, 0), SLD_ERR_ARG);

    // The three-plane 4:2:2 layout is refused by the loader.
    SLDImg bad = pt.s;
    bad.format = SLD_IFMT_YUV422P;
    SLDPydFltParam lp{};
    lp.lumaLevels = lp.chromaLevels = 2;
    SLDTmpImgData t2{};
    t2.threadCount = 4;
    lp.tmp = &t2;
    SLDBlockJob* job = nullptr;
    const SLDRect r{0, 0, 64, 64};
    EXPECT_EQ(SLDLoadBlockFromImg(&job, nullptr, &bad, &r, 0, nullptr, &lp), SLD_ERR_FORMAT);
    SLDReleaseBlockJob(job);
}

TEST_F(DriverTest, DenoisesSyntheticNoiseAndRepeatsExactly)
{
    YuyvImage clean(320, 240);
    clean.gradient();
    YuyvImage noisy = clean;
    noisy.addNoise(8.0, 7);
    YuyvImage out1(320, 240), out2(320, 240);
    const FilterSetup setup;
    ASSERT_EQ(denoiseImage(noisy.sld(), out1.sld(), setup), SLD_OK);
    ASSERT_EQ(denoiseImage(noisy.sld(), out2.sld(), setup), SLD_OK);
    EXPECT_EQ(out1.data, out2.data);
    // Luma and chroma both get closer to the clean image.
    EXPECT_GT(psnr(out1.data, clean.data, 2, 0), psnr(noisy.data, clean.data, 2, 0) + 2.0);
    EXPECT_GT(psnr(out1.data, clean.data, 2, 1), psnr(noisy.data, clean.data, 2, 1) + 2.0);

    // Colour level 0: chroma passes unchanged.
    FilterSetup noColour;
    noColour.colorLevel = 0;
    YuyvImage out3(320, 240);
    ASSERT_EQ(denoiseImage(noisy.sld(), out3.sld(), noColour), SLD_OK);
    for (size_t i = 1; i < out3.data.size(); i += 2)
        ASSERT_EQ(out3.data[i], noisy.data[i]) << i;
}

TEST_F(DriverTest, StrongerSlidersSmoothMore)
{
    // A faint luma checkerboard and a strong chroma wave, with noise: each
    // step up the luminance slider leaves a smoother luma (the first half by
    // the filter's strength, the second by the noise estimate it scales up);
    // likewise the colour slider for the chroma (U bytes).
    YuyvImage noisy(320, 240);
    for (int32_t r = 0; r < noisy.height; ++r)
        for (int32_t x = 0; x < noisy.width; ++x) {
            noisy.y(x, r) = static_cast<uint8_t>(124 + ((x / 16 + r / 16) % 2) * 8);
            noisy.u(x, r) = static_cast<uint8_t>(128 + 60 * std::sin(x / 5.0) * std::cos(r / 7.0));
            noisy.v(x, r) = 150;
        }
    noisy.addNoise(4.0, 17);
    auto variance = [](const YuyvImage& img, size_t step, size_t offset) {
        double sum = 0, sq = 0;
        size_t n = 0;
        for (size_t i = offset; i < img.data.size(); i += step) {
            sum += img.data[i];
            sq += static_cast<double>(img.data[i]) * img.data[i];
            ++n;
        }
        const double mean = sum / static_cast<double>(n);
        return sq / static_cast<double>(n) - mean * mean;
    };
    struct Channel
    {
        const char* what;
        size_t step, offset;
        bool luma;
    };
    for (const Channel& c : {Channel{"luminance", 2, 0, true}, Channel{"colour", 4, 1, false}}) {
        double previous = variance(noisy, c.step, c.offset);
        for (int level : {10, 30, 50, 75, 100}) {
            YuyvImage out(320, 240);
            const FilterSetup setup{c.luma ? level : 0, c.luma ? 0 : level};
            ASSERT_EQ(denoiseImage(noisy.sld(), out.sld(), setup), SLD_OK);
            const double v = variance(out, c.step, c.offset);
            EXPECT_LT(v, previous) << c.what << " " << level;
            previous = v;
        }
    }
}

TEST_F(DriverTest, EveryAcceptedLayout)
{
    // The layouts the public interface maps its image codes to.
    const uint32_t formats[] = {SLD_IFMT_YUV, SLD_IFMT_YUYV, SLD_IFMT_UYVY, SLD_IFMT_I420, SLD_IFMT_NV12,
                                SLD_IFMT_NV21};
    const int32_t W = 200, H = 120;
    for (uint32_t f : formats) {
        SLDImg clean, noisy, out;
        ASSERT_EQ(SLDImgCreate(nullptr, &clean, f, W, H), SLD_OK);
        ASSERT_EQ(SLDImgCreate(nullptr, &noisy, f, W, H), SLD_OK);
        ASSERT_EQ(SLDImgCreate(nullptr, &out, f, W, H), SLD_OK);
        for (SLDImg* i : {&clean, &noisy, &out})
            ASSERT_EQ(SLDImgChunky2Plannar(i), SLD_OK);
        Gauss g(11);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const uint32_t Y = static_cast<uint32_t>(30 + 190 * x / W);
                const uint32_t U = static_cast<uint32_t>(100 + 40 * y / H), V = 150;
                // Chroma of subsampled layouts is shared: set it from the
                // pixel that owns it.
                SLDImgSetPixel(&clean, x, y, Y << 16 | U << 8 | V);
            }
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const uint32_t c = SLDImgGetPixel(&clean, x, y);
                const uint32_t Y = clamp8(static_cast<double>(c >> 16) + 7.0 * g.next());
                SLDImgSetPixel(&noisy, x, y, (Y << 16) | (c & 0xFFFF));
            }
        ASSERT_EQ(denoiseImage(&noisy, &out, FilterSetup{}), SLD_OK) << std::hex << f;
        double before = 0, after = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const double c = SLDImgGetPixel(&clean, x, y) >> 16;
                const double n = SLDImgGetPixel(&noisy, x, y) >> 16;
                const double o = SLDImgGetPixel(&out, x, y) >> 16;
                before += (n - c) * (n - c);
                after += (o - c) * (o - c);
            }
        EXPECT_LT(after, before * 0.6) << std::hex << f;
        for (SLDImg* i : {&clean, &noisy, &out})
            SLDImgRelease(nullptr, i);
    }
}

TEST_F(DriverTest, TinyAndOddSizedImages)
{
    // Images smaller than the margins and the coarsest level must filter
    // without reading or writing outside their buffers.
    const int32_t sizes[][2] = {{2, 2}, {4, 3}, {6, 10}, {34, 6}, {130, 18}, {18, 130}};
    for (const auto& sz : sizes) {
        YuyvImage noisy(sz[0], sz[1]);
        noisy.gradient();
        noisy.addNoise(6.0, 3);
        YuyvImage out(sz[0], sz[1]);
        Progress p;
        EXPECT_EQ(denoiseImage(noisy.sld(), out.sld(), FilterSetup{}, recordProgress,
                               reinterpret_cast<uint64_t>(&p)), SLD_OK)
            << sz[0] << "x" << sz[1];
        ASSERT_FALSE(p.seen.empty());
        EXPECT_EQ(p.seen.back(), 100u);
    }
    // One row of YUYV has no chroma row pair: the size rounded down to even
    // leaves nothing to filter, and nothing is read or written.
    YuyvImage row(2, 1), out(2, 1);
    row.fill(90, 100, 110);
    out.fill(7, 7, 7);
    EXPECT_EQ(denoiseImage(row.sld(), out.sld(), FilterSetup{}), SLD_OK);
    EXPECT_EQ(out.data, std::vector<uint8_t>(4, 7));
}

} // namespace
