// Skin complexion through AFS_SkinComplexion over an installed mask: what
// each level does on each layout, the foundation pull, the odd last column
// and row, the strips' memory on a large frame and on a frame too wide for
// the budget, and the setters and argument checks.
#include "face/skin/AFSComplexion.h"
#include "face/skin/AFSToneCurve.h"
#include "face/skin/afs_tone_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using afstest::Context;
using afstest::Frame;
using afstone::AllocRecorder;
using afstone::installMask;
using afstone::pixel;

// Packed as luma in bits 16 to 23, then the two chroma bytes: luma 150, chroma 110 and 150. The
// tests below shift by 16 to look at luma alone and mask with 0xFFFF to look at chroma alone.
constexpr uint32_t kSkinYuv = 150u << 16 | 110u << 8 | 150u;

void paintSkin(FRImg* img)
{
    // The term added to luma runs from 0 to 10, so luma stays within 150 to 160 and never carries
    // out of its byte, while the chroma is the same in the whole frame.
    afstone::fill(img, [](int x, int y) { return kSkinYuv + ((static_cast<uint32_t>(x * 5 + y * 3) % 11) << 16); });
}

// Copies the frame in row order without padding, so pixel (x, y) is found at index y * width + x.
// The tests take this copy before the call because AFS_SkinComplexion is run in place.
std::vector<uint32_t> pixels(const FRImg& img)
{
    std::vector<uint32_t> v;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            v.push_back(pixel(img, x, y));
    return v;
}

// A blob of full skin in the middle of a 32 x 24 mask (s = 2 on 64 x 48).
uint8_t blob(int x, int y) { return x >= 8 && x < 24 && y >= 6 && y < 18 ? 255 : 0; }

// One row of the level table. Each row used below sets a single level, so a changed pixel can be
// put down to one effect.
struct Levels
{
    const char* name;
    int white, ruddy, bronzer, foundation;
};

TEST(AFSComplexion, EachLevelActsOnItsLayoutsOnly)
{
    const Levels levels[] = {{"whitening", 60, 0, 0, 0}, {"ruddiness", 0, 80, 0, 0}, {"bronzer", 0, 0, 70, 0},
                             {"foundation", 0, 0, 0, 80}};
    // Tells which effects a pixel layout supports. Each flag covers a pair of levels, and a layout
    // with both flags false must come back untouched although the call still returns 0.
    struct Layout
    {
        uint32_t index;
        bool whitening;   // whitening and ruddiness
        bool bronzer;     // bronzer and foundation
    };
    const Layout layouts[] = {{AFS_FMT_YUYV, true, true},      {AFS_FMT_NV21, true, false},
                              {AFS_FMT_NV12, true, false},     {AFS_FMT_UYVY, false, false},
                              {AFS_FMT_Y1VY0U, false, false},  {AFS_FMT_YUV422P, false, false},
                              {AFS_FMT_YUV422SP, false, false}, {AFS_FMT_I420, false, false}};
    for (const Layout& lay : layouts)
        for (const Levels& lv : levels) {
            SCOPED_TRACE(testing::Message() << "format " << lay.index << ", " << lv.name);
            Context ctx(0);
            Frame f(64, 48, lay.index);
            paintSkin(&f.img);
            // The mask is 32 x 24 for a 64 x 48 frame, a scale of 2, so the blob's cells 8 to 23
            // and 6 to 17 cover pixels 16 to 47 and 12 to 35, which is the face rectangle passed
            // here.
            installMask(ctx.c, &f.img, {16, 12, 48, 36}, 32, 24, blob);
            // The setter takes whitening first and foundation second. All levels are set in each
            // round, also those that are 0, so that no starting value of the context mixes into
            // the effect under test.
            ASSERT_EQ(AFS_SetSkinComplexionLevel(ctx.c, lv.white, lv.foundation), 0);
            ASSERT_EQ(AFS_SetSkinRuddyLevel(ctx.c, lv.ruddy), 0);
            ASSERT_EQ(AFS_SetSkinBronzerLevel(ctx.c, lv.bronzer), 0);
            const auto before = pixels(f.img);
            ASSERT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &f.img, nullptr, nullptr), 0);
            // Whitening and ruddiness look at the first flag, bronzer and foundation at the
            // second. For NV21 with foundation 80, white and ruddy are both 0, so lay.bronzer is
            // read and no change is expected.
            const bool acts = lv.white || lv.ruddy ? lay.whitening : lay.bronzer;
            const auto after = pixels(f.img);
            if (!acts) {
                EXPECT_EQ(after, before);
                continue;
            }
            EXPECT_NE(after, before);
            // Far from the blob the mask is 0: only the whitening (not
            // weighted by the mask) reaches there.
            const bool far = pixel(f.img, 2, 2) != before[2 * 64 + 2];
            // Pixel (2, 2) lies in mask cell (1, 1), outside the blob. Ruddiness, bronzer and
            // foundation must therefore leave it alone, and whitening must change it.
            EXPECT_EQ(far, lv.white != 0);
            if (lv.bronzer) {
                for (size_t i = 0; i < before.size(); ++i)
                    ASSERT_EQ(after[i] & 0xFFFF, before[i] & 0xFFFF) << i;   // luma only
                // Pixel (32, 24) falls in cell (16, 12), well inside the blob, where the bronzer
                // has its full weight and must darken.
                EXPECT_LT(after[24 * 64 + 32] >> 16, before[24 * 64 + 32] >> 16);
            }
        }
}

TEST(AFSComplexion, FoundationNearsSkinToTheColourAndLeavesFarColoursAlone)
{
    const uint32_t target = AFSFoundationTarget(AFS_DEFAULT_COMPLEXION_COLOR);
    const uint32_t far = 20u << 16 | 250u << 8 | 10u;   // every component more than 120 away
    Context ctx(0);
    Frame f(64, 48);
    afstone::fill(&f.img, [&](int x, int) { return x < 32 ? kSkinYuv : far; });
    // Full skin everywhere, so a difference between the left and right halves can come only from
    // the pixels' colours and not from the mask.
    installMask(ctx.c, &f.img, {0, 0, 64, 48}, 32, 24, [](int, int) { return 255; });
    ASSERT_EQ(AFS_SetSkinComplexionLevel(ctx.c, 0, 100), 0);
    ASSERT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &f.img, nullptr, nullptr), 0);
    const uint32_t skin = pixel(f.img, 10, 20);
    for (int shift : {16, 8, 0}) {
        const int t = target >> shift & 0xFF, b = kSkinYuv >> shift & 0xFF, a = skin >> shift & 0xFF;
        // Each component may stay where it is but must not move away from the target, hence "less
        // or equal". The check after the loop then requires that at least one component did move.
        EXPECT_LE(std::abs(a - t), std::abs(b - t)) << shift;
    }
    EXPECT_NE(skin, kSkinYuv);
    // x = 40 is in the right half, which was painted with the far colour. It must be bit-exact
    // even at foundation level 100 under a full mask.
    EXPECT_EQ(pixel(f.img, 40, 20), far);
}

TEST(AFSComplexion, TheOddLastColumnAndRowStayAsTheyWere)
{
    Context ctx(0);
    Frame f(65, 49);
    paintSkin(&f.img);
    // The scaled mask covers 64 x 48 of the 65 x 49 frame, so column 64 and row 48 are the odd
    // ones left over.
    installMask(ctx.c, &f.img, {0, 0, 64, 48}, 32, 24, [](int, int) { return 255; });
    const auto before = pixels(f.img);
    // Whitening is switched on as well because it is not weighted by the mask: only the handling
    // of the odd edge can keep it out of the last column and row.
    ASSERT_EQ(AFS_SetSkinComplexionLevel(ctx.c, 80, 80), 0);
    ASSERT_EQ(AFS_SetSkinBronzerLevel(ctx.c, 50), 0);
    ASSERT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &f.img, nullptr, nullptr), 0);
    // The last column is compared in luma only, whereas the last row below must keep its chroma
    // too.
    for (int y = 0; y < 49; ++y)
        EXPECT_EQ(pixel(f.img, 64, y) >> 16, before[y * 65 + 64] >> 16) << y;
    for (int x = 0; x < 65; ++x)
        EXPECT_EQ(pixel(f.img, x, 48), before[48 * 65 + x]) << x;
    // Shows that the call did work inside the frame; otherwise the two loops above would also pass
    // on a call that did nothing.
    EXPECT_NE(pixel(f.img, 10, 10), before[10 * 65 + 10]);
}

TEST(AFSComplexion, SkinInTheMasksLastRowsIsReached)
{
    // Skin only in mask rows 18 to 21 of 22: the strips' bottom, rounded up
    // to whole strips, is held at the mask's height.
    Context ctx(0);
    Frame f(64, 44);
    paintSkin(&f.img);
    installMask(ctx.c, &f.img, {0, 0, 64, 44}, 32, 22, [](int, int y) { return static_cast<uint8_t>(y >= 18 ? 255 : 0); });
    // Whitening must be 0 here, since it ignores the mask and would change the row that is
    // expected to stay the same.
    ASSERT_EQ(AFS_SetSkinComplexionLevel(ctx.c, 0, 0), 0);
    ASSERT_EQ(AFS_SetSkinBronzerLevel(ctx.c, 80), 0);
    // At scale 2, row 43 belongs to mask row 21, the last one with skin, and row 20 to mask row
    // 10, where the mask is 0.
    const uint32_t last = pixel(f.img, 20, 43), above = pixel(f.img, 20, 20);
    ASSERT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &f.img, nullptr, nullptr), 0);
    EXPECT_LT(pixel(f.img, 20, 43) >> 16, last >> 16);
    EXPECT_EQ(pixel(f.img, 20, 20), above);
}

TEST(AFSComplexion, WholeMaskModeFadesTheMaskOutBeyondItsScaledEdges)
{
    // One context for all faces: the strips span the frame, and the frame
    // right of and below the scaled mask (64 x 44 of 70 x 50) gets the
    // mask's edge faded to 0.
    Context ctx(AFS_FLAG_WHOLE_MASK);
    Frame f(70, 50);
    paintSkin(&f.img);
    installMask(ctx.c, &f.img, {0, 0, 70, 50}, 32, 22, [](int, int) { return 255; });
    // The positions below depend on this scale: 32 * 2 = 64 and 22 * 2 = 44 are where the scaled
    // mask ends and the fade begins.
    ASSERT_EQ(ctx->maskScale, 2);
    ASSERT_EQ(AFS_SetSkinComplexionLevel(ctx.c, 0, 0), 0);
    ASSERT_EQ(AFS_SetSkinBronzerLevel(ctx.c, 100), 0);
    const auto before = pixels(f.img);
    ASSERT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &f.img, nullptr, nullptr), 0);
    // How much darker a pixel became. The lumas are turned into signed numbers first, so a pixel
    // that got brighter gives a negative drop instead of a huge unsigned one.
    auto drop = [&](int x, int y) { return int(before[y * 70 + x] >> 16) - int(pixel(f.img, x, y) >> 16); };
    EXPECT_GT(drop(20, 20), 0);
    EXPECT_GT(drop(20, 45), 0);                // below the scaled mask
    // Row 48 is farther from the mask's end than row 45, so it may not be darkened more; equality
    // is allowed because small weights can round to the same drop.
    EXPECT_GE(drop(20, 45), drop(20, 48));      // fading out
    EXPECT_GT(drop(65, 20), 0);                // right of it
    EXPECT_GE(drop(65, 20), drop(68, 20));
}

TEST(AFSComplexion, StripsStayNearThreeMebibytesOnALargeFrame)
{
    Context ctx(0);
    Frame f(8000, 6000);
    afstone::fill(&f.img, [](int, int) { return kSkinYuv; });
    // The face is 4000 x 3000 pixels, so one byte per pixel for all of it would take 12,000,000
    // bytes, far above the limit checked below.
    installMask(ctx.c, &f.img, {2000, 1500, 6000, 4500}, 125, 93,
                [](int x, int y) { return static_cast<uint8_t>(x > 30 && x < 90 && y > 20 && y < 70 ? 255 : 0); });
    ASSERT_EQ(AFS_SetSkinComplexionLevel(ctx.c, 50, 60), 0);
    ASSERT_EQ(AFS_SetSkinBronzerLevel(ctx.c, 40), 0);
    const uint32_t before = pixel(f.img, 4000, 3000);
    {
        // Created after the frame and the mask, and confined to this block, so that it sees the
        // allocations of the call and not those of the setup.
        AllocRecorder rec;
        ASSERT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &f.img, nullptr, nullptr), 0);
        EXPECT_LE(AllocRecorder::largest().load(), 3355443u);   // 3.2 MiB
        // Together with the size limit this shows that the work was really split over several
        // buffers.
        EXPECT_GT(AllocRecorder::sizes().size(), 4u);
    }
    // Pixel (4000, 3000) is in mask cell (62, 46) at scale 64, inside the skin area.
    EXPECT_NE(pixel(f.img, 4000, 3000), before);
}

TEST(AFSComplexion, AFrameTooWideForTheBudgetRunsInFourRowStrips)
{
    constexpr int W = 400000, H = 16;   // 3,145,728 / W / 2 rounds to 0 mask rows
    Context ctx(0);
    Frame f(W, H);
    afstone::fill(&f.img, [](int, int) { return kSkinYuv; });
    installMask(ctx.c, &f.img, {0, 0, W, H}, W / 2, H / 2, [](int, int) { return 200; });
    ASSERT_EQ(AFS_SetSkinComplexionLevel(ctx.c, 60, 0), 0);
    {
        AllocRecorder rec;
        ASSERT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &f.img, nullptr, nullptr), 0);
        int fourRows = 0;
        for (uint64_t s : AllocRecorder::sizes()) {
            EXPECT_LT(s, uint64_t(W) * H) << "one whole-height strip";
            // Four mask rows at scale 2 are 8 frame rows, so a strip takes 400,000 * 8 = 3,200,000
            // bytes. The 16 rows of the frame need two of them, where a whole-height strip would
            // take 6,400,000.
            fourRows += s == uint64_t(W) * 8;
        }
        EXPECT_EQ(fourRows, 2);
    }
    // Row 15 lies in the second strip and row 0 in the first, so the two checks show that both
    // were processed, up to the frame's right end.
    EXPECT_NE(pixel(f.img, W - 2, H - 1), kSkinYuv);
    EXPECT_NE(pixel(f.img, 0, 0), kSkinYuv);
}

TEST(AFSComplexion, SettersAndArgumentChecks)
{
    Context ctx(0);
    EXPECT_EQ(AFS_SetSkinComplexionLevel(nullptr, 1, 1), -2);
    EXPECT_EQ(AFS_SetSkinRuddyLevel(nullptr, 1), -2);
    EXPECT_EQ(AFS_SetSkinComplexionColor(nullptr, 1), -2);
    EXPECT_EQ(AFS_SetSkinBronzerLevel(nullptr, 1), -2);
    // A whitening level of -1 selects the default, while the foundation level in the same call is
    // taken as given.
    ASSERT_EQ(AFS_SetSkinComplexionLevel(ctx.c, -1, 40), 0);
    EXPECT_EQ(ctx->complexionLevel, AFS_DEFAULT_COMPLEXION_LEVEL);
    EXPECT_EQ(ctx->foundationLevel, 40);
    ASSERT_EQ(AFS_SetSkinRuddyLevel(ctx.c, 30), 0);
    // Unlike the whitening level, a negative ruddiness or bronzer level is ignored: the setter
    // still returns 0 and the earlier value stays.
    EXPECT_EQ(AFS_SetSkinRuddyLevel(ctx.c, -5), 0);
    EXPECT_EQ(ctx->ruddyLevel, 30);
    ASSERT_EQ(AFS_SetSkinBronzerLevel(ctx.c, 20), 0);
    ASSERT_EQ(AFS_SetSkinBronzerLevel(ctx.c, -1), 0);
    EXPECT_EQ(ctx->bronzerLevel, 20);
    ASSERT_EQ(AFS_SetSkinComplexionColor(ctx.c, 0x123456), 0);
    EXPECT_EQ(ctx->complexionColor, 0x123456u);

    // Strength by level; out-of-range levels are read as 0 to 100.
    const int strengths[][2] = {{15, 0}, {16, 21}, {50, 30}, {100, 60}, {-100, 0}, {50000, 60}};
    // The pairs pin a step in the strength: it is 0 up to level 15 and already 21 at level 16.
    for (const auto& s : strengths)
        EXPECT_EQ(AFSFoundationStrength(s[0]), s[1]) << s[0];

    Frame f(64, 48), g(64, 48), small(32, 48), nv(64, 48, AFS_FMT_NV21), grey(64, 48, AFS_FMT_GREY);
    installMask(ctx.c, &f.img, {0, 0, 64, 48}, 32, 24, blob);
    EXPECT_EQ(AFS_SkinComplexion(nullptr, &f.img, &f.img, nullptr, nullptr), -2);
    // A size mismatch gives -102 and a format mismatch -101, so the two frames differ from the
    // source in one respect each.
    EXPECT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &small.img, nullptr, nullptr), -102);
    EXPECT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &nv.img, nullptr, nullptr), -101);
    FRImg alias = f.img;   // the same pixels through another record
    // In-place work is accepted only when both arguments are the same record; a second record over
    // the same pixels is refused.
    EXPECT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &alias, nullptr, nullptr), -2);
    AFS_SetSkinComplexionLevel(ctx.c, 0, 0);
    AFS_SetSkinRuddyLevel(ctx.c, 0);
    AFS_SetSkinBronzerLevel(ctx.c, 0);
    // The refusal holds even with all levels at 0, so the argument check comes before any early
    // success for having nothing to do.
    EXPECT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &alias, nullptr, nullptr), -2);
    paintSkin(&f.img);
    const auto before = pixels(f.img);
    // With all levels at 0 the call succeeds and leaves each pixel as it was.
    EXPECT_EQ(AFS_SkinComplexion(ctx.c, &f.img, &f.img, nullptr, nullptr), 0);
    EXPECT_EQ(pixels(f.img), before);
    AFS_SetSkinComplexionLevel(ctx.c, 50, -1);
    // The mask is installed for the grey frame itself, so the format is what the next call is
    // refused for.
    installMask(ctx.c, &grey.img, {0, 0, 64, 48}, 32, 24, blob);
    EXPECT_EQ(AFS_SkinComplexion(ctx.c, &grey.img, &grey.img, nullptr, nullptr), -101);
}

TEST(AFSComplexion, SkinColourFallsBackToTheDefault)
{
    Context ctx(0);
    Frame f(64, 48);
    paintSkin(&f.img);
    // Mask values below 150 count no sample.
    installMask(ctx.c, &f.img, {16, 12, 48, 36}, 32, 24, [](int, int) { return 149; });
    const FRImg in = afstone::interior(f.img);
    // The default is red 150, green 128, blue 100. It is returned when no sample qualifies, as
    // here with all mask cells at 149.
    EXPECT_EQ(AFSEstimateSkinColour(ctx.c, &in), 0x968064u);
    installMask(ctx.c, &f.img, {16, 12, 48, 36}, 32, 24, [](int, int) { return 255; });
    const uint32_t measured = AFSEstimateSkinColour(ctx.c, &in);
    EXPECT_NE(measured, 0x968064u);
    EXPECT_GT(measured >> 16 & 0xFF, measured & 0xFF);   // skin: more red than blue
    // A face whose right edge, rounded up to 4, passes the frame's.
    installMask(ctx.c, &f.img, {16, 12, 65, 36}, 32, 24, [](int, int) { return 255; });
    // The right edge 65 rounds up to 68, past the width of 64. The mask is 255 everywhere, so the
    // rectangle alone causes the fallback.
    EXPECT_EQ(AFSEstimateSkinColour(ctx.c, &in), 0x968064u);
}

} // namespace
