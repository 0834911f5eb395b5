// The sparse-feature cascade on random valid tables against a brute-force
// reference that takes every granule's mean from explicit block sums, in
// four turns; turned and mirrored windows; flat, white and low-contrast
// windows; the table validator; the patch evaluators.
#include "face/detect/AFDIntegral.h"
#include "face/detect/AFDModelTables.h"
#include "face/detect/AFDSparse.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

int rnd(std::mt19937& g, int lo, int hi)
{
    return lo + int(g() % uint32_t(hi - lo + 1));
}

struct SFeature
{
    std::vector<uint16_t> codes;
    int32_t offset, scale;
    std::vector<int16_t> lut;
};

struct SStage
{
    int32_t threshold;
    std::vector<SFeature> features;   // by granule count 2, 4, 6, 8
};

uint16_t code(int x, int y, int c)
{
    return uint16_t(x | y << 5 | c << 10);
}

std::vector<SStage> randomSparse(std::mt19937& g, int stages)
{
    std::vector<SStage> out;
    for (int s = 0; s < stages; ++s) {
        SStage st{-rnd(g, 0, 20000), {}};
        for (int k = 2; k <= 8; k += 2) {
            const int n = rnd(g, 1, 4);
            for (int j = 0; j < n; ++j) {
                SFeature f{{}, rnd(g, -50000000, 50000000), rnd(g, 20000, 3300000), std::vector<int16_t>(48)};
                for (int q = 0; q < k; ++q) {
                    const int c = rnd(g, 0, 3), s2 = 1 << c;
                    f.codes.push_back(code(rnd(g, 0, 20 - s2), rnd(g, 0, 20 - s2), c));
                }
                for (auto& v : f.lut)
                    v = int16_t(rnd(g, -32767, 32767) / 8);
                st.features.push_back(f);
            }
        }
        out.push_back(st);
    }
    return out;
}

std::vector<SStage> mirrorSparse(std::vector<SStage> s)
{
    for (auto& st : s)
        for (auto& f : st.features)
            for (auto& c : f.codes) {
                const int x = c & 31, y = (c >> 5) & 31, l = c >> 10;
                c = code(20 - (1 << l) - x, y, l);
            }
    return s;
}

void put(std::vector<uint8_t>& t, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    t.insert(t.end(), b, b + n);
}

void put32(std::vector<uint8_t>& t, int32_t v)
{
    put(t, &v, 4);
}

std::vector<uint8_t> writeSparse(const std::vector<SStage>& stages, bool mirror)
{
    std::vector<uint8_t> t;
    int total = 0;
    for (const auto& st : stages)
        total += int(st.features.size());
    put32(t, 208 * total + 12 * int(stages.size()) + 104);
    put32(t, int32_t(stages.size()));
    put32(t, 20);
    put32(t, 20);
    for (const auto& st : stages) {
        int n[4] = {};
        for (const auto& f : st.features)
            n[f.codes.size() / 2 - 1]++;
        put32(t, int32_t(st.features.size()));
        put32(t, st.threshold);
        for (int v : n)
            put32(t, v);
        for (const auto& f : st.features)
            put(t, f.codes.data(), f.codes.size() * 2);
        if (mirror)
            continue;
        for (const auto& f : st.features) {
            put32(t, f.offset);
            put32(t, f.scale);
        }
        for (const auto& f : st.features)
            put(t, f.lut.data(), 96);
    }
    return t;
}

// The working image with its 16-bit integral, squared sums and granule
// levels, laid out as the engine keeps them.
struct Working
{
    int W, H;
    std::vector<uint8_t> px;
    std::vector<uint16_t> sum16;
    std::vector<int32_t> sq;
    std::vector<uint8_t> granules;
    FDImage sumImg, sqImg, level[4];
    FDImage* levels[4];
    Working(int w, int h) : W(w), H(h), px(size_t(w) * h), sum16(size_t(1024) * (h + 3)), sq(size_t(1024) * (h + 3)),
                            granules(size_t(4) * w * h)
    {
    }
    int at(int x, int y) const { return px[size_t(y) * W + x]; }
    // Cascade c reading this picture's sums and granule levels at scale 1.
    void bind(FDSparseCascade* c)
    {
        afInitialSparseCascade_32shift(c, nullptr, &sqImg, &sumImg, levels, nullptr);
        afSetImagesForSparseClassifierCascade(c, nullptr, 1.0);
    }
    void build()
    {
        iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(px.data(), W, sum16.data(), 2048, sq.data(), 4096,
                                                      face_Size(W, H));
        sumImg = FDImage{32, 1024, H + 3, FD_DEPTH_16S, 1, 2048, reinterpret_cast<uint8_t*>(sum16.data())};
        sqImg = FDImage{32, 1024, H + 3, FD_DEPTH_32S, 1, 4096, reinterpret_cast<uint8_t*>(sq.data())};
        for (int c = 0; c < 4; ++c) {
            level[c] = FDImage{32, W, H, FD_DEPTH_8U, 1, W, granules.data() + size_t(c) * W * H};
            levels[c] = &level[c];
        }
        std::memcpy(granules.data(), px.data(), px.size());
        for (int c = 1; c <= 3; ++c)
            ComputeimgpyramidbasedonIntegral(&level[c], &sumImg, W - (1 << c) + 1, H - (1 << c) + 1, c, 0, 0);
    }
};

struct SparseDeleter
{
    void operator()(FDSparseCascade* c) const { face_ReleaseLUTHidSparseCascade(&c); }
};
using Sparse = std::unique_ptr<FDSparseCascade, SparseDeleter>;

// Granule (x, y, c) of the window at (wx, wy) read in rotation r: the floor
// of its block's mean from the pixels.
int granule(const Working& w, int wx, int wy, uint16_t g, int r)
{
    int x = g & 31, y = (g >> 5) & 31;
    const int c = g >> 10, s = 1 << c;
    const int X = x, Y = y;
    if (r == 2) { x = Y; y = 20 - s - X; }
    if (r == 3) { x = 20 - s - Y; y = X; }
    if (r == 4) { x = 20 - s - X; y = 20 - s - Y; }
    int sum = 0;
    for (int j = 0; j < s; ++j)
        for (int i = 0; i < s; ++i)
            sum += w.at(wx + x + i, wy + y + j);
    return sum / (s * s);
}

int32_t refFactor(const Working& w, int wx, int wy)
{
    int64_t s = 0, q = 0;
    for (int y = 1; y < 19; ++y)
        for (int x = 1; x < 19; ++x) {
            const int v = w.at(wx + x, wy + y);
            s += v;
            q += v * v;
        }
    const int64_t g = 324 * q - s * s;
    if (g == 0)
        return 0;
    int64_t r = g < (int64_t(1) << 31) ? face_ISqrt(int32_t(g)) : int64_t(std::sqrt(double(g)));
    if (g >= (int64_t(1) << 31))
        while (r * r > g) --r;
    return int32_t((int64_t(1) << 28) / r);
}

int refBin(int64_t x)
{
    return x < -(1 << 20) ? 0 : x >= 0x5F00000 ? 47 : int((x + (1 << 20)) >> 21);
}

int32_t refStage(const SStage& st, const Working& w, int wx, int wy, int r, int32_t f)
{
    int32_t total = 0;
    for (const auto& ft : st.features) {
        int64_t v = 0;
        const size_t k = ft.codes.size();
        for (size_t q = 0; q < k; ++q)
            v += (q < k / 2 ? 1 : -1) * granule(w, wx, wy, ft.codes[q], r);
        total += ft.lut[size_t(refBin(((int64_t(f) * v + ft.offset) >> 14) * ft.scale))];
    }
    return total;
}

// Result and score of the cascade from stage first, as the reference.
std::pair<int32_t, int32_t> refRun(const std::vector<SStage>& stages, const Working& w, int wx, int wy, int r,
                                   int first, int divisor = 0)
{
    const int32_t f = refFactor(w, wx, wy);
    const int32_t range = divisor ? divisor : int32_t(stages.size()) - first;
    int32_t sum = 0;
    for (size_t i = size_t(first); i < stages.size(); ++i) {
        const int32_t t = refStage(stages[i], w, wx, wy, r, f);
        if (t <= stages[i].threshold)
            return {-int32_t(i), sum / range};
        sum += (t - stages[i].threshold) / 1024;
    }
    return {1, sum / range};
}

Working randomWorking(std::mt19937& g, int w, int h)
{
    Working wk(w, h);
    for (auto& v : wk.px)
        v = uint8_t(g());
    wk.build();
    return wk;
}

} // namespace

TEST(AFDSparse, WindowsMatchBlockSumReferenceInFourTurns)
{
    std::mt19937 g(107);
    for (int trial = 0; trial < 10; ++trial) {
        const auto stages = randomSparse(g, rnd(g, 1, 3));
        const auto table = writeSparse(stages, false);
        ASSERT_EQ(face_ValidateLUTHidSparseTable(table.data(), table.size(), nullptr, 0), FD_TABLE_OK);
        EXPECT_EQ(face_LUTHidSparseTableLength(table.data(), false), table.size());
        Sparse c(face_LoadLUTHidSparseCascade(nullptr, nullptr, table.data(), 5));
        ASSERT_TRUE(c);
        const int32_t areas[5] = {1369, 961, 676, 484, 324};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c->areas[i], areas[i]);
        Working wk = randomWorking(g, 64, 56);
        // Some low-contrast windows among the random ones.
        for (int y = 30; y < 50; ++y)
            for (int x = 40; x < 60; ++x)
                wk.px[size_t(y) * 64 + x] = uint8_t(x == 40 || y == 30 ? (g() % 2) * 255 : 128 + (g() % 40 == 0));
        wk.build();
        afInitialSparseCascade_32shift(c.get(), nullptr, &wk.sqImg, &wk.sumImg, wk.levels, nullptr);
        afSetImagesForSparseClassifierCascade(c.get(), nullptr, 1.0);
        std::vector<FDWindow> windows;
        for (int y = 0; y + 20 <= 56; y += 3)
            for (int x = 0; x + 20 <= 64; x += 4)
                windows.push_back({y * 1024 + x, -1});
        windows.push_back({30 * 1024 + 40, -1});
        face_ComputeSparseInvVar_32shift(c.get(), 4, windows.data(), int32_t(windows.size()));
        for (const auto& w : windows) {
            const int wx = w.position % 1024, wy = w.position / 1024;
            ASSERT_EQ(w.factor, refFactor(wk, wx, wy)) << wx << "," << wy;
            for (int r = 1; r <= 4; ++r)
                for (int first = 0; first < int(stages.size()); ++first) {
                    int32_t score = -777;
                    const int32_t result = runSparseClassifier_32shift(c.get(), &w, r, &score, first);
                    const auto want = refRun(stages, wk, wx, wy, r, first);
                    ASSERT_EQ(result, want.first) << "trial " << trial << " at " << wx << "," << wy << " r " << r;
                    ASSERT_EQ(score, want.second);
                }
        }
        // Refused arguments still write the score.
        int32_t score = 5;
        EXPECT_EQ(runSparseClassifier_32shift(c.get(), &windows[0], 5, &score, 0), 0);
        EXPECT_EQ(score, 0);
        EXPECT_EQ(runSparseClassifier_32shift(c.get(), &windows[0], 1, &score, int32_t(stages.size())), 0);
    }
}

// A stage stops summing once the votes still to come cannot lift it above
// its threshold: the same results and scores as the whole sums, with the
// thresholds where that happens early, late or at once (a stage that
// cannot pass, as the unsourced poses' tables are).
TEST(AFDSparse, StagesCutShortGiveTheWholeSumsResults)
{
    std::mt19937 g(1073);
    for (int trial = 0; trial < 12; ++trial) {
        auto stages = randomSparse(g, 3);
        for (SStage& st : stages) {
            int32_t most = 0, least = 0;
            for (const SFeature& f : st.features) {
                most += *std::max_element(f.lut.begin(), f.lut.end());
                least += *std::min_element(f.lut.begin(), f.lut.end());
            }
            const int32_t at[4] = {most, most - 1, least + (most - least) / 2, least + (most - least) / 8};
            st.threshold = at[(trial + int(&st - stages.data())) % 4];
        }
        const auto table = writeSparse(stages, false);
        Sparse c(face_LoadLUTHidSparseCascade(nullptr, nullptr, table.data(), 5));
        ASSERT_TRUE(c);
        // Only a first stage at its votes' largest sum rejects everything.
        EXPECT_EQ(face_SparseCascadeRejectsAll(c.get()), trial % 4 == 0) << "trial " << trial;
        const Working wk = randomWorking(g, 48, 48);
        afInitialSparseCascade_32shift(c.get(), nullptr, &wk.sqImg, &wk.sumImg, const_cast<Working&>(wk).levels,
                                       nullptr);
        afSetImagesForSparseClassifierCascade(c.get(), nullptr, 1.0);
        std::vector<FDWindow> windows;
        for (int y = 0; y + 20 <= 48; y += 2)
            for (int x = 0; x + 20 <= 48; x += 2)
                windows.push_back({y * 1024 + x, -1});
        face_ComputeSparseInvVar_32shift(c.get(), 4, windows.data(), int32_t(windows.size()));
        for (const auto& w : windows)
            for (int r = 1; r <= 4; ++r)
                for (int first = 0; first < 3; ++first) {
                    int32_t score = -777;
                    const int32_t result = runSparseClassifier_32shift(c.get(), &w, r, &score, first);
                    const auto want = refRun(stages, wk, w.position % 1024, w.position / 1024, r, first);
                    ASSERT_EQ(result, want.first) << "trial " << trial << " window " << w.position << " r " << r;
                    ASSERT_EQ(score, want.second);
                }
    }
}

TEST(AFDSparse, TurnedAndMirroredWindowsGiveTheUprightTotals)
{
    std::mt19937 g(1071);
    for (int trial = 0; trial < 10; ++trial) {
        const auto stages = randomSparse(g, 2);
        const auto table = writeSparse(stages, false);
        const auto mirrorTable = writeSparse(mirrorSparse(stages), true);
        ASSERT_EQ(face_ValidateLUTHidSparseTable(mirrorTable.data(), mirrorTable.size(), table.data(), table.size()),
                  FD_TABLE_OK);
        Sparse c(face_LoadLUTHidSparseCascade(nullptr, nullptr, table.data(), 5));
        Sparse m(face_LoadLUTHidSparseCascade(nullptr, c.get(), mirrorTable.data(), 5));
        ASSERT_TRUE(c && m);
        EXPECT_EQ(m->stages[1].luts, c->stages[1].luts);
        EXPECT_EQ(m->paramBlock, nullptr);
        const Working up = randomWorking(g, 40, 40);
        const int wx = 7, wy = 9;
        FDWindow w{wy * 1024 + wx, refFactor(up, wx, wy)};
        auto run = [&](FDSparseCascade* cc, const Working& wk, int r) {
            afInitialSparseCascade_32shift(cc, nullptr, &wk.sqImg, &wk.sumImg, const_cast<Working&>(wk).levels, nullptr);
            int32_t score;
            const int32_t result = runSparseClassifier_32shift(cc, &w, r, &score, 0);
            return std::make_pair(result, score);
        };
        const auto want = run(c.get(), up, 1);
        for (int r = 2; r <= 4; ++r) {
            Working t = up;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) {
                    int X = x, Y = y;
                    if (r == 2) { X = y; Y = 19 - x; }
                    if (r == 3) { X = 19 - y; Y = x; }
                    if (r == 4) { X = 19 - x; Y = 19 - y; }
                    t.px[size_t(wy + Y) * 40 + wx + X] = uint8_t(up.at(wx + x, wy + y));
                }
            t.build();
            EXPECT_EQ(refFactor(t, wx, wy), w.factor);
            EXPECT_EQ(run(c.get(), t, r), want) << "rotation " << r;
        }
        Working mirrored = up;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                mirrored.px[size_t(wy + y) * 40 + wx + x] = uint8_t(up.at(wx + 19 - x, wy + y));
        mirrored.build();
        EXPECT_EQ(run(m.get(), mirrored, 1), want);
    }
}

TEST(AFDSparse, FlatWhiteAndScaledCorners)
{
    std::mt19937 g(1072);
    const auto stages = randomSparse(g, 3);
    const auto table = writeSparse(stages, false);
    Sparse c(face_LoadLUTHidSparseCascade(nullptr, nullptr, table.data(), 5));
    for (int value : {0, 90, 255}) {
        Working wk(30, 30);
        std::fill(wk.px.begin(), wk.px.end(), uint8_t(value));
        wk.build();
        afInitialSparseCascade_32shift(c.get(), nullptr, &wk.sqImg, &wk.sumImg, wk.levels, nullptr);
        afSetImagesForSparseClassifierCascade(c.get(), nullptr, 1.0);
        FDWindow w{2 * 1024 + 3, -1};
        face_ComputeSparseInvVar_32shift(c.get(), 4, &w, 1);
        // White: the contrast sum 82,620 passes 16 bits, yet it is exact.
        EXPECT_EQ(w.factor, 0) << value;
        int32_t score;
        const auto want = refRun(stages, wk, 3, 2, 1, 0);
        EXPECT_EQ(runSparseClassifier_32shift(c.get(), &w, 1, &score, 0), want.first);
        EXPECT_EQ(score, want.second);
    }
    // Corners at scale 1.44: (1, 1) to (1 + 26, 1 + 26).
    Working wk = randomWorking(g, 40, 40);
    afInitialSparseCascade_32shift(c.get(), nullptr, &wk.sqImg, &wk.sumImg, wk.levels, nullptr);
    afSetImagesForSparseClassifierCascade(c.get(), nullptr, 1.44);
    EXPECT_EQ(c->sumCorner[0], wk.sum16.data() + 1024 + 1);
    EXPECT_EQ(c->sumCorner[3], wk.sum16.data() + 27 * 1024 + 27);
    EXPECT_EQ(c->squareCorner[1], reinterpret_cast<uint8_t*>(wk.sq.data() + 1024 + 27));
    uint16_t* before = c->sumCorner[0];
    afSetImagesForSparseClassifierCascade(c.get(), nullptr, 0.0);
    EXPECT_EQ(c->sumCorner[0], before);
}

TEST(AFDSparse, PatchEvaluatorsAndOlderBinding)
{
    std::mt19937 g(1073);
    const auto stages = randomSparse(g, 2);
    const auto table = writeSparse(stages, false);
    Sparse c(face_LoadLUTHidSparseCascade(nullptr, nullptr, table.data(), 5));
    // The 36 x 36 patch: its granule planes, its 16-bit sum (37 x 39) and
    // squared sums of 1024-element rows.
    Working patch = randomWorking(g, 36, 36);
    std::vector<uint16_t> psum(37 * 39);
    iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(patch.px.data(), 36, psum.data(), 74, nullptr, 0, face_Size(36, 36));
    FDImage psumImg{32, 37, 39, FD_DEPTH_16S, 1, 74, reinterpret_cast<uint8_t*>(psum.data())};
    afInitialSparseCascade_32shift(c.get(), &psumImg, &patch.sqImg, &patch.sumImg, patch.levels, patch.levels);
    afSetImagesForSparseClassifierCascade(c.get(), nullptr, 1.0);
    for (int wy = 0; wy <= 16; wy += 4)
        for (int wx = 0; wx <= 16; wx += 4)
            for (int r = 1; r <= 4; ++r) {
                int32_t score = -1;
                const int32_t result =
                    face_RunLUTSparseClassifierCascade(c.get(), uint64_t(wx) | uint64_t(wy) << 32, r, &score);
                const auto want = refRun(stages, patch, wx, wy, r, 0);
                ASSERT_EQ(result, want.first);
                ASSERT_EQ(score, want.second);
            }
    // The older binding keeps narrow words in both tables; its evaluator
    // takes row x 256 + column and divides by the full stage count.
    face_InitialSparseCascade(c.get(), &psumImg, &patch.sqImg, &patch.sumImg, patch.levels, patch.levels);
    for (int r = 1; r <= 4; ++r) {
        FDWindow w{5 * 256 + 6, refFactor(patch, 6, 5)};
        int32_t score;
        const auto want = refRun(stages, patch, 6, 5, r, 1, int32_t(stages.size()));
        EXPECT_EQ(face_runSparseClassifier(c.get(), &w, r, &score, 1), want.first);
        EXPECT_EQ(score, want.second);
    }
    // A flat patch window is rejected.
    std::fill(patch.px.begin(), patch.px.end(), uint8_t(10));
    patch.build();
    iafIntegralImage_8u16u_32s_C1R_Sparse_32shift(patch.px.data(), 36, psum.data(), 74, nullptr, 0, face_Size(36, 36));
    int32_t score = 3;
    EXPECT_EQ(face_RunLUTSparseClassifierCascade(c.get(), 0, 1, &score), 0);
    EXPECT_EQ(score, 0);
}

TEST(AFDSparse, ValidatorAndLoaderRefuseBrokenTables)
{
    std::mt19937 g(1074);
    const auto stages = randomSparse(g, 2);
    const auto good = writeSparse(stages, false);
    auto broken = [&](auto change) {
        auto s = stages;
        change(s);
        return writeSparse(s, false);
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> table;
        int code;
    };
    const Case cases[] = {
        {"granule past the right edge", broken([](auto& s) { s[0].features[0].codes[0] = code(13, 0, 3); }), FD_TABLE_PLACEMENT},
        {"granule past the bottom", broken([](auto& s) { s[1].features[2].codes[1] = code(0, 20, 0); }), FD_TABLE_PLACEMENT},
        {"level 4", broken([](auto& s) { s[0].features[1].codes[0] = code(0, 0, 4); }), FD_TABLE_PLACEMENT},
        {"bin scale 0", broken([](auto& s) { s[0].features[0].scale = 0; }), FD_TABLE_RANGE},
        {"offset near 2^31", broken([](auto& s) { s[1].features[0].offset = 2140000000; }), FD_TABLE_RANGE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(face_ValidateLUTHidSparseTable(c.table.data(), c.table.size(), nullptr, 0), c.code) << c.what;
    auto counts = good;
    int32_t m;
    std::memcpy(&m, counts.data() + 16, 4);
    m += 1;
    std::memcpy(counts.data() + 16, &m, 4);
    EXPECT_EQ(face_ValidateLUTHidSparseTable(counts.data(), counts.size(), nullptr, 0), FD_TABLE_COUNTS);
    EXPECT_EQ(face_ValidateLUTHidSparseTable(good.data(), good.size() - 2, nullptr, 0), FD_TABLE_LENGTH);
    EXPECT_EQ(face_ValidateLUTHidSparseTable(good.data(), good.size(), nullptr, 0), FD_TABLE_OK);
    // Mirrors whose counts differ from their base's.
    auto other = stages;
    other[0].features.erase(other[0].features.begin());
    const auto badMirror = writeSparse(mirrorSparse(other), true);
    EXPECT_EQ(face_ValidateLUTHidSparseTable(badMirror.data(), badMirror.size(), good.data(), good.size()),
              FD_TABLE_MIRROR);
    Sparse base(face_LoadLUTHidSparseCascade(nullptr, nullptr, good.data(), 5));
    EXPECT_FALSE(Sparse(face_LoadLUTHidSparseCascade(nullptr, base.get(), badMirror.data(), 5)));
    const auto oneStage = writeSparse(mirrorSparse({stages[0]}), true);
    EXPECT_FALSE(Sparse(face_LoadLUTHidSparseCascade(nullptr, base.get(), oneStage.data(), 5)));
}

namespace {

// The 20 x 20 windows of a W x H picture, row after row, a column every
// step / 2 pixels, with their factors from cascade c's sums.
std::vector<FDWindow> windowRows(const FDSparseCascade* c, int W, int H, int step)
{
    std::vector<FDWindow> windows;
    for (int y = 0; y + 20 <= H; ++y)
        for (int x2 = 0; x2 / 2 + 20 <= W; x2 += step)
            if (windows.empty() || windows.back().position != y * 1024 + x2 / 2)
                windows.push_back({y * 1024 + x2 / 2, -1});
    face_ComputeSparseInvVar_32shift(c, 4, windows.data(), int32_t(windows.size()));
    return windows;
}

} // namespace

// The first stages evaluated 32 neighbouring windows at a time must give
// each window the plain evaluator's result, and those that go on through
// the rest of the cascade its result and score from there: on the
// detector's own tables (frontal, profile and its mirror), on random ones,
// on one whose totals often equal its thresholds, on random stumps and on
// one feature that overflows 32 bits with a low-contrast window's factor;
// in four turns, cut to one, two and three stages, over a photo, noise, and
// cells with white edges and a flat inside (factors too large for the wide
// lanes, which the plain evaluator takes); for lists of consecutive
// windows, of every other one, of steps of one and a half, and of lone
// windows between gaps.
TEST(AFDSparseWide, FirstStagesGiveThePlainResults)
{
    std::mt19937 g(2029);
    struct Table
    {
        std::vector<uint8_t> own;
        const uint32_t* model;
        int base;   // index of the base table for a mirror, else -1
    };
    std::vector<Table> tables = {{{}, afSmallFaceSparseModelTable, -1},
                                 {{}, afSmallFaceSparseModelTable_YAW_90, -1},
                                 {{}, afSmallFaceSparseModelTable_YAW_90_mirror, 1},
                                 {{}, afBigFaceSparseModelTable, -1}};
    // Bin offsets and scales that spread the photos' windows over the bins,
    // and thresholds that let some of them through; the last table's votes
    // take a few coarse values, so that many totals equal a threshold.
    for (int t = 0; t < 4; ++t) {
        auto stages = randomSparse(g, 3);
        for (SStage& st : stages) {
            st.threshold = t == 3 ? 1000 * rnd(g, -1, 1) : -int32_t(st.features.size()) * 200;
            for (SFeature& f : st.features) {
                f.offset = rnd(g, -3000000, 3000000);
                f.scale = rnd(g, 100000, 1000000);
                if (t == 3)
                    for (auto& v : f.lut)
                        v = int16_t(1000 * rnd(g, -1, 1));
            }
        }
        tables.push_back({writeSparse(stages, false), nullptr, -1});
    }
    // Stumps with one to three steps whose thresholds sit at a zero value
    // or one beside it (features of equal granules are zero), and votes of
    // a few coarse values.
    auto stumps = randomSparse(g, 3);
    for (SStage& st : stumps) {
        st.threshold = 1000 * rnd(g, -2, 2);
        for (SFeature& f : st.features) {
            f.offset = 16384 * rnd(g, 0, 2) + rnd(g, -1, 1);
            f.scale = rnd(g, 33000000, 120000000);
            for (auto& v : f.lut)
                v = int16_t(1000 * rnd(g, -1, 1));
        }
    }
    tables.push_back({writeSparse(stumps, false), nullptr, -1});
    // One feature, an edge pixel minus an inside one, that votes for a face
    // only in its last bin: a factor outside the wide lanes' range would
    // turn it round.
    SStage edge{0, {SFeature{{code(0, 0, 0), code(5, 5, 0)}, 0, 1000000, std::vector<int16_t>(48, -1000)}}};
    edge.features[0].lut[47] = 1000;
    tables.push_back({writeSparse({edge}, false), nullptr, -1});
    std::vector<Sparse> cascades;
    for (const Table& t : tables) {
        const void* bytes = t.model ? static_cast<const void*>(t.model) : t.own.data();
        cascades.emplace_back(face_LoadLUTHidSparseCascade(
            nullptr, t.base >= 0 ? cascades[size_t(t.base)].get() : nullptr, bytes, 5));
        ASSERT_TRUE(cascades.back());
    }

    const int W = 96, H = 48;
    // Four pictures (each keeps pointers into itself, so they stay put).
    std::vector<Working> images(4, Working(W, H));
    const cv::Mat photo = cv::imread(PX_TEST_DATA_DIR "/astronaut.png", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(photo.empty());
    const cv::Rect crops[2] = {cv::Rect(0, 0, 512, 512), cv::Rect(150, 40, 160, 100)};
    for (int k = 0; k < 2; ++k) {
        cv::Mat small;
        cv::resize(photo(crops[k]), small, cv::Size(W, H), 0, 0, cv::INTER_AREA);
        for (int y = 0; y < H; ++y)
            std::memcpy(&images[size_t(k)].px[size_t(y) * W], small.ptr(y), size_t(W));
    }
    for (auto& v : images[2].px)
        v = uint8_t(g());
    // Cells of 19 pixels: white lines on a flat black inside, one pixel a
    // level up; a window on a cell sees no contrast inside but white
    // granules on its edges.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            images[3].px[size_t(y) * W + x] =
                uint8_t(x % 19 == 0 || y % 19 == 0 ? 255 : x % 19 == 5 && y % 19 == 7 ? 1 : 0);
    for (Working& wk : images)
        wk.build();

    // Column steps of the lists (in 1/2 pixels): consecutive, every other,
    // one and a half, lone windows.
    const int steps[] = {2, 4, 3, 21};
    int64_t evaluated = 0, windowsSeen = 0, lowContrast = 0, restEvaluated = 0;
    for (size_t im = 0; im < images.size(); ++im) {
        Working& wk = images[im];
        for (size_t ci = 0; ci < cascades.size(); ++ci) {
            FDSparseCascade* c = cascades[ci].get();
            wk.bind(c);
            for (int step : steps) {
                std::vector<FDWindow> windows = windowRows(c, W, H, step);
                for (int32_t stages = 1; stages <= 3; ++stages) {
                    FDSparseCascade cut = *c;
                    cut.stageCount = std::min(cut.stageCount, stages);
                    for (int r = 1; r <= 4; ++r)
                        for (bool withRest : {false, true}) {
                            // Alone the first stages read the cut cascade;
                            // with the rest, the whole one.
                            const size_t n = windows.size();
                            std::vector<int8_t> verdict(n), rest(n);
                            std::vector<int32_t> restSum(n);
                            face_SparseFirstStages(withRest ? c : &cut, windows.data(), int32_t(n), r, stages,
                                                   verdict.data(), withRest ? rest.data() : nullptr,
                                                   withRest ? restSum.data() : nullptr);
                            for (size_t i = 0; i < n; ++i) {
                                const FDWindow& w = windows[i];
                                int32_t score = 0;
                                const int32_t plain = runSparseClassifier_32shift(&cut, &w, r, &score, 0);
                                ASSERT_EQ(face_SparseResultOf(&cut, &w, r, verdict[i]), plain)
                                    << "image " << im << " cascade " << ci << " step " << step << " stages "
                                    << stages << " turn " << r << " window " << w.position % 1024 << ","
                                    << w.position / 1024 << " verdict " << int(verdict[i]);
                                if (verdict[i] != FD_SPARSE_UNKNOWN && verdict[i] <= 0) {
                                    ASSERT_EQ(plain, verdict[i]);
                                }
                                if (withRest && plain > 0 && c->stageCount > stages) {
                                    int32_t wantScore = -1, gotScore = -2;
                                    const int32_t want = runSparseClassifier_32shift(c, &w, r, &wantScore, stages);
                                    ASSERT_EQ(face_SparseRestOf(c, &w, r, stages, rest[i], restSum[i], &gotScore),
                                              want)
                                        << "image " << im << " cascade " << ci << " step " << step << " stages "
                                        << stages << " turn " << r << " rest " << int(rest[i]);
                                    ASSERT_EQ(gotScore, wantScore);
                                    restEvaluated += rest[i] != FD_SPARSE_UNKNOWN;
                                }
                                evaluated += verdict[i] != FD_SPARSE_UNKNOWN;
                                lowContrast += w.factor > (1 << 22);
                            }
                            windowsSeen += int64_t(n);
                        }
                }
            }
        }
    }
    // Where the processor allows it, most windows were evaluated wide (the
    // lone ones and the last rows' blocks are not); the flat patches gave
    // factors beyond the wide lanes' range.
    if (face_SparseWideActive()) {
        EXPECT_GT(evaluated, windowsSeen / 2);
        EXPECT_GT(restEvaluated, 1000);
    }
    EXPECT_GT(lowContrast, 0);
    // Forced plain, nothing is evaluated wide.
    face_SetSparseWide(false);
    std::vector<int8_t> verdict(4, 0);
    const FDWindow few[4] = {{0, 100}, {1, 100}, {2, 100}, {3, 100}};
    face_SparseFirstStages(cascades[0].get(), few, 4, 1, 2, verdict.data());
    face_SetSparseWide(true);
    for (int8_t v : verdict)
        EXPECT_EQ(v, FD_SPARSE_UNKNOWN);
}


// The wide evaluator leaves off the lanes the search's walk is sure to skip
// (a window right after one it evaluated and found rejected by a first
// stage): what it leaves must be only such windows. Over two photos, the
// detector's own tables in four turns, lists of consecutive windows, of
// steps of one and a half, and with some windows marked off (factor 0, as
// an earlier turn marks its skips), the walk as the search walks (a gap
// under 2 beside a rejection) must find every window it evaluates finished
// where the wide evaluator took it: its first stages' verdict final, and
// for a window that passed them, the rest evaluated (but in the last rows,
// whose blocks may reach past the planes' end). The windows it skips
// include some left unfinished (the road is taken), and every result is
// still the plain evaluator's.
TEST(AFDSparseWide, OnlyWindowsTheWalkSkipsAreLeftUnfinished)
{
    std::vector<Sparse> cascades;
    cascades.emplace_back(face_LoadLUTHidSparseCascade(nullptr, nullptr, afSmallFaceSparseModelTable, 5));
    cascades.emplace_back(face_LoadLUTHidSparseCascade(nullptr, nullptr, afSmallFaceSparseModelTable_YAW_90, 5));
    cascades.emplace_back(
        face_LoadLUTHidSparseCascade(nullptr, cascades[1].get(), afSmallFaceSparseModelTable_YAW_90_mirror, 5));
    cascades.emplace_back(face_LoadLUTHidSparseCascade(nullptr, nullptr, afBigFaceSparseModelTable, 5));
    for (const Sparse& c : cascades)
        ASSERT_TRUE(c);

    const int W = 200, H = 120;
    std::vector<Working> images(2, Working(W, H));
    const char* const photos[2] = {PX_TEST_DATA_DIR "/coffee.png", PX_TEST_DATA_DIR "/astronaut.png"};
    for (int k = 0; k < 2; ++k) {
        const cv::Mat photo = cv::imread(photos[k], cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(photo.empty()) << photos[k];
        cv::Mat small;
        cv::resize(photo, small, cv::Size(W, H), 0, 0, cv::INTER_AREA);
        for (int y = 0; y < H; ++y)
            std::memcpy(&images[size_t(k)].px[size_t(y) * W], small.ptr(y), size_t(W));
        images[size_t(k)].build();
    }

    struct List
    {
        int step;        // column step in 1/2 pixels
        int markedOff;   // every n-th window's factor zeroed (0: none)
    };
    const List lists[] = {{2, 0}, {3, 0}, {2, 7}};
    const int32_t stages = 3;
    int64_t walked = 0, skippedUnfinished = 0;
    for (size_t im = 0; im < images.size(); ++im) {
        Working& wk = images[im];
        for (size_t ci = 0; ci < cascades.size(); ++ci) {
            FDSparseCascade* c = cascades[ci].get();
            wk.bind(c);
            FDSparseCascade cut = *c;
            cut.stageCount = std::min(cut.stageCount, stages);
            for (const List& list : lists) {
                std::vector<FDWindow> windows = windowRows(c, W, H, list.step);
                if (list.markedOff)
                    for (size_t i = 0; i < windows.size(); i += size_t(list.markedOff))
                        windows[i].factor = 0;
                const size_t n = windows.size();
                for (int r = 1; r <= 4; ++r) {
                    std::vector<int8_t> verdict(n), rest(n);
                    std::vector<int32_t> restSum(n);
                    face_SparseFirstStages(c, windows.data(), int32_t(n), r, stages, verdict.data(), rest.data(),
                                           restSum.data());
                    int32_t previous = 1, last = -(1 << 30);
                    for (size_t i = 0; i < n; ++i) {
                        const FDWindow& w = windows[i];
                        if (w.factor == 0)
                            continue;
                        const int8_t v = verdict[i];
                        int32_t score = 0;
                        const int32_t plain = runSparseClassifier_32shift(&cut, &w, r, &score, 0);
                        ASSERT_EQ(face_SparseResultOf(&cut, &w, r, v), plain);
                        if (previous <= 0 && previous > -stages && w.position - last < 2) {
                            skippedUnfinished += v != FD_SPARSE_UNKNOWN && ((v > 0 && v < stages) ||
                                                                            (v == stages && rest[i] == FD_SPARSE_UNKNOWN));
                            continue;
                        }
                        ++walked;
                        // (The last rows' blocks can reach past the planes'
                        // end in a later stage, which the plain evaluator
                        // finishes whatever the walk does.)
                        if (v != FD_SPARSE_UNKNOWN && w.position / 1024 < H - 21) {
                            ASSERT_TRUE(v <= 0 || v == stages)
                                << "photo " << im << " cascade " << ci << " step " << list.step << " turn " << r
                                << " window " << w.position % 1024 << "," << w.position / 1024 << " verdict "
                                << int(v);
                            if (v == stages && c->stageCount > stages) {
                                ASSERT_NE(rest[i], FD_SPARSE_UNKNOWN)
                                    << "photo " << im << " cascade " << ci << " turn " << r << " window "
                                    << w.position % 1024 << "," << w.position / 1024;
                            }
                        }
                        previous = plain;
                        last = w.position;
                    }
                }
            }
        }
    }
    EXPECT_GT(walked, 10000);
    if (face_SparseWideActive()) {
        EXPECT_GT(skippedUnfinished, 100);
    }
}
