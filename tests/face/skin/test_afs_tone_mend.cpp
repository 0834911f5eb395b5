// Skin mend, reflector and skin beauty: the worked examples with a full
// mask, nothing written past an odd last column at s = 2, the entries'
// checks, and the beauty's result on every layout against packed Y U V.
#include "face/image/FRImgFmt.h"
#include "face/skin/AFSBeauty.h"
#include "face/skin/AFSMend.h"
#include "face/skin/afs_tone_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using afstest::Context;
using afstest::Frame;
using afstone::CellMask;
using afstone::installMask;
using afstone::interior;
using afstone::pixel;

// Packs one pixel in the order pixel() returns it: Y in bits 16-23, U in 8-15, V in 0-7, so a
// shift by 16 leaves the luma. Nothing is masked, so each value must be within 0-255 or it spills
// into the channel above.
uint32_t yuv(int y, int u, int v) { return uint32_t(y) << 16 | uint32_t(u) << 8 | uint32_t(v); }

TEST(AFSMend, WorkedExamplesWithAFullMask)
{
    // Reflector level 100: Y 100 -> 145 (T[100] = 146), 200 -> 195.
    for (auto c : {std::pair{100, 145}, std::pair{200, 195}, std::pair{0, 0}}) {
        // At s = 2 one mask cell stands for 2 x 2 pixels, so a 16 x 8 frame goes with an 8 x 4
        // mask. Each luma gets a new frame.
        Frame f(16, 8);
        afstone::fill(&f.img, [&](int, int) { return yuv(c.first, 128, 128); });
        const CellMask m(8, 4, [](int, int) { return 255; });
        FRImg in = interior(f.img);
        // The same record is source and destination, so the effect runs in place and the result is
        // read back through f.img, which shares its pixels.
        ASSERT_EQ(FRReflectorEffectEx(nullptr, &in, &in, &m.m, 2, 100), 0);
        // The whole row is checked, both ends included, and the packed comparison also demands
        // that the chroma stays at 128.
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(pixel(f.img, x, 5), yuv(c.second, 128, 128)) << c.first << " at " << x;
    }
    // Mend level 100 on grey: Y 128 -> 167 (blue equals green, so the blue
    // correction leaves it).
    Frame f(16, 8);
    afstone::fill(&f.img, [](int, int) { return yuv(128, 128, 128); });
    const CellMask m(8, 4, [](int, int) { return 255; });
    FRImg in = interior(f.img);
    ASSERT_EQ(FRSkinMendByMaskEx(nullptr, &in, &in, &m.m, 2, 100), 0);
    EXPECT_EQ(pixel(f.img, 6, 3) >> 16, 167u);
    // A coloured pixel: blue moves toward green.
    afstone::fill(&f.img, [](int, int) { return yuv(128, 90, 160); });
    // The frame, the view and the mask are reused; only the refill above separates this case from
    // the grey one.
    ASSERT_EQ(FRSkinMendByMaskEx(nullptr, &in, &in, &m.m, 2, 100), 0);
    uint32_t before, after;
    // The blue correction shows in RGB, not in Y U V, so both pixels go through the same
    // conversion before they are compared.
    FRYUV2RGB(yuv(128, 90, 160), &before);
    FRYUV2RGB(pixel(f.img, 6, 3), &after);
    // Green minus blue before and after. Absolute values are compared below, so only the distance
    // counts, whichever of the two is larger.
    const int gb0 = int(before >> 8 & 0xFF) - int(before & 0xFF), gb1 = int(after >> 8 & 0xFF) - int(after & 0xFF);
    EXPECT_LT(std::abs(gb1), std::abs(gb0));
}

TEST(AFSMend, NothingIsWrittenPastAnOddLastColumn)
{
    // A 14-pixel frame inside a wider buffer; its 7-cell mask is non-zero up
    // to the last column, where the rounding to 4 would reach column 16.
    Frame wide(24, 8);
    afstone::fill(&wide.img, [](int, int) { return yuv(120, 128, 128); });
    FRImg narrow = interior(wide.img);
    // Only the record's width shrinks. It still uses the wide buffer's pixels and pitch, so
    // columns 14-23 are real memory that a stray write would change visibly.
    narrow.width = 14;
    // 14 pixels at s = 2 make 7 cells. Cells 5 and 6 cover columns 10-13, so the effect is at full
    // strength right at the edge under test.
    const CellMask m(7, 4, [](int x, int) { return static_cast<uint8_t>(x >= 5 ? 255 : 0); });
    // The three entries run one after another on the same pixels, so one check afterwards catches
    // a write past the edge by whichever made it.
    ASSERT_EQ(FRSkinMendByMaskEx(nullptr, &narrow, &narrow, &m.m, 2, 100), 0);
    ASSERT_EQ(FRReflectorEffectEx(nullptr, &narrow, &narrow, &m.m, 2, 100), 0);
    ASSERT_EQ(FRSkinBeautyByMaskEx(nullptr, &narrow, &narrow, &m.m, 2, 256, 0, 60, 0xABD7EF), 0);
    for (int y = 0; y < 8; ++y) {
        // The last valid column must change in each row. Without this, an entry that did nothing
        // or stopped a pair too early would also pass.
        EXPECT_NE(pixel(wide.img, 13, y), yuv(120, 128, 128)) << y;
        for (int x = 14; x < 24; ++x)
            EXPECT_EQ(pixel(wide.img, x, y), yuv(120, 128, 128)) << x << "," << y;
    }
}

TEST(AFSMend, EntriesCheckScalesLevelsAndLayouts)
{
    Frame f(16, 8);
    FRImg in = interior(f.img);
    const CellMask m(8, 4, [](int, int) { return 255; });
    // Zero, a negative scale and 65 are refused with -102 by all three entries. The levels passed
    // are above 0, so the refusal comes from the scale.
    for (int s : {0, -2, 65}) {
        EXPECT_EQ(FRSkinMendByMaskEx(nullptr, &in, &in, &m.m, s, 50), -102) << s;
        EXPECT_EQ(FRReflectorEffectEx(nullptr, &in, &in, &m.m, s, 50), -102) << s;
        EXPECT_EQ(FRSkinBeautyByMaskEx(nullptr, &in, &in, &m.m, s, 100, 0, 30, 0), -102) << s;
    }
    Context ctx(0);
    EXPECT_EQ(AFS_SetSkinMendLevel(nullptr, 1), -2);
    EXPECT_EQ(AFS_SetReflectorLevel(nullptr, 1), -2);
    ASSERT_EQ(AFS_SetSkinMendLevel(ctx.c, 40), 0);
    // A negative level returns 0 but is not stored: the 40 set before it must still be there. A
    // result of 0 therefore does not prove that the level was taken.
    ASSERT_EQ(AFS_SetSkinMendLevel(ctx.c, -1), 0);
    EXPECT_EQ(ctx->mendLevel, 40);
    ASSERT_EQ(AFS_SetReflectorLevel(ctx.c, 70), 0);
    EXPECT_EQ(ctx->reflectorLevel, 70);
    // Not YUYV: success and no change.
    for (uint32_t index : {AFS_FMT_NV21, AFS_FMT_I420}) {
        Frame g(32, 16, index);
        afstone::fill(&g.img, [](int x, int) { return yuv(100 + x, 120, 140); });
        // The 16 x 8 cells cover the 32 x 16 frame, and the mask is full. With levels 40 and 70
        // still set, the layout is the only thing left that can stop the effects.
        installMask(ctx.c, &g.img, {0, 0, 32, 16}, 16, 8, [](int, int) { return 255; });
        const uint32_t p = pixel(g.img, 9, 9);
        EXPECT_EQ(AFS_SkinMend(ctx.c, &g.img, &g.img, nullptr, nullptr), 0);
        EXPECT_EQ(AFS_ReflectorEffect(ctx.c, &g.img, &g.img, nullptr, nullptr), 0);
        EXPECT_EQ(pixel(g.img, 9, 9), p);
    }
    Frame g(32, 16);
    afstone::fill(&g.img, [](int, int) { return yuv(100, 120, 140); });
    installMask(ctx.c, &g.img, {0, 0, 32, 16}, 16, 8, [](int x, int) { return static_cast<uint8_t>(x < 8 ? 255 : 0); });
    // The copy describes the same pixels but is another record. AFS_SkinMend wants the very same
    // record as source and destination, so this gives -2 although the work would be in place.
    FRImg alias = g.img;
    EXPECT_EQ(AFS_SkinMend(ctx.c, &g.img, &alias, nullptr, nullptr), -2);
    EXPECT_EQ(AFS_SkinMend(nullptr, &g.img, &g.img, nullptr, nullptr), -2);
    ASSERT_EQ(AFS_SkinMend(ctx.c, &g.img, &g.img, nullptr, nullptr), 0);
    ASSERT_EQ(AFS_ReflectorEffect(ctx.c, &g.img, &g.img, nullptr, nullptr), 0);
    EXPECT_GT(pixel(g.img, 4, 4) >> 16, 100u);
    // Cells 0-7 reach column 15. Column 30 lies far beyond, so a soft transition at the mask's
    // edge cannot disturb the exact comparison.
    EXPECT_EQ(pixel(g.img, 30, 4), yuv(100, 120, 140));   // beyond the mask's reach
    // Level 0: nothing.
    AFS_SetSkinMendLevel(ctx.c, 0);
    // Taken afresh, because the two effects above have already moved this pixel away from 100.
    const uint32_t p = pixel(g.img, 4, 4);
    EXPECT_EQ(AFS_SkinMend(ctx.c, &g.img, &g.img, nullptr, nullptr), 0);
    EXPECT_EQ(pixel(g.img, 4, 4), p);
}

TEST(AFSBeauty, OnePictureGivesOneLumaOnEveryLayout)
{
    constexpr int W = 64, H = 48;
    // A picture in BGR, converted into each layout.
    Frame bgr(W, H, AFS_FMT_BGR);
    FRImg b = interior(bgr.img);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Written straight into the packed bytes: rows are a pitch apart, pixels three bytes.
            // The ranges are 90-129, 120-168 and 170-229, so no value wraps and the three channels
            // never overlap.
            uint8_t* p = b.chunky.data + y * b.chunky.pitch + x * 3;
            p[0] = static_cast<uint8_t>(90 + (x * 3) % 40);
            p[1] = static_cast<uint8_t>(120 + (y * 2) % 50);
            p[2] = static_cast<uint8_t>(170 + (x + y) % 60);
        }
    // A mask with partial weights: 0 at cell (16, 12), 48 + 18 = 66 at (20, 14), and capped at 255
    // in the corner, where 192 + 108 gives 300.
    const CellMask m(32, 24, [](int x, int y) { return static_cast<uint8_t>(std::min(255, 12 * std::abs(x - 16) + 9 * std::abs(y - 12))); });
    // Results go out through the pointer because ASSERT needs a function returning void. A failed
    // ASSERT leaves only this lambda, not the test.
    auto run = [&](uint32_t index, std::vector<int>* luma) {
        Frame f(W, H, index);
        FRImg in = interior(f.img);
        ASSERT_EQ(FRImgFmtTrans(&b, &in), 0);
        // The copy is turned into the planar description for the beauty call, while the first
        // record stays as it was for FRImgGetPixel. Both address the same pixels.
        FRImg p = in;
        ASSERT_EQ(FRImgChunky2Plannar(&p), 0);
        ASSERT_EQ(FRSkinBeautyByMaskEx(nullptr, &p, &p, &m.m, 2, 200, 0, 50, 0xABD7EF), 0);
        luma->clear();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                luma->push_back(static_cast<int>(FRImgGetPixel(&in, x, y) >> 16));
    };
    std::vector<int> reference, got;
    run(AFS_FMT_YUV, &reference);
    int changed = 0;
    {
        std::vector<int> original;
        Frame f(W, H, AFS_FMT_YUV);
        FRImg in = interior(f.img);
        // The same conversion without the beauty gives the luma to count changes against.
        ASSERT_EQ(FRImgFmtTrans(&b, &in), 0);
        for (int i = 0; i < W * H; ++i)
            changed += (FRImgGetPixel(&in, i % W, i / W) >> 16) != static_cast<uint32_t>(reference[i]);
    }
    // At least 1,537 of the 3,072 pixels must differ, or the layouts below would only be compared
    // on an almost untouched picture.
    EXPECT_GT(changed, W * H / 2);
    for (uint32_t index : {AFS_FMT_YUYV, AFS_FMT_UYVY, AFS_FMT_Y1VY0U, AFS_FMT_YUV422P, AFS_FMT_YUV422SP, AFS_FMT_I420,
                           AFS_FMT_NV12, AFS_FMT_NV21, AFS_FMT_YUV444P}) {
        run(index, &got);
        // The largest single difference counts, not an average, so one wrong column or pair is
        // enough to fail a layout.
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(got[i] - reference[i]));
        EXPECT_LE(worst, 2) << "format " << index;
    }
}

TEST(AFSBeauty, ContextSettingsAndEdgeCases)
{
    Context ctx(0);
    Frame f(32, 16, AFS_FMT_NV12);
    afstone::fill(&f.img, [](int, int) { return yuv(120, 110, 150); });
    installMask(ctx.c, &f.img, {0, 0, 32, 16}, 16, 8, [](int, int) { return 255; });
    FRImg in = interior(f.img);
    ASSERT_EQ(FRImgChunky2Plannar(&in), 0);
    EXPECT_EQ(FRSkinBeautyByMask(nullptr, &in, &in), -2);
    Frame other(32, 16);
    FRImg o = interior(other.img);
    // Source and destination differ in layout, NV12 against the frame's default, which is refused
    // with -101.
    EXPECT_EQ(FRSkinBeautyByMask(ctx.c, &in, &o), -101);
    // Nothing to do: result 0, no change.
    const CellMask m(16, 8, [](int, int) { return 255; });
    EXPECT_EQ(FRSkinBeautyByMaskEx(nullptr, &in, &in, &m.m, 2, 0, 0, 0, 0), 0);
    EXPECT_EQ(pixel(f.img, 5, 5), yuv(120, 110, 150));
    // No level is set in this test, yet the luma must rise: the settings a new context starts with
    // are enough for a visible effect.
    ASSERT_EQ(FRSkinBeautyByMask(ctx.c, &in, &in), 0);
    EXPECT_GT(pixel(f.img, 5, 5) >> 16, 120u);
    // A luma of 0 stays 0; with a U level every layout takes the accessor
    // path, which pulls U toward the frame's reference.
    Frame z(32, 16);
    // The left half has luma 0 and the right half 100, so the frame holds other content while (3,
    // 3) tests the zero.
    afstone::fill(&z.img, [](int x, int) { return x < 16 ? yuv(0, 110, 150) : yuv(100, 90, 150); });
    FRImg zi = interior(z.img);
    ASSERT_EQ(FRSkinBeautyByMaskEx(nullptr, &zi, &zi, &m.m, 2, 256, 0, 60, 0xABD7EF), 0);
    EXPECT_EQ(pixel(z.img, 3, 3) >> 16, 0u);
    // Only row 0 has U at 120, the rest 90. With the other levels at 0, U at (3, 3) must end
    // between 90 and 128: moved, but not as far as neutral.
    afstone::fill(&z.img, [](int x, int y) { return yuv(100, y == 0 && x >= 0 ? 120 : 90, 150); });
    ASSERT_EQ(FRSkinBeautyByMaskEx(nullptr, &zi, &zi, &m.m, 2, 0, 50, 0, 0), 0);
    EXPECT_GT(pixel(z.img, 3, 3) >> 8 & 0xFF, 90u);
    EXPECT_LT(pixel(z.img, 3, 3) >> 8 & 0xFF, 128u);
    // RGB pixels are not read as Y U V.
    Frame rgb(32, 16, AFS_FMT_RGB);
    FRImg ri = interior(rgb.img);
    EXPECT_EQ(FRSkinBeautyByMaskEx(nullptr, &ri, &ri, &m.m, 2, 100, 0, 30, 0), -101);
}

} // namespace
