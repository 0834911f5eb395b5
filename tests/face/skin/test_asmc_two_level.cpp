// The two-level solve: the choice of factors and budgets, the coarse and
// cell geometry, the sampling and the interpolation by their formulas, and
// the whole solve against the double-precision reference.

#include "face/skin/ASMCClone.h"
#include "face/skin/ASMCCloneTwoLevel.h"

#include "face/skin/asmc_test_util.h"
#include "testsupport/asmc_poisson_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

int countCells(const FRMask& c, int* rows)
{
    int perRow = 0;
    *rows = 0;
    for (int y = 0; y < c.height; ++y) {
        int n = 0;
        for (int x = 0; x < c.width; ++x)
            n += c.data[y * c.pitch + x] == 128;
        if (y == 0)
            perRow = n;
        *rows += n > 0;
    }
    return perRow;
}

TEST(ASMCTwoLevel, FactorsBudgetsAndCells)
{
    struct Row
    {
        int mode, w, h, fx, fy, budget, cw, ch, cellsPerRow, cellRows, band;
    };
    const Row rows[] = {
        {1, 120, 30, 3, 1, 35, 40, 30, 39, 29, 4},
        {1, 100, 100, 2, 2, 50, 50, 50, 49, 49, 4},
        {1, 51, 20, 2, 1, 22, 25, 20, 25, 19, 3},
        {1, 200, 60, 4, 2, 40, 50, 30, 49, 29, 6},
        {1, 20, 75, 1, 2, 28, 20, 37, 19, 37, 3},
        {1, 50, 50, 1, 1, 50, 50, 50, 0, 0, 0},
        {1, 40, 30, 1, 1, 35, 40, 30, 0, 0, 0},
        {0, 40, 30, 1, 1, 70, 40, 30, 0, 0, 0},
        {0, 120, 30, 1, 1, 150, 120, 30, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " " << r.w << " x " << r.h);
        const FRSCLevels l = FRSCChooseLevels(r.mode, r.w, r.h);
        EXPECT_EQ(l.fx, r.fx);
        EXPECT_EQ(l.fy, r.fy);
        EXPECT_EQ(l.budget, r.budget);
        AsmcProblem p(r.w, r.h);
        p.maskWhere([](int, int) { return true; });
        const FRMask m = p.maskRecord();
        FRSampleCloneMsk rec{};
        ASSERT_EQ(FRCreateSampleCloneMsk(nullptr, &rec, &m, l.fx, l.fy), 0);
        EXPECT_EQ(rec.coarseMask.width, r.cw);
        EXPECT_EQ(rec.coarseMask.height, r.ch);
        if (FRSampleDownSampling(&rec)) {
            int cellRows = 0;
            EXPECT_EQ(countCells(rec.cellMask, &cellRows), r.cellsPerRow);
            EXPECT_EQ(cellRows, r.cellRows);
            EXPECT_EQ(rec.fx + rec.fy, r.band);
        } else {
            EXPECT_EQ(rec.coarseMask.data, m.data);   // shares the component's pixels
        }
        FRReleaseSampleCloneMsk(nullptr, &rec);
    }
    EXPECT_EQ(FRSCChooseLevels(2, 10, 10).budget, -1);
}

TEST(ASMCTwoLevel, ThinStrokesLeaveTheCoarseMaskEmpty)
{
    // An L along column 1 and row 61, 61 pixels each way: factors 2 and 2
    // sample only even rows and columns.
    AsmcProblem p(63, 63);
    p.maskWhere([](int x, int y) { return (x == 1 && y >= 1 && y <= 61) || (y == 61 && x >= 1 && x <= 61); });
    const FRMask m = p.maskRecord();
    FRSampleCloneMsk rec{};
    EXPECT_EQ(FRCreateSampleCloneMsk(nullptr, &rec, &m, 2, 2), FRSC_ERR_NO_INSIDE);
    FRReleaseSampleCloneMsk(nullptr, &rec);
    ASSERT_EQ(FRCreateSampleCloneMsk(nullptr, &rec, &m, 1, 1), 0);
    FRReleaseSampleCloneMsk(nullptr, &rec);
}

TEST(ASMCTwoLevel, FilledRectangleBandIsTheUncoveredEdge)
{
    AsmcProblem p(9, 7);
    p.maskWhere([](int, int) { return true; });
    const FRMask m = p.maskRecord();
    FRSampleCloneMsk rec{};
    ASSERT_EQ(FRCreateSampleCloneMsk(nullptr, &rec, &m, 2, 2), 0);
    // Coarse 4 x 3: cells of 2 x 2 at columns 0-7 and rows 0-5.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(rec.bandMask.data[y * rec.bandMask.pitch + x] != 0, x == 8 || y == 6) << x << "," << y;
    FRReleaseSampleCloneMsk(nullptr, &rec);
}

TEST(ASMCTwoLevel, SamplingTakesTheSamePoints)
{
    AsmcProblem p(12, 9);
    p.maskWhere([](int x, int y) { return (x * 7 + y * 3) % 5 != 0; });
    p.fill([](int x, int y) { return x * 17 + y * 5; });
    FRMask m = p.maskRecord();
    FRMask c{};
    ASSERT_EQ(FRMaskCreate(nullptr, &c, 4, 3), 0);
    FRMskDownSample(&m, &c);
    FRBlock fine = p.blockRecord(), coarse{};
    ASSERT_EQ(FRB_Create(nullptr, &coarse, 0x10, 6, 5), 0);
    FRBlkDownSample(&fine, &coarse);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.data[j * c.pitch + i], p.m(3 * i, 3 * j));
            EXPECT_EQ(coarse.data[(j + 1) * coarse.pitch + i + 1], p.at(3 * i, 3 * j));
        }
    // The frame: corners, the top and bottom rows and the side columns at
    // the same positions.
    EXPECT_EQ(coarse.data[0], p.g(0, 0));
    EXPECT_EQ(coarse.data[5], p.g(13, 0));
    EXPECT_EQ(coarse.data[4 * coarse.pitch + 2], p.g(4, 10));
    EXPECT_EQ(coarse.data[2 * coarse.pitch + 5], p.g(13, 4));
    EXPECT_EQ(coarse.data[2 * coarse.pitch + 0], p.g(0, 4));
    EXPECT_EQ(c.valid.right, 4);
    FRMaskRelease(nullptr, &c);
    FRB_Release(nullptr, &coarse);
}

TEST(ASMCTwoLevel, InterpolationByItsFormula)
{
    // Fine 8 x 8 (block 10 x 10), coarse 4 x 4 (block 6 x 6): cells 2 x 2.
    AsmcProblem g(8, 8);
    g.fill([](int x, int y) { return 100 + 3 * x - 2 * y; });
    FRBlock coarse{};
    ASSERT_EQ(FRB_Create(nullptr, &coarse, 0x10, 6, 6), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            coarse.data[y * coarse.pitch + x] = static_cast<uint8_t>(90 + 7 * x + 5 * y);
    FRMask cells{};
    ASSERT_EQ(FRMaskCreate(nullptr, &cells, 4, 4), 0);
    std::memset(cells.data, 128, static_cast<size_t>(cells.pitch) * 4);
    cells.data[1] = 0;   // cell (1, 0) keeps the guidance
    AsmcProblem t = g;
    FRBlock G = g.blockRecord(), T = t.blockRecord();
    FRUpSampleInMask(&coarse, &G, &cells, &T);
    const auto B = [&](int x, int y) { return int(coarse.data[y * coarse.pitch + x]); };
    const auto Gv = [&](int x, int y) { return int(g.g(x, y)); };
    // nx = (10 - 3) / 2 = 3 cells per row and per column.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int d00 = B(1 + i, 1 + j) - Gv(1 + 2 * i, 1 + 2 * j);
            const int d10 = B(2 + i, 1 + j) - Gv(3 + 2 * i, 1 + 2 * j);
            const int d01 = B(1 + i, 2 + j) - Gv(1 + 2 * i, 3 + 2 * j);
            const int d11 = B(2 + i, 2 + j) - Gv(3 + 2 * i, 3 + 2 * j);
            for (int v = 0; v < 2; ++v)
                for (int u = 0; u < 2; ++u) {
                    const int bx = 1 + 2 * i + u, by = 1 + 2 * j + v;
                    int want = Gv(bx, by);
                    if (!(i == 1 && j == 0)) {
                        const int N = d00 * (2 - u) * (2 - v) + d10 * u * (2 - v) + d01 * (2 - u) * v + d11 * u * v;
                        want = std::clamp(want + ((262144 * N) >> 20), 0, 255);
                    }
                    EXPECT_EQ(t.g(bx, by), want) << i << "," << j << " " << u << "," << v;
                }
            if (!(i == 1 && j == 0)) {
                EXPECT_EQ(t.g(1 + 2 * i, 1 + 2 * j), B(1 + i, 1 + j));   // the coarse value itself
            }
        }
    // Outside the cells (last column and row of the mask) nothing changes.
    EXPECT_EQ(t.g(7, 8), g.g(7, 8));
    // Clamping: a large correction at the right corners.
    std::memset(coarse.data, 255, static_cast<size_t>(coarse.pitch) * 6);
    t = g;
    t.fill([](int, int) { return 250; });
    t.g(3, 1) = 10;
    AsmcProblem gg = t;
    FRBlock G2 = gg.blockRecord(), T2 = t.blockRecord();
    FRUpSampleInMask(&coarse, &G2, &cells, &T2);
    EXPECT_EQ(t.g(2, 1), 255);
    FRB_Release(nullptr, &coarse);
    FRMaskRelease(nullptr, &cells);
}

TEST(ASMCTwoLevel, FlatGuidanceGivesNoCorrection)
{
    AsmcProblem p(120, 30);
    p.maskWhere([](int, int) { return true; });
    p.fill([](int, int) { return 140; });
    const std::vector<uint8_t> before = p.block;
    FRBlock b = p.blockRecord();
    const FRMask m = p.maskRecord();
    EXPECT_EQ(FRSampleClone(nullptr, &b, &b, &m, 3, 1, 35), 0);
    EXPECT_EQ(p.block, before);
}

TEST(ASMCTwoLevel, CloseToTheFullSolveWithEqualFactors)
{
    // With equal factors the coarse grid is a scaled copy of the fine one
    // and the interpolated correction stays close to the converged solve:
    // within a few levels on average (the coarse solve stops at its
    // residual threshold, the band gets fx + fy iterations).
    // (Unequal factors, such as 3 and 1, stretch the coarse grid one way,
    // and its harmonic correction departs from the fine one by several
    // levels on textures that differ from their boundary.)
    for (int shape = 0; shape < 2; ++shape) {
        AsmcProblem p(100, 100);
        const auto inside = [shape](int x, int y) {
            return shape == 0 ? asmcDisc(x, y, 49.5, 49.5, 48) : (x > 4 && x < 95 && y > 6 && y < 95);
        };
        p.maskWhere(inside);
        p.fill([&](int x, int y) {
            const bool in = x >= 1 && y >= 1 && x <= 100 && y <= 100 && inside(x - 1, y - 1);
            return in ? asmcTexture(x, y, 2) - 25 : asmcTexture(x, y, 9) + 20;
        });
        const std::vector<uint8_t> ref =
            asmcReferenceBlock(p.block.data(), p.blockPitch, p.mask.data(), p.maskPitch, p.w, p.h, p.valid());
        const FRSCLevels l = FRSCChooseLevels(1, p.w, p.h);
        ASSERT_EQ(l.fx, 2);
        ASSERT_EQ(l.fy, 2);
        FRBlock b = p.blockRecord();
        const FRMask m = p.maskRecord();
        ASSERT_EQ(FRSampleClone(nullptr, &b, &b, &m, l.fx, l.fy, l.budget), 0);
        double sum = 0;
        int n = 0, worst = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (p.m(x, y)) {
                    const int d = std::abs(int(p.at(x, y)) - int(ref[(y + 1) * p.blockPitch + x + 1]));
                    sum += d;
                    worst = std::max(worst, d);
                    ++n;
                }
        RecordProperty("max_error_" + std::to_string(shape), worst);
        EXPECT_LE(sum / n, 4.0) << "largest " << worst;
    }
}

} // namespace
