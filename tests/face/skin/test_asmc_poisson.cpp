// The Poisson solve: mask analysis and matrix structure against a dense
// product, the Thomas start by its formulas, and the full solve against a
// double-precision solve of the same system (OpenCV's Cholesky when small,
// a double conjugate gradient beyond).

#include "face/skin/ASMCClonePoisson.h"

#include "face/skin/asmc_test_util.h"
#include "testsupport/asmc_poisson_reference.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The reference solution, rounded and clamped, by Cholesky for small
// systems and by the double CG otherwise.
std::vector<uint8_t> referenceOf(AsmcProblem& p)
{
    const AsmcPoissonSystem s =
        asmcBuildPoissonSystem(p.block.data(), p.blockPitch, p.mask.data(), p.maskPitch, p.w, p.h, p.valid());
    const int n = static_cast<int>(s.rhs.size());
    std::vector<double> f;
    if (n > 0 && n <= 900) {
        cv::Mat A = cv::Mat::zeros(n, n, CV_64F), b(n, 1, CV_64F), x;
        std::vector<double> e(n, 0.0), col;
        for (int k = 0; k < n; ++k) {
            e.assign(n, 0.0);
            e[k] = 1;
            asmcApply(s, e, col);
            for (int i = 0; i < n; ++i)
                A.at<double>(i, k) = col[i];
            b.at<double>(k) = s.rhs[k];
        }
        EXPECT_TRUE(cv::solve(A, b, x, cv::DECOMP_CHOLESKY));
        f.assign(x.begin<double>(), x.end<double>());
    } else {
        f = asmcSolvePoisson(s);
    }
    std::vector<uint8_t> out = p.block;
    for (int k = 0; k < n; ++k) {
        const int x = s.pixelOf[k] % p.w, y = s.pixelOf[k] / p.w;
        out[(y + 1) * p.blockPitch + x + 1] = static_cast<uint8_t>(std::clamp(std::lround(f[k]), 0L, 255L));
    }
    return out;
}

// Largest difference between the solved block and the reference.
int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

int solveAndCompare(AsmcProblem& p, int limit)
{
    const std::vector<uint8_t> ref = referenceOf(p);
    FRBlock b = p.blockRecord();
    const FRMask m = p.maskRecord();
    EXPECT_EQ(FRCGUsingThomas(nullptr, &b, &m, limit, &b), 0);
    return maxDifference(p.block, ref);
}

struct Shape
{
    const char* name;
    int w, h;
    std::function<bool(int, int)> inside;
};

TEST(ASMCPoisson, SolvesWithinTwoLevelsOfTheDoubleSolve)
{
    const std::vector<Shape> shapes = {
        {"disc 9", 20, 20, [](int x, int y) { return asmcDisc(x, y, 9.5, 9.5, 9); }},
        {"ring", 30, 30,
         [](int x, int y) { return asmcDisc(x, y, 14.5, 14.5, 14) && !asmcDisc(x, y, 14.5, 14.5, 6); }},
        {"blob", 40, 28,
         [](int x, int y) {
             return asmcDisc(x, y, 10, 12, 9) || asmcDisc(x, y, 24, 10, 8) || asmcDisc(x, y, 30, 20, 7);
         }},
        {"disc 64", 64, 64, [](int x, int y) { return asmcDisc(x, y, 31.5, 31.5, 31.5); }},
        {"ring 64", 64, 64,
         [](int x, int y) { return asmcDisc(x, y, 31.5, 31.5, 31) && !asmcDisc(x, y, 31.5, 31.5, 12); }},
        {"blob 64", 64, 60,
         [](int x, int y) {
             return asmcDisc(x, y, 18, 20, 17) || asmcDisc(x, y, 42, 30, 20) || asmcDisc(x, y, 30, 48, 11);
         }},
        {"square 64", 64, 64, [](int, int) { return true; }},
        {"square 40", 40, 40, [](int, int) { return true; }},
        {"disc 40", 40, 40, [](int x, int y) { return asmcDisc(x, y, 19.5, 19.5, 19.5); }},
    };
    int worst64 = 0;
    for (const Shape& s : shapes)
        for (int seed = 0; seed < 3; ++seed) {
            SCOPED_TRACE(std::string(s.name) + " seed " + std::to_string(seed));
            AsmcProblem p(s.w, s.h);
            p.maskWhere(s.inside);
            // Guidance of one texture inside, boundary of another (brighter
            // or darker) around.
            p.fill([&](int x, int y) {
                const bool in = x >= 1 && y >= 1 && x <= s.w && y <= s.h && s.inside(x - 1, y - 1);
                return in ? asmcTexture(x, y, seed) : asmcTexture(x, y, seed + 7) + (seed - 1) * 30;
            });
            // The solve stops once the squared residual summed over the
            // component falls below 11 (pixel value squared): up to about
            // 40 pixels a side that is within 2 levels; on 64 x 64 the
            // smooth error left behind reaches 4.
            const int diff = solveAndCompare(p, s.w + s.h);
            EXPECT_LE(diff, s.w <= 40 && s.h <= 40 ? 2 : 4);
            worst64 = std::max(worst64, s.w > 40 ? diff : 0);
        }
    RecordProperty("max_difference_64", worst64);
}

TEST(ASMCPoisson, OnePixelMask)
{
    AsmcProblem p(3, 3);
    p.m(1, 1) = 128;
    p.fill([](int x, int y) { return 10 * x + 37 * y; });
    p.at(1, 1) = 200;
    const int left = p.at(0, 1), right = p.at(2, 1), up = p.at(1, 0), down = p.at(1, 2);
    AsmcProblem thomas = p;
    FRBlock tb = thomas.blockRecord();
    FRMask tm = thomas.maskRecord();
    ASSERT_EQ(FRCGUsingThomas(nullptr, &tb, &tm, 1, &tb), 0);
    // Each 1-D solve is the neighbours' mean rounded up; both are averaged
    // with halves rounded up.
    const int row = (left + right + 1) / 2, col = (up + down + 1) / 2;
    EXPECT_EQ(thomas.at(1, 1), (row + col + 1) >> 1);
    FRBlock b = p.blockRecord();
    FRMask m = p.maskRecord();
    ASSERT_EQ(FRCGUsingThomas(nullptr, &b, &m, 10, &b), 0);
    EXPECT_NEAR(p.at(1, 1), (left + right + up + down) / 4.0, 1.0);
}

TEST(ASMCPoisson, FlatBlockStaysFlat)
{
    for (int limit : {0, 1, 2, 9, 40}) {
        AsmcProblem p(17, 13);
        p.maskWhere([](int x, int y) { return asmcDisc(x, y, 8, 6, 6); });
        p.fill([](int, int) { return 77; });
        const std::vector<uint8_t> before = p.block;
        FRBlock b = p.blockRecord();
        FRMask m = p.maskRecord();
        EXPECT_EQ(FRCGUsingThomas(nullptr, &b, &m, limit, &b), 0);
        EXPECT_EQ(p.block, before) << "limit " << limit;
    }
}

TEST(ASMCPoisson, LimitOneLeavesTheThomasStart)
{
    AsmcProblem p(24, 20);
    p.maskWhere([](int x, int y) { return asmcDisc(x, y, 11, 10, 9); });
    p.fill([](int x, int y) { return asmcTexture(x, y, 4); });
    AsmcProblem thomas = p;
    FRBlock b = p.blockRecord(), tb = thomas.blockRecord();
    FRMask m = p.maskRecord(), tm = thomas.maskRecord();
    ASSERT_EQ(FRCGUsingThomas(nullptr, &b, &m, 1, &b), 0);
    ASSERT_EQ(FRThomas(nullptr, &tb, &tm, &tb), 0);
    EXPECT_EQ(p.block, thomas.block);
}

TEST(ASMCPoisson, ValuesAbove192AreHeldAsBoundary)
{
    AsmcProblem p(9, 9);
    p.maskWhere([](int, int) { return true; });
    p.m(4, 4) = 200;
    p.fill([](int x, int y) { return 60 + 3 * x + 2 * y; });
    p.at(4, 4) = 250;
    const int diff = solveAndCompare(p, 18);
    EXPECT_EQ(p.at(4, 4), 250);
    EXPECT_LE(diff, 2);
    // The fixed bright pixel pulls its neighbours up.
    EXPECT_GT(p.at(3, 4), 60 + 3 * 4 + 2 * 5);
}

TEST(ASMCPoisson, EmptyRowAndSplitRuns)
{
    // Rows 0-2 and 4-6 inside, row 3 empty; row 5 split by one outside
    // pixel at column 4.
    AsmcProblem p(9, 7);
    p.maskWhere([](int, int y) { return y != 3; });
    p.m(4, 5) = 0;
    FRMask m = p.maskRecord();
    FRCGThomasMsk s{};
    ASSERT_EQ(FRCreateCGThomasMsk(nullptr, &s, &m), 0);
    const FRCGMatrix& A = s.matrix;
    ASSERT_EQ(A.lineCount, 7);
    EXPECT_EQ(A.lineLengths[3], 0);
    EXPECT_EQ(A.down[2].count, 0);
    EXPECT_EQ(A.down[3].count, 0);
    EXPECT_EQ(A.up[2].count, 0);
    EXPECT_EQ(A.lines[5].breakCount, 1);
    EXPECT_EQ(A.lines[5].breaks[0], 4);
    // Row 4 over row 5: two overlaps, [0, 4) and [5, 9).
    ASSERT_EQ(A.down[4].count, 2);
    EXPECT_EQ(A.down[4].pairs[1].self, 5);
    EXPECT_EQ(A.down[4].pairs[1].other, 4);
    EXPECT_EQ(A.down[4].lengths[1], 4);

    // The product against the dense operator for a random vector.
    const AsmcPoissonSystem ref =
        asmcBuildPoissonSystem(p.block.data(), p.blockPitch, p.mask.data(), p.maskPitch, p.w, p.h, p.valid());
    FRVect x{}, y{};
    ASSERT_EQ(FRCreateVect(nullptr, &x, A.lineLengths, A.lineCount, 4), 0);
    ASSERT_EQ(FRCreateVect(nullptr, &y, A.lineLengths, A.lineCount, 4), 0);
    std::mt19937 rng(5);
    std::vector<double> xd(ref.pixelOf.size()), yd;
    for (size_t k = 0; k < xd.size(); ++k) {
        const int v = static_cast<int>(rng() % 2000001) - 1000000;
        static_cast<int32_t*>(x.data)[k] = v;
        xd[k] = v;
    }
    FRMatrix_Multi_Vector(&A, &x, &y);
    asmcApply(ref, xd, yd);
    for (size_t k = 0; k < xd.size(); ++k)
        EXPECT_EQ(static_cast<int32_t*>(y.data)[k], static_cast<int32_t>(yd[k])) << k;
    FRReleaseVect(nullptr, &x);
    FRReleaseVect(nullptr, &y);
    FRReleaseCGThomasMsk(nullptr, &s);

    p.fill([](int x, int y) { return asmcTexture(x, y, 1) + (y > 3 ? 40 : -20); });
    EXPECT_LE(solveAndCompare(p, 16), 2);
}

TEST(ASMCPoisson, ClampsBothWays)
{
    // A boundary at 255 around a guidance that rises inside: the solution
    // overshoots 255; and the mirror case below 0.
    for (int bright = 0; bright < 2; ++bright) {
        AsmcProblem p(15, 15);
        p.maskWhere([](int x, int y) { return asmcDisc(x, y, 7, 7, 6.5); });
        p.fill([&](int x, int y) {
            const int peak = 120 - 8 * (std::abs(x - 8) + std::abs(y - 8));
            return bright ? 255 - 30 + std::max(peak, 0) : 30 - std::max(peak, 0);
        });
        const int diff = solveAndCompare(p, 30);
        EXPECT_LE(diff, 2);
        EXPECT_EQ(p.at(7, 7), bright ? 255 : 0);
    }
}

TEST(ASMCPoisson, MaskWithoutInsidePixels)
{
    AsmcProblem p(6, 6);
    p.maskWhere([](int x, int) { return x < 3; }, 40);
    p.m(4, 4) = 200;
    p.fill([](int x, int y) { return x * y; });
    const std::vector<uint8_t> before = p.block;
    FRBlock b = p.blockRecord();
    FRMask m = p.maskRecord();
    FRCGThomasMsk s{};
    EXPECT_EQ(FRCreateCGThomasMsk(nullptr, &s, &m), FRSC_ERR_NO_INSIDE);
    FRReleaseCGThomasMsk(nullptr, &s);
    EXPECT_EQ(FRCGUsingThomas(nullptr, &b, &m, 10, &b), FRSC_ERR_NO_INSIDE);
    EXPECT_EQ(FRThomas(nullptr, &b, &m, &b), 0);
    EXPECT_EQ(p.block, before);
    // A negative limit changes nothing on a solvable mask either.
    p.maskWhere([](int, int) { return true; });
    p.fill([](int x, int y) { return x == 0 || y == 0 ? 255 : x * y; });
    const std::vector<uint8_t> again = p.block;
    m = p.maskRecord();
    EXPECT_EQ(FRCGUsingThomas(nullptr, &b, &m, -1, &b), 0);
    EXPECT_EQ(p.block, again);
}

TEST(ASMCPoisson, RunAnalysisAndRightHandSides)
{
    AsmcProblem p(8, 3);
    // Row 0: [1, 3) and [4, 8) (open at the right edge); row 2: [0, 1).
    for (int x : {1, 2, 4, 5, 6, 7})
        p.m(x, 0) = 100;
    p.m(0, 2) = 192;
    p.m(3, 1) = 193;
    p.m(5, 1) = 64;
    const FRMask m = p.maskRecord();
    EXPECT_EQ(FRRowSectNum(&m), 3);
    EXPECT_EQ(FRColSectNum(&m), 7);
    FRMskAnalyse rows{}, cols{};
    ASSERT_EQ(FRCreateMskAnalyse(nullptr, &rows, 3), 0);
    ASSERT_EQ(FRCreateMskAnalyse(nullptr, &cols, 7), 0);
    FRAnalyseMsk_Row(&m, &rows);
    FRAnalyseMsk_Col(&m, &cols);
    EXPECT_EQ(rows.sects[1].start, 4);
    EXPECT_EQ(rows.sects[1].end, 8);
    EXPECT_EQ(rows.lines[2], 2);
    EXPECT_EQ(cols.lines[0], 0);   // column 0's run (row 2) comes first
    EXPECT_EQ(cols.sects[0].start, 2);
    EXPECT_EQ(FRSumLength(rows.sects, rows.count), 7);
    int16_t lengths[3];
    FRSumLengthbyLine(rows.sects, rows.lines, rows.count, lengths);
    EXPECT_EQ(lengths[0], 6);
    EXPECT_EQ(lengths[1], 0);
    EXPECT_EQ(lengths[2], 1);

    // 1-D right-hand sides of the run [4, 8) on row 0: the outside
    // neighbours enter at the ends, differences inside.
    p.fill([](int x, int y) { return 10 + x * x + y; });
    FRBlock b = p.blockRecord();
    FRVect rhs{};
    const int16_t runLengths[3] = {2, 4, 1};
    ASSERT_EQ(FRCreateVect(nullptr, &rhs, runLengths, 3, 2), 0);
    FRSetDirection_Row(&b, &rows, 128, &rhs);
    const auto g = [&](int x) { return int(p.at(x, 0)); };
    const int16_t* d = FRVectS16(&rhs, 1);
    EXPECT_EQ(d[0], g(3) + g(4) - g(5));
    EXPECT_EQ(d[1], 2 * g(5) - g(4) - g(6));
    EXPECT_EQ(d[3], int(p.g(9, 1)) + g(7) - g(6));
    EXPECT_EQ(FRVectS16(&rhs, 2)[0], int(p.g(0, 3)) + p.g(2, 3));
    FRReleaseVect(nullptr, &rhs);
    FRReleaseMskAnalyse(nullptr, &rows);
    FRReleaseMskAnalyse(nullptr, &cols);
}

TEST(ASMCPoisson, SumsAndStepsDoNotWrap)
{
    // 300 entries of the largest Q19 value: the squared norm is far beyond
    // 32 bits.
    const int16_t len[1] = {300};
    FRVect v{};
    ASSERT_EQ(FRCreateVect(nullptr, &v, len, 1, 4), 0);
    std::fill_n(static_cast<int32_t*>(v.data), 300, INT32_MAX);
    const int64_t expected = (300 * ((int64_t(INT32_MAX) * INT32_MAX) >> 19)) >> 19;
    EXPECT_EQ(FRCG_SquareSum(&v, len, 1), expected);
    FRReleaseVect(nullptr, &v);
    // Steps are Q30 in 64 bits: a smooth component asks for steps far
    // above 2; only the 64-bit range saturates.
    EXPECT_EQ(FRCG_StepQ30(1, 2), 1 << 29);
    EXPECT_EQ(FRCG_StepQ30(1000, 1), int64_t(1000) << 30);
    EXPECT_EQ(FRCG_StepQ30(-1000, 3), -((int64_t(1000) << 30) / 3));
    EXPECT_EQ(FRCG_StepQ30(int64_t(1) << 62, 3), FRCG_StepQ30(int64_t(1) << 62, 1));
}

TEST(ASMCPoisson, LargeSmoothComponentConverges)
{
    // 150 x 150, guidance far below the boundary: the steps the solve asks
    // for exceed the Q30 range (they are saturated) and the residual sums
    // exceed 32 bits.
    AsmcProblem p(150, 150);
    p.maskWhere([](int x, int y) { return asmcDisc(x, y, 74.5, 74.5, 74); });
    p.fill([](int x, int y) {
        const bool in = asmcDisc(x - 1, y - 1, 74.5, 74.5, 74);
        return in ? 30 + (x + y) / 10 : 200 + (x - y) / 8;
    });
    EXPECT_LE(solveAndCompare(p, 300), 2);
}

} // namespace
