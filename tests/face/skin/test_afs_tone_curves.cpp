// The tone curves of the skin-tone features (every entry the engine's
// three curves are known by) and the strip up-sampler against a
// brute-force bilinear reference, with its edge fades.
#include "face/skin/AFSComplexion.h"
#include "face/skin/AFSToneCurve.h"
#include "face/skin/afs_tone_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using afstone::CellMask;

// Builds one tone table from two control points. The entries start at -1, a value outside the
// range of a tone, so an entry the call left unwritten fails the comparisons. EXPECT is used since
// gtest's ASSERT macros cannot stand in a function that returns a value.
std::vector<int32_t> curve(__tag_point p1, __tag_point p2)
{
    std::vector<int32_t> t(256, -1);
    EXPECT_EQ(FRCreateToneTables(nullptr, p1, p2, t.data()), 0);
    return t;
}

TEST(AFSToneCurves, TheEnginesCurvesHoldTheirKnownEntries)
{
    const auto white = curve({100, 250}, {250, 255});
    const int whiteEvery16[16] = {0, 38, 72, 101, 127, 151, 171, 188, 204, 216, 227, 236, 243, 248, 252, 254};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(white[i * 16], whiteEvery16[i]) << i * 16;
    EXPECT_EQ(white[128], 204);
    // The curve is already at 255 one entry before its second point at 250.
    for (int i = 249; i < 256; ++i)
        EXPECT_EQ(white[i], 255) << i;

    // Both points are at 255, so the curve climbs steeply and is flat from 48 on. It does not
    // start at 0: entry 0 is 4.
    const auto mend = curve({25, 255}, {50, 255});
    const int mendFirst[10] = {4, 14, 23, 33, 44, 53, 62, 70, 78, 87};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(mend[i], mendFirst[i]) << i;
    for (int i = 48; i < 256; ++i)
        EXPECT_EQ(mend[i], 255) << i;

    const auto reflect = curve({50, 170}, {255, 210});
    const int reflectEvery32[8] = {1, 73, 115, 143, 164, 181, 193, 203};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(reflect[i * 32], reflectEvery32[i]) << i * 32;
    // The second point ends this curve at 210, so it never reaches 255.
    EXPECT_EQ(reflect[255], 210);
    EXPECT_EQ(reflect[100], 146);
}

TEST(AFSToneCurves, TheBronzersCurvesHoldTheirKnownEntries)
{
    uint8_t k[256], n[256], id[256];
    ASSERT_EQ(_EnhanceContrast(100, k), 0);
    // An S-shape around the middle: 64 goes down to 32, 128 stays, 192 goes up to 223.
    const int every16[16] = {0, 2, 8, 18, 32, 50, 72, 98, 128, 158, 184, 206, 223, 237, 247, 253};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(k[i * 16], every16[i]) << i * 16;
    // Amount 0 must give the identity, so that no contrast is added.
    ASSERT_EQ(_EnhanceContrast(0, id), 0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(id[i], i) << i;
    _GetObjNearValue(10, n);
    // The table bends toward the value 10: small inputs are raised to it (3 becomes 7), larger
    // ones are pulled down (128 becomes 37), and 0 stays 0.
    const int first[10] = {0, 3, 5, 7, 8, 9, 9, 10, 10, 10};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(n[i], first[i]) << i;
    EXPECT_EQ(n[128], 37);
    const int last[6] = {238, 241, 244, 247, 250, 253};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(n[250 + i], last[i]) << 250 + i;
}

TEST(AFSToneCurves, CurvesAreMonotoneAndTheArgumentsAreChecked)
{
    for (const auto& c : {curve({100, 250}, {250, 255}), curve({25, 255}, {50, 255}), curve({50, 170}, {255, 210})})
        for (int i = 1; i < 256; ++i)
            EXPECT_GE(c[i], c[i - 1]) << i;
    EXPECT_EQ(FRCreateToneTables(nullptr, {1, 1}, {2, 2}, nullptr), -2);
    std::vector<int32_t> t(256, 7);
    // The gate refuses every allocation, which forces the out-of-memory result. It is taken away
    // right after the call so that later allocations work again.
    FRJMemSetAllocGate([](uint64_t) { return false; });
    EXPECT_EQ(FRCreateToneTables(nullptr, {100, 250}, {250, 255}, t.data()), -201);
    FRJMemSetAllocGate(nullptr);
    EXPECT_EQ(t[100], 7);   // left as it was
}

// The up-sampler's rule written out cell by cell.
int reference(const CellMask& m, int x0, int y0, int s, int ox, int oy)
{
    // Splits an output position into a mask cell and an offset inside its s x s block: with s = 2,
    // x0 = 3 and ox = 5, the cell is 5 and the offset 1.
    const int x = x0 + ox / s, y = y0 + oy / s, i = ox % s, j = oy % s;
    const int mw = m.m.width, mh = m.m.height;
    const int c = m.at(x, y);
    int r, d, rd;
    if (x + 1 < mw) {
        r = m.at(x + 1, y);
        // Without a row below, the cell's own value is repeated, so the last row is held and does
        // not fade.
        d = y + 1 < mh ? m.at(x, y + 1) : c;
        rd = y + 1 < mh ? m.at(x + 1, y + 1) : r;
    } else {
        // Without a column to the right, the missing neighbours count as 0, which makes the last
        // block fade out.
        r = rd = 0;
        d = y + 1 < mh ? m.at(x, y + 1) : c;
    }
    // The four weights add up to s * s, and the division cuts off. For 100 beside 200 with s = 2,
    // i = 1, j = 0 this is (200 + 400) / 4 = 150.
    return ((s - i) * (s - j) * c + i * (s - j) * r + (s - i) * j * d + i * j * rd) / (s * s);
}

TEST(AFSToneCurves, UpsamplingMatchesTheBilinearReference)
{
    const CellMask low(13, 9, [](int x, int y) { return static_cast<uint8_t>((x * 37 + y * 91 + x * y * 13) % 256); });
    // The ranges are the whole mask, an inner part whose border cells must still blend with
    // neighbours outside the range, and a part that touches the right and bottom edges.
    for (int s : {1, 2, 3, 4, 8})
        for (auto range : {FRRect{0, 0, 13, 9}, FRRect{3, 2, 10, 7}, FRRect{11, 4, 13, 9}}) {
            SCOPED_TRACE(testing::Message() << "s " << s << " range " << range.left << "," << range.top);
            const int w = (range.right - range.left) * s, h = (range.bottom - range.top) * s;
            CellMask out(w, h, [](int, int) { return 0; });
            ASSERT_EQ(FRUpsampleMaskStrip(&low.m, {range.left, range.top}, {range.right, range.bottom}, s, &out.m), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(out.at(x, y), reference(low, range.left, range.top, s, x, y)) << x << "," << y;
        }
}

TEST(AFSToneCurves, UpsamplingFadesAtTheEdges)
{
    // The last two columns, 100 and 200 in both rows: the last block fades
    // toward 0.
    const CellMask two(2, 2, [](int x, int) { return x ? 200 : 100; });
    CellMask out(4, 2, [](int, int) { return 0; });
    ASSERT_EQ(FRUpsampleMaskStrip(&two.m, {0, 0}, {2, 1}, 2, &out.m), 0);
    for (int y = 0; y < 2; ++y) {
        // The last block starts at 200 and is then halfway to 0, at 100. Both output rows are
        // equal because the mask's two rows are.
        const int row[4] = {100, 150, 200, 100};
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out.at(x, y), row[x]) << x << "," << y;
    }
    // Below the mask: its last row fades over the output's height.
    const CellMask flat(2, 3, [](int, int) { return 200; });
    CellMask below(4, 4, [](int, int) { return 0; });
    // The range is empty, with top and bottom both at the mask's height of 3, so all 4 output rows
    // come from the last mask row: row y holds 200 * (4 - y) / 4.
    ASSERT_EQ(FRUpsampleMaskStrip(&flat.m, {0, 3}, {2, 3}, 2, &below.m), 0);
    const int col0[4] = {200, 150, 100, 50};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(below.at(0, y), col0[y]) << y;
    // Extra columns fade linearly to 0: G = 200, E = 4.
    CellMask wide(8, 2, [](int, int) { return 0; });
    // The range fills 2 * 2 = 4 columns of the 8, so 4 are extra, and column 4 + c holds 200 * (4
    // - c) / 4.
    ASSERT_EQ(FRUpsampleMaskStrip(&flat.m, {0, 0}, {2, 1}, 2, &wide.m), 0);
    const int extra[4] = {200, 150, 100, 50};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(wide.at(4 + c, 0), extra[c]) << c;
    // Too small an output, a range outside the mask, a scale of 0.
    CellMask small(3, 2, [](int, int) { return 9; });
    EXPECT_EQ(FRUpsampleMaskStrip(&flat.m, {0, 0}, {2, 1}, 2, &small.m), -2);
    // The range needs 4 columns and the output has 3; the refused call must not have written to
    // it.
    EXPECT_EQ(small.at(0, 0), 9);
    // Three cells at scale 1 would fit into this output, so the call is refused for the range,
    // which passes the mask's width of 2.
    EXPECT_EQ(FRUpsampleMaskStrip(&flat.m, {0, 0}, {3, 1}, 1, &wide.m), -2);
    EXPECT_EQ(FRUpsampleMaskStrip(&flat.m, {0, 0}, {2, 1}, 0, &wide.m), -2);
}

} // namespace
