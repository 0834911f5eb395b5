// The LUT-Haar cascade on random valid tables against a brute-force
// reference that sums the pixels of every scaled and turned rectangle, the
// quarter and half turns against turned patches, mirrors against mirrored
// patches, and the table validator on broken tables.
#include "fd_test_haar.h"

#include "face/detect/AFDHaar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace fdtest;

namespace {

// Scales 2.0736, 1.728, 1.44, 1.2 and 1.0 in 10-bit fixed point, the
// scaled window sides and the variance windows (first row and column, side).
const int kF[5] = {2123, 1769, 1474, 1228, 1024};
// The base window of 20 times the scale, rounded: 20 x 2.0736 = 41.47 gives 41, and 20 x 1.728 =
// 34.56 gives 35. Turned rectangles are measured against this side.
const int kSide[5] = {41, 35, 29, 24, 20};
// The variance window leaves out the border of the detection window. At base scale it starts at 1
// and has side 18, so one pixel stays free around it; the other entries are 1 and 18 scaled and
// rounded.
const int kVarStart[5] = {2, 2, 1, 1, 1};
const int kVarSide[5] = {37, 31, 26, 22, 18};

constexpr int P = 56;   // patch side
// The largest window, 41 on a side, ends at 44 and 45 and so fits the patch of 56. The two offsets
// differ, so swapped coordinates would show up as wrong sums.
constexpr int WX = 3, WY = 4;

// The image headers point into the object's own vectors, so a copied Patch still refers to the
// sums of its source until integrate() is called on it.
struct Patch
{
    std::vector<uint8_t> px = std::vector<uint8_t>(P * P);
    std::vector<int32_t> sum = std::vector<int32_t>((P + 1) * (P + 1));
    std::vector<int32_t> sq = std::vector<int32_t>((P + 1) * (P + 1));
    FDImage sumImg{32, P + 1, P + 1, FD_DEPTH_32S, 1, (P + 1) * 4, nullptr};
    FDImage sqImg{32, P + 1, P + 1, FD_DEPTH_32S, 1, (P + 1) * 4, nullptr};
    int at(int x, int y) const { return px[size_t(y) * P + x]; }
    void integrate()
    {
        // Entry (x, y) is the sum over the pixels strictly above and to the left, so row 0 and
        // column 0 are zero. Summing afresh for each entry is slow but independent of the integral
        // code.
        for (int y = 0; y <= P; ++y)
            for (int x = 0; x <= P; ++x) {
                int64_t s = 0, q = 0;
                for (int j = 0; j < y; ++j)
                    for (int i = 0; i < x; ++i) {
                        s += at(i, j);
                        q += at(i, j) * at(i, j);
                    }
                sum[size_t(y) * (P + 1) + x] = int32_t(s);
                // The largest sum of squares is 56 x 56 x 255 x 255 = 203918400, which fits in 32
                // bits.
                sq[size_t(y) * (P + 1) + x] = int32_t(q);
            }
        // Done here and not at construction, so that a copy gets headers for its own data.
        sumImg.data = reinterpret_cast<uint8_t*>(sum.data());
        sqImg.data = reinterpret_cast<uint8_t*>(sq.data());
    }
};

Patch randomPatch(std::mt19937& g, int lo = 0, int hi = 255)
{
    Patch p;
    for (auto& v : p.px)
        v = uint8_t(rnd(g, lo, hi));
    p.integrate();
    // Returning moves the vectors or builds them in place. Their buffers stay where they are, so
    // the pointers set by integrate() remain right.
    return p;
}

struct WRect
{
    // The group says which rectangles are shifted together after a quarter turn: those of group 0
    // move as one, groups 1 and 2 each on their own.
    int x, y, w, h, weight, group;
};

// The feature's weighted rectangles at scale f in the upright window.
std::vector<WRect> scaledRects(const HFeature& ft, int f)
{
    // Rounds to nearest in 10-bit fixed point: at scale 1769, length 3 gives (5307 + 512) >> 10 =
    // 5. A third is taken from the rounded length with 1365 / 4096, so 10 becomes 3, and a half is
    // rounded up, so 5 becomes 3.
    auto R = [f](int v) { return (f * v + 512) >> 10; };
    auto third = [&](int v) { return (R(v) * 1365 + 2048) >> 12; };
    auto half = [&](int v) { return (R(v) + 1) >> 1; };
    const HRect a = ft.r[0], b = ft.r[1], c = ft.r[2];
    // In each kind the weights times the areas add up to zero, so a change in overall brightness
    // leaves the value alone. Kind 8, for example, has -1 on 3t columns and 3 on t columns.
    switch (ft.kind) {
    case 1: {
        // Both halves are placed from the shared seam s, so rounding cannot open a gap or an
        // overlap. With scale 1228, a.x = 2, a.w = 10 and b.w = 5, u is 6 and s is 8, which gives
        // columns 2..7 and 8..13.
        const int u = half(a.w), H = R(a.h), s = R(a.x + b.w), y = R(a.y);
        return {{s - u, y, u, H, 1, 0}, {s, y, u, H, -1, 0}};
    }
    case 2: {
        const int v = half(a.h), W = R(b.w), s = R(a.y + b.h), x = R(a.x);
        return {{x, s - v, W, v, 1, 0}, {x, s, W, v, -1, 0}};
    }
    case 3: {
        // The whole is built as three times the rounded third and laid around the middle part.
        // Scaling the whole on its own could give a width that is not a multiple of t, and the
        // weights would no longer cancel.
        const int t = third(a.w), H = R(a.h), m = R(b.x), y = R(b.y);
        return {{m - t, y, 3 * t, H, -1, 0}, {m, y, t, H, 3, 0}};
    }
    case 4: {
        const int t = third(a.h), W = R(b.w), m = R(b.y), x = R(b.x);
        return {{x, m - t, W, 3 * t, -1, 0}, {x, m, W, t, 3, 0}};
    }
    case 5: {
        // Four equal quarters around one centre, with the two on each diagonal sharing a sign.
        const int u = half(a.w), v = half(a.h), cx = R(c.x), cy = R(c.y);
        return {{cx - u, cy - v, u, v, 1, 0}, {cx, cy, u, v, 1, 0}, {cx, cy - v, u, v, -1, 0}, {cx - u, cy, u, v, -1, 0}};
    }
    case 6: {
        // Twice the width is scaled and then halved with rounding up, which can differ from
        // scaling the width once.
        const int u = (((2 * f * a.w + 512) >> 10) + 1) >> 1, v = (((2 * f * a.h + 512) >> 10) + 1) >> 1;
        int fx, fy, sx, sy;
        // The placement of b relative to a decides the anchors. Stacked, side by side or shifted
        // by half a height, both parts are scaled from their own corners. When they touch at a
        // corner, both are laid from that common corner, so they still meet after rounding.
        if (b.x == a.x) { fx = R(a.x); fy = R(a.y); sx = R(a.x); sy = R(b.y); }
        else if (b.y == a.y) { fx = R(a.x); fy = R(a.y); sx = R(b.x); sy = R(a.y); }
        else if (b.y - a.y == a.h / 2) { fx = R(a.x); fy = R(a.y); sx = R(b.x); sy = R(b.y); }
        else if (a.x < b.x) { sx = R(b.x); sy = R(b.y); fx = sx - u; fy = sy - v; }
        else { const int cx = R(b.x + a.w), cy = R(b.y); fx = cx; fy = cy - v; sx = cx - u; sy = cy; }
        return {{fx, fy, u, v, -1, 1}, {sx, sy, u, v, 1, 2}};
    }
    case 7: {
        // The second part is the first with its sides exchanged, H wide and W high. Both areas are
        // W x H, so weights of -1 and 1 cancel.
        const int W = R(a.w), H = R(a.h);
        int fx, fy, sx, sy;
        if (a.x < b.x) { sx = R(b.x); sy = R(b.y); fx = sx - W; fy = sy - H; }
        else { const int cx = R(b.x + b.w), cy = R(b.y); fx = cx; fy = cy - H; sx = cx - H; sy = cy; }
        return {{fx, fy, W, H, -1, 1}, {sx, sy, H, W, 1, 2}};
    }
    case 8: {
        // Unlike kind 3, the narrow part is scaled from its own position, and the two parts form
        // separate groups that can shift apart in a quarter turn.
        const int t = third(a.w), H = R(a.h);
        return {{R(a.x), R(a.y), 3 * t, H, -1, 1}, {R(b.x), R(a.y), t, H, 3, 2}};
    }
    case 9: {
        const int t = third(a.h), W = R(b.w);
        return {{R(a.x), R(a.y), W, 3 * t, -1, 1}, {R(a.x), R(b.y), W, t, 3, 2}};
    }
    case 10: {
        // Dividing by 4096 scales and quarters in one step: at scale 1024 a width of 8 gives 8704
        // >> 12 = 2. The rest is the three quarters without the part, so it starts one quarter
        // later when the part is the first quarter.
        const int q = (f * a.w + 512) >> 12, H = R(a.h), rest = R(a.x) + (b.x == a.x ? q : 0);
        return {{rest, R(a.y), 3 * q, H, -1, 1}, {R(b.x), R(a.y), q, H, 3, 2}};
    }
    default: {
        // Here the part lies inside the whole and is counted in both, so it needs weight 4 against
        // the -1 on four quarters, where kind 10 needs 3.
        const int q = (f * a.h + 512) >> 12, W = R(b.w);
        return {{R(a.x), R(a.y), W, 4 * q, -1, 1}, {R(a.x), R(b.y), W, q, 4, 2}};
    }
    }
}

// Turned by rotation r in a window of side s; quarter turns keep each group
// from starting before the window.
std::vector<WRect> turned(std::vector<WRect> v, int r, int s)
{
    for (auto& q : v) {
        // The copy keeps the old position and size readable while q is overwritten.
        const WRect o = q;
        // With side 20, a rectangle at (2, 3) of size 5 x 4 moves to (3, 13) with size 4 x 5 in
        // rotation 2 and to (13, 2) in rotation 3. Rotation 1 changes nothing.
        if (r == 2) q = {o.y, s - o.x - o.w, o.h, o.w, o.weight, o.group};
        if (r == 3) q = {s - o.y - o.h, o.x, o.h, o.w, o.weight, o.group};
        if (r == 4) q = {s - o.x - o.w, s - o.y - o.h, o.w, o.h, o.weight, o.group};
    }
    // Rounding can make a scaled rectangle reach past the window side, and a quarter turn then
    // gives it a negative start. The half turn gets no such shift, so the two must not be treated
    // alike.
    if (r == 2 || r == 3)
        for (int g = 0; g <= 2; ++g) {
            int minX = 1 << 20, minY = 1 << 20;
            for (const auto& q : v)
                if (q.group == g) {
                    minX = std::min(minX, q.x);
                    minY = std::min(minY, q.y);
                }
            for (auto& q : v)
                if (q.group == g) {
                    // The whole group moves by the same amount, which keeps its rectangles in
                    // place relative to one another. A group that starts at or after 0 does not
                    // move.
                    q.x += std::max(0, -minX);
                    q.y += std::max(0, -minY);
                }
        }
    return v;
}

int64_t pixelSum(const Patch& p, int wx, int wy, const WRect& q)
{
    int64_t s = 0;
    for (int y = q.y; y < q.y + q.h; ++y)
        for (int x = q.x; x < q.x + q.w; ++x) {
            // Patch::at has no bounds check, so a rectangle that leaves the patch is reported
            // here.
            EXPECT_TRUE(wx + x >= 0 && wx + x < P && wy + y >= 0 && wy + y < P);
            s += p.at(wx + x, wy + y);
        }
    return s;
}

int refBin(int64_t x)
{
    if (x < -(1 << 20)) return 0;
    // 0x5F00000 is 95 x 2^20. From there on the formula below would give 48, one past the last of
    // the 48 bins.
    if (x >= 0x5F00000) return 47;
    // Bins are 2^21 wide and centred on multiples of that width, so the added 2^20 rounds to
    // nearest: 3 x 2^20 gives bin 2.
    return int((x + (1 << 20)) >> 21);
}

// Inverse deviation of the window at scale index i; 0 for a flat window.
int32_t refInvDev(const Patch& p, int wx, int wy, int i)
{
    int64_t s = 0, q = 0;
    for (int y = 0; y < kVarSide[i]; ++y)
        for (int x = 0; x < kVarSide[i]; ++x) {
            const int v = p.at(wx + kVarStart[i] + x, wy + kVarStart[i] + y);
            s += v;
            q += v * v;
        }
    // This is the squared pixel count times the variance, kept in whole numbers. It is zero
    // exactly when the pixels are equal, and such a window has no usable deviation.
    const int64_t v = int64_t(kVarSide[i]) * kVarSide[i] * q - s * s;
    if (v <= 0)
        return 0;
    // Below 2^31 the library's own table-based root is used, because its error would otherwise
    // show up as a difference in the stage sums. Above that the root comes from double, and the
    // loop that follows lowers a value that came out too large.
    int64_t d = v < (int64_t(1) << 31) ? face_ISqrt(int32_t(v)) : int64_t(std::floor(std::sqrt(double(v))));
    while (d * d > v) --d;
    // d is the pixel count times the deviation. For 324 pixels and a deviation of 50 it is 16200,
    // and 2^28 / 16200 = 16570.
    return int32_t((int64_t(1) << 28) / d);
}

int32_t refStageSum(const HStage& st, const Patch& p, int wx, int wy, int r, int i, int32_t n)
{
    int32_t total = 0;
    for (const auto& f : st.features) {
        int64_t value = 0;
        // Rectangles are scaled upright first and turned afterwards. Turning first would round
        // other numbers and could move an edge by a pixel.
        for (const auto& q : turned(scaledRects(f, kF[i]), r, kSide[i]))
            value += q.weight * pixelSum(p, wx, wy, q);
        // 8192 is half of 2^14, so the shift rounds to nearest. T is subtracted before the shift,
        // and K stretches the result over the bins. The product is formed in 64 bits because
        // inverse deviation times sum can pass 32.
        const int64_t x = ((int64_t(n) * value + (8192 - int64_t(f.T))) >> 14) * f.K;
        total += f.lut[size_t(refBin(x))];
    }
    return total;
}

struct CascadeDeleter
{
    // The release function takes the address of the pointer, and here that is the deleter's own
    // parameter.
    void operator()(FDHaarCascade* c) const { face_ReleaseLUTHidCascade(&c); }
};
using Cascade = std::unique_ptr<FDHaarCascade, CascadeDeleter>;

// A mirror is loaded with its base, whose block B it shares, so the base must outlive it. In the
// tests the base is declared first and is therefore destroyed last. The pointer is empty when the
// loader refuses the table.
Cascade load(const std::vector<uint8_t>& table, const FDHaarCascade* base = nullptr, int scales = 5)
{
    return Cascade(face_LoadLUTHidCascade(nullptr, base, table.data(), scales));
}

const int32_t* windowPtr(const Patch& p, int wx, int wy)
{
    // Rows of the sum image are P + 1 wide. The result points at the window's top left corner,
    // from which the kernels apply their offsets.
    return p.sum.data() + size_t(wy) * (P + 1) + wx;
}

} // namespace

TEST(AFDHaar, StageSumsMatchPixelSumsOfTurnedRectangles)
{
    std::mt19937 g(105);
    for (int trial = 0; trial < 12; ++trial) {
        const auto stages = randomCascade(g, rnd(g, 1, 3));
        const auto table = writeTable(stages, false);
        ASSERT_EQ(face_ValidateLUTHidTable(table.data(), table.size(), nullptr, 0), FD_TABLE_OK);
        EXPECT_EQ(face_LUTHidTableLength(table.data(), false), table.size());
        Cascade c = load(table);
        ASSERT_TRUE(c);
        ASSERT_EQ(c->stageCount, int32_t(stages.size()));
        // The squares of the variance window sides, 37, 31, 26, 22 and 18.
        const int32_t areas[5] = {1369, 961, 676, 484, 324};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c->areas[i], areas[i]);
        for (int patchNo = 0; patchNo < 3; ++patchNo) {
            Patch p = randomPatch(g);
            // The cascade has to be bound to this patch's sums before a scale is set or a window
            // is run.
            face_InitialCascade(c.get(), &p.sumImg, &p.sqImg, nullptr);
            for (int i = 0; i < 5; ++i) {
                // Index 0 is the largest scale, 1.2^4 = 2.0736, and index 4 is 1.0, the same order
                // as in kF.
                afSetImagesForHaarClassifierCascade(c.get(), 0, std::pow(1.2, 4 - i));
                const int32_t n = refInvDev(p, WX, WY, i);
                for (int r = 1; r <= 4; ++r) {
                    bool passed = true;
                    int32_t margin = 0, rejectedAt = -1;
                    for (size_t k = 0; k < stages.size(); ++k) {
                        const int32_t want = refStageSum(stages[k], p, WX, WY, r, i, n);
                        const int32_t* o = c->stages[k].offsets[r - 1][i];
                        const FDHaarStage* st = &c->stages[k];
                        // Rotations count from 1 and have a kernel each, while the offset tables
                        // count from 0.
                        const int32_t got = r == 1   ? afComputeStageSum(st, o, n, windowPtr(p, WX, WY))
                                            : r == 2 ? afComputeStageSum2(st, o, n, windowPtr(p, WX, WY))
                                            : r == 3 ? afComputeStageSum3(st, o, n, windowPtr(p, WX, WY))
                                                     : afComputeStageSum4(st, o, n, windowPtr(p, WX, WY));
                        ASSERT_EQ(got, want) << "trial " << trial << " scale " << i << " rotation " << r << " stage " << k;
                        // A sum equal to the threshold rejects. The loop goes on after a rejection
                        // so that the kernels of the later stages are compared too, but the margin
                        // stops growing.
                        if (passed && want <= stages[k].threshold) {
                            passed = false;
                            rejectedAt = int32_t(k);
                        }
                        // The shift is applied stage by stage, so the bits lost differ from those
                        // of a single shift on the total.
                        if (passed)
                            margin += (want - stages[k].threshold) >> 10;
                    }
                    int32_t score = -12345;
                    // The window position travels in one 64-bit value, x in the low half and y in
                    // the high half.
                    const int32_t result = afRunLUTHaarClassifierCascade(
                        c.get(), uint64_t(WX) | uint64_t(WY) << 32, r, i, &score);
                    if (passed) {
                        EXPECT_EQ(result, 1);
                        EXPECT_EQ(score, margin / int32_t(stages.size()));
                    } else {
                        // The result is minus the index of the rejecting stage, so a rejection at
                        // stage 0 gives 0. A caller has to test for 1 or for a positive value, not
                        // for a negative one.
                        EXPECT_EQ(result, -rejectedAt);
                        EXPECT_EQ(score, -12345);
                    }
                }
            }
        }
    }
}

namespace {

// The window's content turned as rotation r reads it: the returned patch
// read in rotation r equals this one read upright.
Patch turnedPatch(const Patch& u, int r)
{
    // The copy keeps the pixels outside the window, so only the 20 x 20 content is turned.
    Patch t = u;
    const int W = 20;
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            int X = x, Y = y;
            // The same mapping as in turned(), for a rectangle of one pixel and side 20: y = 19 -
            // x here matches s - x - w there.
            if (r == 2) { X = y; Y = W - 1 - x; }
            if (r == 3) { X = W - 1 - y; Y = x; }
            if (r == 4) { X = W - 1 - x; Y = W - 1 - y; }
            t.px[size_t(WY + Y) * P + WX + X] = uint8_t(u.at(WX + x, WY + y));
        }
    // Besides new sums, this points the copied image headers at the data of t instead of u.
    t.integrate();
    return t;
}

} // namespace

TEST(AFDHaar, TurnsOnTurnedPatchesEqualTheUprightReadingAndMirrorsTheirBase)
{
    std::mt19937 g(1051);
    for (int trial = 0; trial < 10; ++trial) {
        const auto stages = randomCascade(g, 2, true);
        const auto table = writeTable(stages, false);
        Cascade c = load(table);
        const auto mirrorStages = mirrorCascade(stages);
        const auto mirrorTable = writeTable(mirrorStages, true);
        // A mirror is checked together with its base, so both tables and both lengths are passed.
        ASSERT_EQ(face_ValidateLUTHidTable(mirrorTable.data(), mirrorTable.size(), table.data(), table.size()),
                  FD_TABLE_OK);
        Cascade m = load(mirrorTable, c.get());
        ASSERT_TRUE(c && m);
        // Block B is the base's; block A the mirror's own.
        EXPECT_EQ(m->stages[1].lutB, c->stages[1].lutB);
        EXPECT_NE(m->stages[1].lutA, c->stages[1].lutA);
        const Patch upright = randomPatch(g);
        face_InitialCascade(c.get(), &upright.sumImg, &upright.sqImg, nullptr);
        afSetImagesForHaarClassifierCascade(c.get(), 0, 1.0);
        // Taken once and used for the turned and mirrored patches as well, since those hold the
        // same pixels in the variance window.
        const int32_t n = refInvDev(upright, WX, WY, 4);
        int32_t want[2];
        for (int k = 0; k < 2; ++k)
            want[k] = afComputeStageSum(&c->stages[k], c->stages[k].offsets[0][4], n, windowPtr(upright, WX, WY));
        for (int r = 2; r <= 4; ++r) {
            const Patch t = turnedPatch(upright, r);
            face_InitialCascade(c.get(), &t.sumImg, &t.sqImg, nullptr);
            // At base scale the variance window covers 1..18 of 0..19, so it lies symmetrically
            // and a turn maps it onto itself.
            EXPECT_EQ(refInvDev(t, WX, WY, 4), n);
            for (int k = 0; k < 2; ++k) {
                const int32_t* o = c->stages[k].offsets[r - 1][4];
                const int32_t got = r == 2 ? afComputeStageSum2(&c->stages[k], o, n, windowPtr(t, WX, WY))
                                    : r == 3 ? afComputeStageSum3(&c->stages[k], o, n, windowPtr(t, WX, WY))
                                             : afComputeStageSum4(&c->stages[k], o, n, windowPtr(t, WX, WY));
                // Exact equality is asked for, because at scale 1.0 a turn only moves whole pixels
                // and no rounding comes in.
                EXPECT_EQ(got, want[k]) << "rotation " << r << " stage " << k;
            }
        }
        // The mirror on the left-right mirrored window.
        Patch mirrored = upright;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                mirrored.px[size_t(WY + y) * P + WX + x] = uint8_t(upright.at(WX + 19 - x, WY + y));
        mirrored.integrate();
        // The mirror is a cascade of its own and needs its own binding to the mirrored sums; the
        // scale stays at the 1.0 that index 4 stands for.
        face_InitialCascade(m.get(), &mirrored.sumImg, &mirrored.sqImg, nullptr);
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(afComputeStageSum(&m->stages[k], m->stages[k].offsets[0][4], n, windowPtr(mirrored, WX, WY)),
                      want[k]);
    }
}

TEST(AFDHaar, FlatAndLowContrastWindowsThresholdAndScaleCountOne)
{
    std::mt19937 g(1052);
    const auto stages = randomCascade(g, 3);
    const auto table = writeTable(stages, false);
    Cascade c = load(table);
    // Flat: rejected before any stage, score 0.
    Patch flat;
    // Equal pixels give a variance of zero, so there is no deviation to normalise with.
    std::fill(flat.px.begin(), flat.px.end(), uint8_t(90));
    flat.integrate();
    face_InitialCascade(c.get(), &flat.sumImg, &flat.sqImg, nullptr);
    afSetImagesForHaarClassifierCascade(c.get(), 0, 1.0);
    int32_t score = 9;
    EXPECT_EQ(afRunLUTHaarClassifierCascade(c.get(), uint64_t(WX) | uint64_t(WY) << 32, 1, 4, &score), 0);
    EXPECT_EQ(score, 0);
    // A refused rotation or scale index leaves the score.
    score = 9;
    // A refused call returns 0, as does a rejection at stage 0 or a flat window. The untouched
    // score tells it from the flat case, where the score was set to 0.
    EXPECT_EQ(afRunLUTHaarClassifierCascade(c.get(), uint64_t(WX) | uint64_t(WY) << 32, 5, 4, &score), 0);
    EXPECT_EQ(afRunLUTHaarClassifierCascade(c.get(), uint64_t(WX) | uint64_t(WY) << 32, 0, 4, &score), 0);
    EXPECT_EQ(afRunLUTHaarClassifierCascade(c.get(), uint64_t(WX) | uint64_t(WY) << 32, 1, 5, &score), 0);
    EXPECT_EQ(score, 9);
    // Low contrast inside the variance window, extremes on the border: huge
    // normalised values, bins clamped, the votes still the reference's.
    for (int trial = 0; trial < 20; ++trial) {
        Patch low;
        for (int y = 0; y < P; ++y)
            for (int x = 0; x < P; ++x) {
                // At scale 1.0 these pixels lie inside the detection window but outside the
                // variance window, so they enter the rectangle sums without raising the deviation.
                const bool border = x == WX || y == WY || x == WX + 19 || y == WY + 19;
                // About one inner pixel in fifty is 101 instead of 100, which keeps the deviation
                // far below 1 and the inverse deviation very large.
                low.px[size_t(y) * P + x] = uint8_t(border ? (g() % 2 ? 255 : 0) : 100 + (g() % 50 == 0));
            }
        low.integrate();
        face_InitialCascade(c.get(), &low.sumImg, &low.sqImg, nullptr);
        afSetImagesForHaarClassifierCascade(c.get(), 0, 1.0);
        const int32_t n = refInvDev(low, WX, WY, 4);
        for (int r = 1; r <= 4; ++r)
            for (size_t k = 0; k < stages.size(); ++k) {
                const int32_t* o = c->stages[k].offsets[r - 1][4];
                const int32_t got = r == 1   ? afComputeStageSum(&c->stages[k], o, n, windowPtr(low, WX, WY))
                                    : r == 4 ? afComputeStageSum4(&c->stages[k], o, n, windowPtr(low, WX, WY))
                                    : r == 2 ? afComputeStageSum2(&c->stages[k], o, n, windowPtr(low, WX, WY))
                                             : afComputeStageSum3(&c->stages[k], o, n, windowPtr(low, WX, WY));
                ASSERT_EQ(got, refStageSum(stages[k], low, WX, WY, r, 4, n));
            }
    }
    // A stage sum equal to its threshold fails; one below it passes.
    Patch p = randomPatch(g);
    face_InitialCascade(c.get(), &p.sumImg, &p.sqImg, nullptr);
    afSetImagesForHaarClassifierCascade(c.get(), 0, 1.0);
    const int32_t n = refInvDev(p, WX, WY, 4);
    const int32_t s0 = afComputeStageSum(&c->stages[0], c->stages[0].offsets[0][4], n, windowPtr(p, WX, WY));
    // Writing the measured sum into the loaded cascade puts the window exactly on the limit.
    c->stages[0].threshold = s0;
    EXPECT_EQ(afRunLUTHaarClassifierCascade(c.get(), uint64_t(WX) | uint64_t(WY) << 32, 1, 4, &score), 0);
    c->stages[0].threshold = s0 - 1;
    // Stage 0 now passes. A later stage may still reject, but that gives -1 or -2, so anything but
    // 0 shows that stage 0 let the window through.
    EXPECT_NE(afRunLUTHaarClassifierCascade(c.get(), uint64_t(WX) | uint64_t(WY) << 32, 1, 4, &score), 0);
    // One scale: area 324 and the offsets of scale 1.0.
    Cascade one = load(table, nullptr, 1);
    // A cascade loaded with one scale has scale 1.0 at index 0, while in the one with five scales
    // it is at index 4.
    face_InitialCascade(one.get(), &p.sumImg, &p.sqImg, nullptr);
    EXPECT_EQ(one->areas[0], 324);
    size_t ints = 0;
    for (int k = 0; k < 11; ++k)
        ints += size_t(c->stages[0].kindCount[k]) * (k == 6 ? 6 : k == 5 || k >= 7 ? 4 : 3);
    for (int r = 0; r < 4; ++r)
        for (size_t q = 0; q < ints; ++q)
            ASSERT_EQ(one->stages[0].offsets[r][0][q], c->stages[0].offsets[r][4][q]);
}

TEST(AFDHaar, ValidatorRejectsBrokenTablesAndLoaderRefusesMismatchedMirrors)
{
    std::mt19937 g(1053);
    const auto stages = randomCascade(g, 2);
    const auto good = writeTable(stages, false);
    ASSERT_EQ(face_ValidateLUTHidTable(good.data(), good.size(), nullptr, 0), FD_TABLE_OK);
    // Each call works on a fresh copy of the stages, so a broken table carries one change and the
    // code it gives belongs to that change.
    auto broken = [&](auto change) {
        auto s = stages;
        change(s);
        return writeTable(s, false);
    };
    // Returns a reference into the copy, so the edit ends up in the table. If stage 0 has no
    // feature of the kind, its first feature is returned.
    auto firstOf = [](std::vector<HStage>& s, int kind) -> HFeature& {
        for (auto& f : s[0].features)
            if (f.kind == kind)
                return f;
        return s[0].features[0];
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> table;
        int code;
    };
    std::vector<Case> cases;
    // The two parts of kind 6 have to be of equal size.
    cases.push_back({"kind 6 widths differ", broken([&](auto& s) { firstOf(s, 6).r[1].w = firstOf(s, 6).r[0].w + 1; }),
                     FD_TABLE_PLACEMENT});
    cases.push_back({"kind 7 widths equal", broken([&](auto& s) { auto& f = firstOf(s, 7); f.r[1].w = f.r[0].w; }),
                     FD_TABLE_PLACEMENT});
    // The right edge comes to 21 in a window of 20. Both rectangles are moved alike, so their
    // relation to each other still holds and the window limit is what breaks.
    cases.push_back({"rectangle leaves the window", broken([&](auto& s) { auto& f = firstOf(s, 2); f.r[0].x = 21 - f.r[0].w; f.r[1].x = f.r[0].x; }),
                     FD_TABLE_PLACEMENT});
    // The part has to be half as wide as the whole, and here it is as wide.
    cases.push_back({"kind 1 part not half", broken([&](auto& s) { auto& f = firstOf(s, 1); f.r[1].w = f.r[0].w; }),
                     FD_TABLE_PLACEMENT});
    cases.push_back({"kind 3 middle off centre", broken([&](auto& s) { auto& f = firstOf(s, 3); f.r[1].x = f.r[0].x; }),
                     FD_TABLE_PLACEMENT});
    cases.push_back({"empty rectangle", broken([&](auto& s) { auto& f = firstOf(s, 9); f.r[0].h = 0; f.r[1].h = 0; }),
                     FD_TABLE_PLACEMENT});
    cases.push_back({"bin scale 0", broken([&](auto& s) { firstOf(s, 4).K = 0; }), FD_TABLE_RANGE});
    cases.push_back({"bias beyond 31 bits", broken([&](auto& s) { firstOf(s, 4).T = -2140000000; }), FD_TABLE_RANGE});
    auto counts = good;
    int32_t n;
    // Copying the bytes avoids reading an int through a byte pointer, which might be misaligned.
    std::memcpy(&n, counts.data() + 16, 4);
    // One more than the features that follow, with the length of the table unchanged.
    n += 1;
    std::memcpy(counts.data() + 16, &n, 4);
    cases.push_back({"feature count off", counts, FD_TABLE_COUNTS});
    auto noStages = good;
    std::memset(noStages.data() + 4, 0, 4);
    cases.push_back({"no stages", noStages, FD_TABLE_HEADER});
    auto narrow = good;
    // This makes one window side 19 while the other stays 20.
    narrow[12] = 19;
    cases.push_back({"window not square", narrow, FD_TABLE_HEADER});
    for (const auto& c : cases)
        EXPECT_EQ(face_ValidateLUTHidTable(c.table.data(), c.table.size(), nullptr, 0), c.code) << c.what;
    // One missing byte is enough, so the length is compared exactly and the data is not just read
    // as far as it goes.
    EXPECT_EQ(face_ValidateLUTHidTable(good.data(), good.size() - 1, nullptr, 0), FD_TABLE_LENGTH);
    EXPECT_EQ(face_ValidateLUTHidTable(good.data(), 40, nullptr, 0), FD_TABLE_LENGTH);
    EXPECT_EQ(face_ValidateLUTHidTable(nullptr, 0, nullptr, 0), FD_TABLE_HEADER);

    // A mirror whose kind counts differ from its base's.
    auto other = stages;
    // One more feature of kind 3 in the second stage, while the number of stages still agrees with
    // the base.
    other[1].features.push_back(randomFeature(3, g));
    // Puts the new feature next to the others of its kind, so the order by kind holds and the
    // counts are the one thing that differs from the base.
    std::stable_sort(other[1].features.begin(), other[1].features.end(),
                     [](const HFeature& a, const HFeature& b) { return a.kind < b.kind; });
    const auto badMirror = writeTable(mirrorCascade(other), true);
    EXPECT_EQ(face_ValidateLUTHidTable(badMirror.data(), badMirror.size(), good.data(), good.size()), FD_TABLE_MIRROR);
    Cascade base = load(good);
    // The loader has to notice the mismatch by itself, without the validator being run first.
    EXPECT_FALSE(load(badMirror, base.get()));
    // A single stage against a base of two.
    const auto shortMirror = writeTable(mirrorCascade({stages[0]}), true);
    EXPECT_FALSE(load(shortMirror, base.get()));
    const auto goodMirror = writeTable(mirrorCascade(stages), true);
    EXPECT_EQ(face_ValidateLUTHidTable(goodMirror.data(), goodMirror.size(), good.data(), good.size()), FD_TABLE_OK);
    // The temporary mirror is released at the end of this statement, before its base.
    EXPECT_TRUE(load(goodMirror, base.get()));
}

TEST(AFDHaar, SquareRootAndBins)
{
    // A negative argument gives -1 and not a root. The others try both sides of a perfect square,
    // 255 and 256, and values that are cut down, such as 31 for 1000.
    const std::pair<int32_t, int32_t> roots[] = {{0, 0}, {1, 1}, {255, 15}, {256, 16}, {1000, 31}, {65535, 255},
                                                 {1 << 30, 32768}, {-1, -1}};
    for (auto [x, r] : roots)
        EXPECT_EQ(face_ISqrt(x), r) << x;
    // The small addition keeps perfect squares from falling one short through rounding. The
    // largest entry is 255, for 16 x 15.97 = 255.5.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(afSquareRootTable[i], int(std::floor(16 * std::sqrt(double(i)) + 1e-9))) << i;
    // About eight significant bits everywhere.
    std::mt19937 g(1060);
    for (int i = 0; i < 100000; ++i) {
        // The random shift spreads the values over the magnitudes; without it nearly all of them
        // would be close to 2^31.
        const int32_t x = int32_t(g() & 0x7FFFFFFF) >> (g() % 31);
        const double s = std::sqrt(double(x));
        // The 32-bit root may be off by s / 64 + 1, whereas the 64-bit one below has to be the
        // exact integer root.
        ASSERT_LE(std::abs(face_ISqrt(x) - s), s / 64 + 1) << x;
        const uint64_t v = (uint64_t(g()) << 32 | g()) >> (g() % 64);
        const uint64_t r = face_ISqrt64(v);
        ASSERT_LE(r * r, v);
        // For the largest root, 2^32 - 1, the next square is 2^64 and would wrap to 0 in 64 bits.
        ASSERT_GT((unsigned __int128)(r + 1) * (r + 1), v);
    }
    // Pairs on both sides of the first bin limit and of the clamp. Values far outside 32 bits must
    // clamp as well and not be cut to their low half.
    const std::pair<int64_t, int32_t> bins[] = {{-(1 << 20) - 1, 0}, {-(1 << 20), 0}, {(1 << 20) - 1, 0},
                                                {1 << 20, 1}, {0x5F00000 - 1, 47}, {0x7FFFFFFF, 47},
                                                {int64_t(1) << 40, 47}, {-(int64_t(1) << 40), 0}};
    for (auto [x, b] : bins)
        EXPECT_EQ(face_LUTBin(x), b) << x;
}

TEST(AFDHaar, SixteenBitRoadMatchesTheReferenceAtBaseScale)
{
    std::mt19937 g(1054);
    // The two row lengths are 2^8 and 2^9, matching the kernels whose names end in _8 and _9.
    for (int stride : {256, 512}) {
        for (int trial = 0; trial < 4; ++trial) {
            const auto stages = randomCascade(g, 3);
            const auto table = writeTable(stages, false);
            Cascade c = load(table);
            // Small values keep every rectangle's sum below 2^16.
            Patch p = randomPatch(g, 0, 60);
            // Rows are longer than the patch, so the columns after P stay zero.
            std::vector<uint16_t> s16(size_t(stride) * (P + 1));
            std::vector<int32_t> sq(size_t(stride) * (P + 1));
            for (int y = 0; y <= P; ++y)
                for (int x = 0; x <= P; ++x) {
                    // The running sums can reach 56 x 56 x 60 = 188160 and wrap at 2^16. A
                    // rectangle's sum is a difference of its corners, so it still comes out right
                    // modulo 2^16, and it is exact as long as the true sum is smaller than that.
                    s16[size_t(y) * stride + x] = uint16_t(p.sum[size_t(y) * (P + 1) + x]);
                    sq[size_t(y) * stride + x] = p.sq[size_t(y) * (P + 1) + x];
                }
            FDImage s16Img{32, stride, P + 1, FD_DEPTH_16S, 1, stride * 2, reinterpret_cast<uint8_t*>(s16.data())};
            FDImage sqImg{32, stride, P + 1, FD_DEPTH_32S, 1, stride * 4, reinterpret_cast<uint8_t*>(sq.data())};
            face_InitialCascade(c.get(), &p.sumImg, &sqImg, &s16Img);
            afSetImagesForHaarClassifierCascade(c.get(), 0, 1.0);
            // The offset counts elements of the wide rows: 4 x 256 + 3 = 1027, or 2051 with rows
            // of 512. The -1 shows that ComputeInvVar_FD has really filled in the value.
            FDHaarShortWindow w{WY * stride + WX, -1};
            ComputeInvVar_FD(c.get(), 0, &w, 1);
            const int32_t n = refInvDev(p, WX, WY, 4);
            ASSERT_EQ(w.invDev, n);
            for (int r = 1; r <= 4; ++r) {
                int32_t margin = 0, result = 1;
                for (size_t k = 0; k < stages.size(); ++k) {
                    const int32_t want = refStageSum(stages[k], p, WX, WY, r, 4, n);
                    const uint32_t* packed = c->stages[k].packed[r - 1][0];
                    const uint16_t* win = s16.data() + w.offset;
                    using K = int32_t (*)(const FDHaarStage*, const uint32_t*, int32_t, const uint16_t*);
                    const K k8[4] = {afComputeShortStageSum_8, afComputeShortStageSum2_8, afComputeShortStageSum3_8,
                                     afComputeShortStageSum4_8};
                    const K k9[4] = {afComputeShortStageSum_9, afComputeShortStageSum2_9, afComputeShortStageSum3_9,
                                     afComputeShortStageSum4_9};
                    // Stage 0 is compared here too, although the run below starts after it.
                    ASSERT_EQ((stride == 256 ? k8 : k9)[r - 1](&c->stages[k], packed, n, win), want)
                        << "stride " << stride << " rotation " << r << " stage " << k;
                    if (k >= 1 && result == 1) {
                        if (want <= stages[k].threshold)
                            result = -int32_t(k);
                        else
                            margin += (want - stages[k].threshold) >> 10;
                    }
                }
                // From stage 1: the earlier stage's margin is not counted,
                // the divisor is the full count.
                int32_t score = -5;
                // The classifier gets the window list, the slot, the rotation and, last, the stage
                // to start from.
                const int32_t got = stride == 256 ? runClassifier_8(c.get(), &w, 0, r, &score, 1)
                                                  : runClassifier_9(c.get(), &w, 0, r, &score, 1);
                EXPECT_EQ(got, result);
                // This road writes the score after a rejection as well, as the margin gathered up
                // to that stage. The 32-bit run leaves it unchanged then.
                EXPECT_EQ(score, margin / 3);
            }
            int32_t score = 0;
            EXPECT_EQ(runClassifier_8(c.get(), &w, 1, 1, &score, 0), 0);   // only slot 0
            // A rotation outside 1..4 is refused with 0, just like the slot above.
            EXPECT_EQ(runClassifier_8(c.get(), &w, 0, 7, &score, 0), 0);
        }
    }
}
