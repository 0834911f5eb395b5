// The non-local smoothing filter against an independent reference: the
// search, weights and weighted mean written out again in 64-bit integer
// arithmetic straight over the level (no local copy, no narrow
// accumulators), in the same block order; the window kernels against
// brute force; the parameters of every flag byte; the flat shortcut; the
// border reach of the last block row and column.
#include "face/image/FRBlock.h"
#include "face/image/FRImg.h"
#include "face/skin/FRFltBlock.h"
#include "face/skin/FRFltTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// ------------------------------------------------------------ the reference

struct RefCandidate
{
    // Offset in pixels from the block being filtered to the candidate block.
    int dx, dy;
    // Squared sum of absolute differences over 64; 0 means identical windows.
    int64_t d;
};

// Signed levels keep two's complement in the same byte storage: byte 200 reads as -56.
int sampleOf(const uint8_t* p, bool isSigned) { return isSigned ? int(int8_t(*p)) : int(*p); }

// Squares the sum of absolute differences over an 8 x 8 window and divides by 64, cutting the
// fraction. Windows that differ by 2 in each sample give 128 * 128 / 64 = 256.
int64_t refDistance(const uint8_t* a, const uint8_t* b, int pitch, bool isSigned)
{
    int64_t s = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            s += std::abs(sampleOf(a + y * pitch + x, isSigned) - sampleOf(b + y * pitch + x, isSigned));
    return s * s / 64;
}

int sign(int v) { return (v > 0) - (v < 0); }

// One block of the filter, from the Part of the rules as a reader would
// write them down: reads the level in place, returns the kept count.
int refOneBlock(const uint8_t* blockPtr, int pitch, bool isSigned, int B, int walk, int radius, int alpha, int weight,
                int similarity, std::vector<uint8_t>* outBlock)
{
    // Distances use an 8 x 8 window whatever the block size. For B = 4 the offset is -2, so the
    // window reaches two pixels beyond the block on each side.
    const int off = (B - 8) / 2;
    const uint8_t* win = blockPtr + off * pitch + off;
    // The block itself is the first candidate. Its distance 0 gives table index 0 and weight 16,
    // so the total that divides the sums is never zero.
    std::vector<RefCandidate> list{{0, 0, 0}};
    auto dist = [&](int dx, int dy) { return refDistance(win, win + dy * pitch + dx, pitch, isSigned); };
    if (radius == 1) {
        // Sides come before diagonals. The order matters when the walk picks its start: of equal
        // distances the first one wins.
        const int ring[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
        for (auto& r : ring)
            list.push_back({r[0], r[1], dist(r[0], r[1])});
    } else {
        // Row by row without the centre, which is already listed: radius 3 adds 48 candidates.
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (dx || dy)
                    list.push_back({dx, dy, dist(dx, dy)});
    }
    if (walk > 0) {
        int sx = 0, sy = 0;
        int64_t best = -1;
        // The walk starts from the closest candidate on the outer ring of the search square. With
        // radius 0 there is no ring and it starts at the centre.
        for (size_t i = 1; i < list.size() && radius > 0; ++i)
            if ((std::abs(list[i].dx) == radius || std::abs(list[i].dy) == radius) && (best < 0 || list[i].d < best)) {
                best = list[i].d;
                sx = list[i].dx;
                sy = list[i].dy;
            }
        for (int s = 0; s < walk; ++s) {
            // Steps one pixel further out on each axis where the offset is not zero.
            const int nx = sx + sign(sx), ny = sy + sign(sy);
            int ax, ay, cx, cy;
            // The two side candidates lie across the main direction. From (3, 1) the step goes to
            // (4, 2), with (4, 1) and (4, 3) beside it.
            if (std::abs(ny) < std::abs(nx)) {
                ax = nx; ay = ny - 1; cx = nx; cy = ny + 1;
            } else if (std::abs(ny) > std::abs(nx)) {
                ax = nx - 1; ay = ny; cx = nx + 1; cy = ny;
            } else {
                // On a diagonal each side candidate pulls one axis back: (4, 4) gets (3, 4) and
                // (4, 3). At the centre they become (-1, 0) and (0, -1), and since the centre has
                // distance 0 the walk stays there and lists it again at each step.
                ax = nx > 0 ? nx - 1 : (nx < 0 ? nx + 1 : -1);
                ay = ny;
                cx = nx;
                cy = ny > 0 ? ny - 1 : (ny < 0 ? ny + 1 : -1);
            }
            const RefCandidate N{nx, ny, dist(nx, ny)}, A{ax, ay, dist(ax, ay)}, C{cx, cy, dist(cx, cy)};
            // All three enter the mean, including the two the walk does not follow, so a step adds
            // three candidates.
            list.push_back(N);
            list.push_back(A);
            list.push_back(C);
            // Strict comparisons settle ties in the order N, A, C; another order could send the
            // walk elsewhere and break the bit-exact match.
            RefCandidate next = N;
            if (A.d < next.d)
                next = A;
            if (C.d < next.d)
                next = C;
            sx = next.dx;
            sy = next.dy;
        }
    }
    // Rounded quotient, so a larger map weight makes distances count less and keeps more
    // candidates. Similarity 40 gives 80 at weight 128 and 40 at weight 255. The weight must not
    // be 0; refGrid skips such blocks beforehand.
    const int64_t J = (256 * int64_t(similarity) + weight / 2) / weight;
    std::vector<int64_t> sums(size_t(B * B), 0);
    int64_t total = 0;
    int kept = 0;
    for (const RefCandidate& c : list) {
        // Scales the distance to a table index with rounding. J = 80 and d = 256 give (20480 +
        // 8192) >> 14 = 1, which has weight 15.
        const int64_t index = (J * c.d + 8192) >> 14;
        // The range test must come first, because it guards the table read. Indices from 56 on
        // have weight 0 and are not counted as kept.
        if (index >= 64 || g_DN_NLTable[index] == 0)
            continue;
        const int w = g_DN_NLTable[index];
        ++kept;
        total += w;
        for (int y = 0; y < B; ++y)
            for (int x = 0; x < B; ++x)
                sums[size_t(y * B + x)] += w * sampleOf(blockPtr + (y + c.dy) * pitch + x + c.dx, isSigned);
    }
    outBlock->assign(size_t(B * B), 0);
    for (int y = 0; y < B; ++y)
        for (int x = 0; x < B; ++x) {
            // Integer division cuts toward zero, which shows on signed levels: a sum of -100 over
            // a total of 16 gives -92 / 16 = -5. The filter has to round the same way to match.
            const int64_t m = (sums[size_t(y * B + x)] + total / 2) / total;
            const int own = sampleOf(blockPtr + y * pitch + x, isSigned);
            // Alpha 0 yields the mean and 256 the block's own value. With mean 100, own value 110
            // and alpha 64 the result is 26368 >> 8 = 103.
            int64_t v = (m * 256 + (own - m) * alpha + 128) >> 8;
            v = isSigned ? std::clamp<int64_t>(v, -128, 127) : std::clamp<int64_t>(v, 0, 255);
            (*outBlock)[size_t(y * B + x)] = uint8_t(isSigned ? uint8_t(int8_t(v)) : uint8_t(v));
        }
    return kept;
}

// The block grid with the flat shortcut left off (flatFactor 0).
void refGrid(FRBorderBlock* level, const FRWeightMap& map, const FRNLParam& p, int* narrow, int* wide)
{
    // Bits 4 to 11 of the format carry the sample type, 0x110 for signed bytes.
    const bool isSigned = (level->format & 0xFF0) == 0x110;
    const int B = p.step;
    const int W = level->width - level->border.left - level->border.right;
    const int H = level->height - level->border.top - level->border.bottom;
    // With blocks of 8 the grid starts at -4 if the inner size leaves a remainder of 0 to 3: size
    // 40 starts at -4, size 36 at 0.
    const int u0 = (B == 8 && W % 8 <= 3) ? -4 : 0, v0 = (B == 8 && H % 8 <= 3) ? -4 : 0;
    int sx = 0, sy = 0;
    // Finds the power of two in the cell size, rounding down: cell 1 gives shift 0, cell 2 gives
    // 1, cell 8 gives 3.
    while ((2 << sx) <= map.cellW)
        ++sx;
    while ((2 << sy) <= map.cellH)
        ++sy;
    const int hx = (1 << sx) / 2, hy = (1 << sy) / 2;
    // The end is inclusive, so a block may start right at the inner size and lie wholly in the
    // border.
    for (int v = v0; v <= H; v += B)
        for (int u = u0; u <= W; u += B) {
            // Looks up the cell nearest the block's origin, past a margin of 4 cells. The floor
            // matters for negative positions: u = -4 with cell 2 gives -1.5, so -2 and then column
            // 2, where integer division would give 3.
            const int mx = int(std::floor(double(u + hx) / (1 << sx))) + 4;
            const int my = int(std::floor(double(v + hy) / (1 << sy))) + 4;
            const int w = map.data[my * map.pitch + mx];
            if (!w)
                continue;
            uint8_t* blk = level->data + (level->border.top + v) * level->pitch + level->border.left + u;
            std::vector<uint8_t> out;
            // Blocks are counted by whether 16-bit sums are enough: 16 candidates of weight 16 and
            // value 255 reach 65280, and a 17th could pass 65535.
            const int kept = refOneBlock(blk, level->pitch, isSigned, B, p.walk, p.radius, p.alpha, w, p.similarity, &out);
            (kept > 16 ? *wide : *narrow) += 1;
            // Written back only when the whole block is done. Later blocks then read these
            // filtered values, so the block order is part of the result.
            for (int y = 0; y < B; ++y)
                std::memcpy(blk + y * level->pitch, &out[size_t(y * B)], size_t(B));
        }
}

// ------------------------------------------------------------ fixtures

struct Level
{
    FRBorderBlock b{};
    Level(int w, int h, int border, uint32_t format = FR_SAMPLE_U8)
    {
        const FRRect e = FRSetRectExt(border);
        const int32_t inner[2] = {w, h};
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // allocation is recorded with EXPECT.
        EXPECT_EQ(FRCB_Init_Ex(nullptr, &b, format, &e, inner, 4096, 4096), 0);
    }
    ~Level() { FRCB_Release(nullptr, &b); }
    // Copies the level with its border but without the row padding. Comparisons therefore also
    // catch writes into the border, and indices into the copy use width, not pitch.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> v;
        for (int y = 0; y < b.height; ++y)
            v.insert(v.end(), b.data + y * b.pitch, b.data + y * b.pitch + b.width);
        return v;
    }
    // Smooth waves plus noise; signed levels centred on 0.
    void paint(uint32_t seed, int noise)
    {
        // The border is painted too, since candidates near the edge read from it.
        std::mt19937 rng(seed);
        std::normal_distribution<double> n(0, noise);
        const bool isSigned = (b.format & 0xFF0) == 0x110;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                double v = 40 * std::sin(x / 5.0) * std::cos(y / 7.0) + n(rng);
                v += isSigned ? 0 : 128;
                // Clamping comes before the narrowing, as a double outside the integer type's
                // range has no defined conversion.
                b.data[y * b.pitch + x] = isSigned ? uint8_t(int8_t(std::clamp(v, -128.0, 127.0)))
                                                   : uint8_t(std::clamp(v, 0.0, 255.0));
            }
    }
};

struct Map
{
    // Backing storage for m.data; it must not be resized once the constructor has set that
    // pointer, though its values may be changed.
    std::vector<uint8_t> bytes;
    FRWeightMap m{};
    Map(int cellsW, int cellsH, int cell, uint32_t seed, int zeroEvery = 0)
    {
        // Four margin cells on each side, matching the + 4 in refGrid's lookup.
        m.width = cellsW + 8;
        m.height = cellsH + 8;
        m.pitch = (m.width + 3) & ~3;
        m.margin = FRSetRectExt(4);
        m.cellW = m.cellH = cell;
        bytes.assign(size_t(m.pitch * m.height), 0);
        std::mt19937 rng(seed);
        // Values run from 1 to 255, so zeros appear only where zeroEvery puts them.
        for (auto& v : bytes)
            v = uint8_t(1 + rng() % 255);
        if (zeroEvery)
            for (size_t i = 0; i < bytes.size(); i += size_t(zeroEvery))
                bytes[i] = 0;
        m.data = bytes.data();
    }
};

} // namespace

TEST(FRFltKernels, DistancesAgainstBruteForce)
{
    std::mt19937 rng(5);
    // The two pitches differ, so a kernel that mixes them up reads the wrong rows.
    std::vector<uint8_t> a(8 * 13), b(8 * 11);
    for (int round = 0; round < 200; ++round) {
        for (auto& v : a)
            v = uint8_t(rng());
        for (auto& v : b)
            v = round % 3 ? uint8_t(rng()) : uint8_t(a[size_t(rng() % a.size())]);
        for (const bool isSigned : {false, true}) {
            // Difference sums of the four 4 x 4 quarters, in the order top left, top right, bottom
            // left, bottom right.
            int64_t q[4] = {};
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    q[(y / 4) * 2 + x / 4] += std::abs(sampleOf(&a[size_t(y * 13 + x)], isSigned) -
                                                       sampleOf(&b[size_t(y * 11 + x)], isSigned));
            const int64_t S = q[0] + q[1] + q[2] + q[3];
            const uint32_t fmt = isSigned ? 0x110 : 0x10;
            EXPECT_EQ(FRDiffAbsSum(a.data(), 13, b.data(), 11, fmt), uint32_t(S * S / 64));
            EXPECT_EQ(isSigned ? FRDiffAbsSum_I8_C(a.data(), 13, b.data(), 11) : FRDiffAbsSum_U8_C(a.data(), 13, b.data(), 11),
                      uint32_t(S * S / 64));
            const int64_t hi = *std::max_element(q, q + 4), lo = *std::min_element(q, q + 4);
            // If one quarter differs more than 32 times as much as the least, the windows count as
            // unrelated and get the largest distance. Four equal zeros pass the test and give 0.
            uint32_t want = 0x7FFFFFFF;
            if (32 * lo >= hi) {
                // The plain distance scaled by how uneven the quarters are. Four quarters of 32
                // give 256 * 33 / 66 = 128. Single precision is kept because the kernel's result
                // is compared exactly.
                const float d = float(S * S / 64) * float(hi + 1) / float(2 * lo + 2);
                want = d >= 2147483648.0f ? 0x80000000u : uint32_t(int32_t(d));
            }
            EXPECT_EQ(FRQtrDiffAbsSum_B8(a.data(), 13, b.data(), 11, fmt), want);
        }
    }
    // An unknown sample type yields 0 from both kernels.
    EXPECT_EQ(FRDiffAbsSum(a.data(), 13, b.data(), 11, 0x20), 0u);
    EXPECT_EQ(FRQtrDiffAbsSum_B8(a.data(), 13, b.data(), 11, 0x20), 0u);
}

TEST(FRFltKernels, WideningKeepsEveryAccumulator)
{
    // Room for 64 sums of 32 bits; the 16-bit sums are packed into the first half and widened in
    // place. Entry i grows from offset 2 * i to 4 * i, so a plain front-to-back loop would
    // overwrite sums not yet read.
    uint8_t bytes[256];
    uint16_t u[64];
    int16_t s[64];
    for (int i = 0; i < 64; ++i) {
        // Values above 32767 show whether the widening extends with zeros, and the negative ones
        // below whether it extends the sign.
        u[i] = uint16_t(65535 - 1000 * i);
        s[i] = int16_t(i % 2 ? -32768 + 500 * i : 32767 - 500 * i);
    }
    std::memcpy(bytes, u, sizeof u);
    FRWidenSumU16(bytes, 64);
    for (int i = 0; i < 64; ++i) {
        uint32_t v;
        std::memcpy(&v, bytes + 4 * i, 4);
        EXPECT_EQ(v, u[i]) << i;
    }
    std::memcpy(bytes, s, sizeof s);
    FRWidenSumI16(bytes, 64);
    for (int i = 0; i < 64; ++i) {
        int32_t v;
        std::memcpy(&v, bytes + 4 * i, 4);
        EXPECT_EQ(v, s[i]) << i;
    }
}

TEST(FRFltKernels, TheBuiltInTable)
{
    FRNLTable t{};
    ASSERT_EQ(FRCreateNLTable(nullptr, &t), 0);
    ASSERT_EQ(t.length, 64);
    // Compares addresses: the caller gets the built-in table itself, not a copy.
    EXPECT_EQ(t.table, g_DN_NLTable);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(t.table[i], int(std::lround(16 * std::exp(-i / 16.0)))) << i;
    // The last nonzero weight: 16 * exp(-55 / 16) is about 0.51 and rounds to 1, while index 56
    // gives about 0.48 and rounds to 0.
    EXPECT_EQ(t.table[55], 1);
    EXPECT_EQ(t.table[56], 0);
    FRReleaseNLTable(nullptr, &t);
    EXPECT_EQ(t.table, nullptr);
}

// One row per flag byte, plane and level: what the filter is asked to do.
TEST(FRFltBlock, ParametersOfEveryFlagByte)
{
    struct Row
    {
        uint32_t flags;
        int plane, level;
        int similarity, step, flat, radius, walk;
    };
    // In these rows the step is 8 on levels 0 and 1 and 4 from level 2 on. The walk appears with
    // bit 0x04, and a nonzero flat factor only with bit 0x01.
    const Row rows[] = {
        {0x10, 0, 0, 40, 8, 0, 3, 0}, {0x10, 0, 1, 40, 8, 0, 3, 0}, {0x10, 0, 2, 40, 4, 0, 3, 0},
        {0x10, 0, 3, 40, 4, 0, 3, 0}, {0x10, 0, 4, 80, 4, 0, 3, 0}, {0x10, 0, 5, 120, 4, 0, 3, 0},
        {0x10, 1, 0, 20, 8, 0, 3, 0}, {0x10, 1, 1, 40, 8, 0, 3, 0}, {0x10, 2, 2, 40, 4, 0, 3, 0},
        {0x14, 0, 0, 20, 8, 0, 1, 2}, {0x14, 0, 1, 20, 8, 0, 1, 2}, {0x14, 0, 2, 40, 4, 0, 1, 2},
        {0x14, 1, 4, 40, 4, 0, 1, 2}, {0x12, 0, 0, 2, 8, 0, 1, 0}, {0x12, 0, 2, 2, 4, 0, 1, 0},
        {0x19, 0, 1, 40, 8, 8, 0, 0}, {0x19, 1, 1, 40, 8, 2, 0, 0}, {0x11, 0, 0, 40, 8, 16, 3, 0},
        {0x11, 1, 0, 20, 8, 4, 3, 0}, {0x11, 0, 2, 40, 4, 1, 3, 0}, {0x11, 0, 3, 40, 4, 0, 3, 0},
        {0x11, 0, 4, 80, 4, 0, 3, 0}, {0x18, 0, 0, 40, 8, 0, 0, 0}, {0x1C, 0, 0, 20, 8, 0, 0, 2},
    };
    for (const Row& r : rows) {
        const FRFltLevelParam lp{100, r.plane, r.level, r.flags, nullptr};
        FRNLParam p{};
        ASSERT_EQ(FRFltNLParamOf(&lp, &p), 0);
        EXPECT_EQ(p.similarity, r.similarity) << std::hex << r.flags << " " << r.plane << " " << r.level;
        EXPECT_EQ(p.step, r.step) << std::hex << r.flags << " " << r.plane << " " << r.level;
        EXPECT_EQ(p.flatFactor, r.flat) << std::hex << r.flags << " " << r.plane << " " << r.level;
        EXPECT_EQ(p.radius, r.radius) << std::hex << r.flags;
        EXPECT_EQ(p.walk, r.walk) << std::hex << r.flags;
        EXPECT_EQ(p.alpha, 100);
    }
}

TEST(FRFltBlock, RefusalsAndNothingToDo)
{
    Level l(24, 24, 10);
    l.paint(1, 20);
    Map map(12, 12, 2, 2);
    const auto before = l.bytes();
    // Other bits set without 0x10 are an error, while a flag word of 0 further down is a quiet
    // no-op.
    const FRFltLevelParam noEnable{0, 0, 0, 0x04, nullptr};
    EXPECT_EQ(FRFlt_Block(nullptr, &l.b, &map.m, &noEnable, &l.b), -800);
    // Alpha 256 keeps each sample's own value, so the call succeeds without changing a byte.
    const FRFltLevelParam keep{256, 0, 0, 0x10, nullptr};
    EXPECT_EQ(FRFlt_Block(nullptr, &l.b, &map.m, &keep, &l.b), 0);
    const FRFltLevelParam off{0, 0, 0, 0, nullptr};
    EXPECT_EQ(FRFlt_Block(nullptr, &l.b, &map.m, &off, &l.b), 0);
    EXPECT_EQ(l.bytes(), before);
    const FRFltLevelParam on{0, 0, 0, 0x10, nullptr};
    EXPECT_EQ(FRFlt_Block(nullptr, &l.b, nullptr, &on, &l.b), -2);
    EXPECT_EQ(FRFlt_Block(nullptr, nullptr, &map.m, &on, nullptr), -2);
    // Sample types the filter does not know pass through.
    l.b.format = 0x20;
    EXPECT_EQ(FRFlt_Block(nullptr, &l.b, &map.m, &on, &l.b), 0);
    EXPECT_EQ(l.bytes(), before);
}

// Random levels of both sample types, every search shape, block sizes 8
// and 4, inner sizes that start the grid at -4 and at 0 and end it in the
// border: bit-exact against the reference, with both accumulator widths
// taken.
TEST(FRFltBlock, GridMatchesTheReferenceInBothAccumulatorWidths)
{
    struct Case
    {
        int w, h;
        uint32_t format;
        int step, radius, walk, similarity, alpha, cell, noise;
    };
    const Case cases[] = {
        {40, 33, 0x10, 8, 1, 2, 20, 0, 2, 12},   {41, 36, 0x10, 8, 3, 0, 40, 64, 4, 6},
        {28, 20, 0x10, 4, 3, 0, 40, 0, 1, 4},    {32, 24, 0x10, 4, 1, 2, 40, 30, 2, 25},
        {36, 27, 0x110, 8, 1, 2, 20, 0, 2, 10},  {24, 16, 0x110, 4, 3, 0, 40, 100, 1, 3},
        {30, 30, 0x10, 8, 1, 0, 2, 0, 2, 2},     {20, 20, 0x110, 8, 3, 0, 200, 0, 8, 40},
        {26, 18, 0x10, 4, 0, 2, 40, 0, 1, 5},
    };
    int narrow = 0, wide = 0;
    uint32_t seed = 10;
    for (const Case& c : cases) {
        Level ours(c.w, c.h, 10, c.format), ref(c.w, c.h, 10, c.format);
        ours.paint(seed, c.noise);
        ref.paint(seed, c.noise);
        // One cell more than the inner size needs, because the grid may place a block right at
        // that size. Each seventh map byte is zero, so skipped blocks are covered as well.
        Map map((c.w + c.cell - 1) / c.cell + 1, (c.h + c.cell - 1) / c.cell + 1, c.cell, seed, 7);
        ++seed;
        // The flat factor must be 0, since the reference has no flat shortcut.
        const FRNLParam p{c.alpha, c.similarity, c.step, 0, c.radius, c.walk, nullptr};
        ASSERT_EQ(FRFLT_NL(nullptr, &ours.b, &map.m, &p, &ours.b), 0);
        refGrid(&ref.b, map.m, p, &narrow, &wide);
        EXPECT_EQ(ours.bytes(), ref.bytes()) << c.w << "x" << c.h << " step " << c.step << " r " << c.radius;
    }
    // Both counts must be well above zero to prove both widths ran. Radius 1 with a walk of 2
    // lists 1 + 8 + 6 = 15 candidates and stays narrow; radius 3 lists 49 and can go wide.
    EXPECT_GT(narrow, 20);
    EXPECT_GT(wide, 20);
}

TEST(FRFltBlock, MapZeroBlocksAndConstantBlocksStay)
{
    // A map with zeros on a checkerboard of cells: those blocks keep every
    // byte even while their neighbours change.
    Level l(36, 36, 10);   // 36 mod 8 = 4: blocks start at 0
    std::mt19937 noise(3);
    for (int i = 0; i < l.b.pitch * l.b.height; ++i)
        l.b.data[i] = uint8_t(120 + noise() % 5);
    const auto before = l.bytes();
    Map map(6, 6, 8, 4);
    for (int y = 0; y < map.m.height; ++y)
        for (int x = 0; x < map.m.width; ++x)
            if ((x + y) % 2)
                map.bytes[size_t(y * map.m.pitch + x)] = 0;
    // Level 0 uses blocks of 8, the same as the map cell, so each block reads a cell of its own.
    const FRFltLevelParam lp{0, 0, 0, 0x10, nullptr};
    ASSERT_EQ(FRFlt_Block(nullptr, &l.b, &map.m, &lp, &l.b), 0);
    int changed = 0;
    for (int v = 0; v < 36; v += 8)
        for (int u = 0; u < 36; u += 8) {
            const bool zero = ((u / 8 + 4) + (v / 8 + 4)) % 2;
            // The last blocks start at 32 and run past the inner size of 36; the check stops at
            // the inner edge.
            for (int y = 0; y < 8 && v + y < 36; ++y)
                for (int x = 0; x < 8 && u + x < 36; ++x) {
                    const size_t i = size_t((10 + v + y) * l.b.width + 10 + u + x);
                    if (zero)
                        EXPECT_EQ(l.bytes()[i], before[i]);
                    else
                        changed += l.bytes()[i] != before[i];
                }
        }
    EXPECT_GT(changed, 100);

    // A constant level stays constant through search and shortcut.
    for (const uint32_t flags : {0x10u, 0x14u, 0x19u, 0x11u}) {
        Level flat(24, 24, 10);
        std::memset(flat.b.data, 77, size_t(flat.b.pitch * flat.b.height));
        Map full(12, 12, 2, 9);
        const FRFltLevelParam c{0, 0, 1, flags, nullptr};
        ASSERT_EQ(FRFlt_Block(nullptr, &flat.b, &full.m, &c, &flat.b), 0);
        for (uint8_t v : flat.bytes())
            ASSERT_EQ(v, 77) << std::hex << flags;
    }
}

TEST(FRFltBlock, IntoACopyLeavesTheLevel)
{
    Level l(24, 24, 10), out(24, 24, 10), inPlace(24, 24, 10);
    l.paint(8, 20);
    inPlace.paint(8, 20);
    const auto before = l.bytes();
    Map map(12, 12, 2, 3);
    const FRFltLevelParam lp{0, 0, 0, 0x14, nullptr};
    ASSERT_EQ(FRFlt_Block(nullptr, &l.b, &map.m, &lp, &out.b), 0);
    ASSERT_EQ(FRFlt_Block(nullptr, &inPlace.b, &map.m, &lp, nullptr), 0);
    EXPECT_EQ(l.bytes(), before);
    // Equality over the border too means the output receives the whole level, not just the
    // filtered blocks. A null output filters in place.
    EXPECT_EQ(out.bytes(), inPlace.bytes());
    EXPECT_NE(out.bytes(), before);
}

TEST(FRFltBlock, FlatShortcutTowardMeanAndGuide)
{
    // Without a guide: pulled toward the rounded window mean.
    uint8_t blk[8 * 8];
    for (int i = 0; i < 64; ++i)
        blk[i] = uint8_t(100 + (i % 3));
    int sum = 0;
    for (uint8_t v : blk)
        sum += v;
    // The samples add up to 6463, so the rounded mean is 6495 >> 6 = 101.
    const int M = (sum + 32) >> 6;
    uint8_t out[64];
    std::memcpy(out, blk, 64);
    EXPECT_EQ(FRPreFilter(out, 8, out, 8, 8, nullptr, 0, 64, 0x10, 1), 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], (M * 256 + (blk[i] - M) * 64 + 128) >> 8);
    // Textured: refused, untouched.
    uint8_t tex[64];
    for (int i = 0; i < 64; ++i)
        tex[i] = uint8_t(i % 2 ? 20 : 200);
    std::memcpy(out, tex, 64);
    // Refused with 0 even at factor 255, so the caller can go on to the full search.
    EXPECT_EQ(FRPreFilter(out, 8, out, 8, 8, nullptr, 0, 0, 0x10, 255), 0);
    EXPECT_EQ(std::memcmp(out, tex, 64), 0);

    // With a guide, unsigned: the bilinear 2x upsampling of the guide.
    uint8_t guide[5 * 5];
    // An 8 x 8 block needs 5 x 5 guide samples, because the last odd row and column average with
    // the next one.
    for (int i = 0; i < 25; ++i)
        guide[i] = uint8_t(50 + 7 * i);
    std::memcpy(out, blk, 64);
    EXPECT_EQ(FRPreFilter(out, 8, out, 8, 8, guide, 5, 0, 0x10, 1), 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Even positions take a guide sample and odd ones average two or four with rounding.
            // Position (1, 0) gives (50 + 57 + 1) >> 1 = 54 and (1, 1) gives 286 >> 2 = 71. Alpha
            // 0 makes the output equal to this target.
            const int i = x / 2, k = y / 2;
            const int g00 = guide[k * 5 + i], g01 = guide[k * 5 + i + 1], g10 = guide[(k + 1) * 5 + i],
                      g11 = guide[(k + 1) * 5 + i + 1];
            const int T = x % 2 == 0 && y % 2 == 0 ? g00
                          : y % 2 == 0            ? (g00 + g01 + 1) >> 1
                          : x % 2 == 0            ? (g00 + g10 + 1) >> 1
                                                  : (g00 + g01 + g10 + g11 + 2) >> 2;
            EXPECT_EQ(out[y * 8 + x], T);
        }
    // Signed with a guide: handled, unchanged.
    std::memcpy(out, blk, 64);
    EXPECT_EQ(FRPreFilter(out, 8, out, 8, 8, guide, 5, 0, 0x110, 1 << 20), 1);
    EXPECT_EQ(std::memcmp(out, blk, 64), 0);
    // A 4 x 4 block takes its statistics from the 8 x 8 window around it.
    uint8_t big[12 * 12];
    for (int i = 0; i < 144; ++i)
        big[i] = uint8_t(90 + (i % 2) * 2);
    big[0] = 255;   // outside the window: does not count
    // This sample lies inside the statistics window but outside the block, so it may be read but
    // not written.
    const uint8_t keep = big[2 * 12 + 2];
    EXPECT_EQ(FRPreFilter(big + 4 * 12 + 4, 12, big + 4 * 12 + 4, 12, 4, nullptr, 0, 256, 0x10, 1), 1);
    EXPECT_EQ(big[2 * 12 + 2], keep);
}

// The Part's edge: alpha 0, every candidate far away but the centre, so
// the block keeps its values; and a level of the lowest allowed border,
// inner sizes a multiple of 4, step 4 and reach 3: the last block row and
// column read inside the buffer (the address configuration checks the
// allocation's end) and give the reference's result.
TEST(FRFltBlock, FarCandidatesAndTheBorderReach)
{
    Level lone(16, 16, 10);
    std::mt19937 rng(4);
    for (int i = 0; i < lone.b.pitch * lone.b.height; ++i)
        lone.b.data[i] = uint8_t(rng());
    const auto before = lone.bytes();
    Map map(3, 3, 8, 1);
    std::fill(map.bytes.begin(), map.bytes.end(), uint8_t(1));
    // With map weight 1 the scale is 256 * 4000 = 1024000, so even a distance of 1 lands on index
    // 63, whose weight is 0. Only the block itself is left in the mean.
    const FRNLParam strict{0, 4000, 8, 0, 3, 0, nullptr};
    ASSERT_EQ(FRFLT_NL(nullptr, &lone.b, &map.m, &strict, &lone.b), 0);
    EXPECT_EQ(lone.bytes(), before);

    for (const int walk : {0, 2}) {
        Level ours(16, 12, 10), ref(16, 12, 10);
        ours.paint(6, 15);
        ref.paint(6, 15);
        Map full(17, 13, 1, 5);
        // Both variants reach 3 pixels: radius 3 alone, or radius 1 plus two steps. A block
        // starting at row 12 has its window end at row 17 and its farthest candidate at row 20;
        // the border of 10 ends at row 21.
        const FRNLParam p{0, 40, 4, 0, walk ? 1 : 3, walk, nullptr};
        ASSERT_EQ(FRFLT_NL(nullptr, &ours.b, &full.m, &p, &ours.b), 0);
        int a = 0, b = 0;
        refGrid(&ref.b, full.m, p, &a, &b);
        EXPECT_EQ(ours.bytes(), ref.bytes());
    }
    // Larger reaches size their buffer.
    EXPECT_LE(FRNLWorkSize(3), 4096);
    EXPECT_GT(FRNLWorkSize(6), 4096);
    // The wider border makes room for a reach of 6, radius 4 plus two walk steps.
    Level far(24, 24, 16), farRef(24, 24, 16);
    far.paint(7, 10);
    farRef.paint(7, 10);
    Map m3(13, 13, 2, 8);
    const FRNLParam reach6{0, 40, 8, 0, 4, 2, nullptr};
    ASSERT_EQ(FRFLT_NL(nullptr, &far.b, &m3.m, &reach6, &far.b), 0);
    int a = 0, b = 0;
    refGrid(&farRef.b, m3.m, reach6, &a, &b);
    EXPECT_EQ(far.bytes(), farRef.bytes());
}

// The filter's output over every enabled flag byte, both planes, three
// levels and both sample types, with and without a guide, folded into one
// 64-bit digest. The digest was taken from the filter as it stood when its
// kernels were its own; it pins the output bit for bit when kernels or
// tables move to another implementation.
TEST(FRFltBlock, OutputDigestIsPinned)
{
    // FNV-1a over 64 bits: xor the byte, then multiply modulo 2^64. The result depends on byte
    // order, so the order of the loops below is part of the pinned value.
    uint64_t digest = 14695981039346656037ull;
    auto fold = [&](const std::vector<uint8_t>& v) {
        for (uint8_t x : v)
            digest = (digest ^ x) * 1099511628211ull;
    };
    uint32_t seed = 100;
    int changed = 0;
    for (const uint32_t format : {uint32_t(FR_SAMPLE_U8), uint32_t(FR_SAMPLE_I8)})
        for (uint32_t flags = 0x10; flags <= 0x1F; ++flags)
            for (int plane = 0; plane < 2; ++plane)
                for (int levelIndex = 0; levelIndex < 3; ++levelIndex)
                    for (const bool guided : {false, true}) {
                        Level l(37, 29, 10, format), guide(19, 15, 10, FR_SAMPLE_U8);
                        // The seed also sets the noise, from 3 to 25, so flat and rough levels
                        // both occur. Changing paint, Map or the way seeds are handed out changes
                        // the digest as well.
                        l.paint(seed, 3 + int(seed % 23));
                        guide.paint(seed + 1, 2);
                        Map map(21, 17, 2, seed, 9);
                        ++seed;
                        const auto before = l.bytes();
                        // Alpha stays between 0 and 199, below the 256 at which the filter leaves
                        // the level alone.
                        const FRFltLevelParam lp{int32_t(seed % 200), plane, levelIndex, flags,
                                                 guided ? &guide.b : nullptr};
                        ASSERT_EQ(FRFlt_Block(nullptr, &l.b, &map.m, &lp, nullptr), 0);
                        changed += l.bytes() != before;
                        fold(l.bytes());
                    }
    // Of the 384 combinations more than 150 must alter the level, so the digest cannot pin a
    // filter that does next to nothing.
    EXPECT_GT(changed, 150);
    EXPECT_EQ(digest, 12246832197715887532ull);
}
