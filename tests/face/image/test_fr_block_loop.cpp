// Block loops: the raster walk, and carry strips that hand each block the
// samples its neighbours had before they were processed, checked against
// plain bordered loads of the unprocessed image.
#include "face/image/FRBlockLoop.h"
#include "face/image/FRPyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Steps of 64 over 100 by 70 give columns 64 and 36 wide and rows 64 and 6 high, so four blocks,
// walked left to right and then down.
TEST(FRBlockLoop, RasterWalkOverAnArea)
{
    FRBlockLoop l{};
    const int32_t step[2] = {64, 64};
    const FRRect area{0, 0, 100, 70};
    ASSERT_EQ(FRCL_Create(nullptr, &l, step, &area, nullptr, nullptr, FR_SAMPLE_U8, 100, 70), 0);
    std::vector<std::pair<int, int>> seen{{l.block.originX, l.block.width}};
    // Position is packed as x + 1000 * y, so 64064 is the block at 64,64. The first entry needs no
    // y term, as the walk starts in row 0.
    while (FRCL_LoopNext(&l))
        seen.push_back({l.block.originX + 1000 * l.block.originY, l.block.width});
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 64}, {64, 36}, {64000, 64}, {64064, 36}}));
    // After the last block nothing moves.
    EXPECT_EQ(FRCL_LoopNext(&l), 0);
    EXPECT_EQ(l.block.originX, 64);
    EXPECT_EQ(l.block.originY, 64);
    FRCL_Release(nullptr, &l);
    EXPECT_EQ(l.block.data, nullptr);
    EXPECT_EQ(FRCL_Create(nullptr, &l, step, nullptr, nullptr, nullptr, FR_SAMPLE_U8, 100, 70), FR_ERR_ARG);

    int32_t pos[2] = {0, 0};
    int n = 1;
    // The same walk without a loop object: pos is moved in place, and n starts at 1 to count the
    // starting position.
    while (FRLoopNext(pos, step, &area))
        ++n;
    EXPECT_EQ(n, 4);
    const FRRect A = FRSetRectExt(2), B = FRSetRectExt(6);
    // Its left edge is at the start column but its top is below the start row. To the right 36
    // columns remain and below it 30 rows, so the full 6 of B fits on both sides.
    const FRRect block{0, 10, 64, 40};
    const int32_t start[2] = {0, 0};
    const FRRect e = FRUpdateLoopExt(100, 70, &block, start, &A, &B);
    EXPECT_EQ(e.left, 2);     // first column: max(A, min(B, 0))
    EXPECT_EQ(e.top, 2);      // not the first row
    EXPECT_EQ(e.right, 6);    // B reaches into the image
    EXPECT_EQ(e.bottom, 6);
}

// A noise image with no row padding, so its pitch equals w. Noise makes a sample taken from the
// wrong place very likely to differ, and the seed makes it repeatable.
struct Plane
{
    int w, h;
    std::vector<uint8_t> px;
    Plane(int w_, int h_, uint32_t seed) : w(w_), h(h_), px(size_t(w_) * h_)
    {
        std::mt19937 rng(seed);
        for (auto& v : px)
            v = uint8_t(rng());
    }
};

TEST(FRBlockLoop, StripsCarryTheUnprocessedNeighbours)
{
    const int W = 100, H = 70;
    Plane image(W, H, 3);
    // The untouched copy is the reference. The image itself is changed in place during the walk,
    // so by the time a block loads, its left and upper neighbours already hold processed samples
    // and only the strips can still supply the earlier ones.
    const Plane original = image;
    const int32_t step[2] = {32, 24};
    const FRRect area{6, 5, 94, 66};
    const FRRect A = FRSetRectExt(4), B = FRSetRectExt(8);
    FRBlockLoop l{};
    ASSERT_EQ(FRCL_Create(nullptr, &l, step, &area, &A, &B, FR_SAMPLE_U8, W, H), 0);
    int blocks = 0;
    // The order matters: load with 1, process, write back with 0, and only then step on, because
    // both updates act on the loop's current block.
    do {
        SCOPED_TRACE(testing::Message() << "block at " << l.block.originX << "," << l.block.originY);
        ASSERT_EQ(FRCL_UpdateBlock(&l, 1, image.px.data(), W, FR_SAMPLE_U8, 1, 0), 0);
        // The same geometry loaded plainly from the unprocessed image.
        FRBorderBlock ref{};
        // Borders can differ from block to block, so the inner size is taken from the current
        // block and not from step, which would also be too large for the last column and row.
        const int32_t inner[2] = {l.block.width - l.block.border.left - l.block.border.right,
                                  l.block.height - l.block.border.top - l.block.border.bottom};
        ASSERT_EQ(FRCB_Init_Ex(nullptr, &ref, FR_SAMPLE_U8, &l.block.border, inner, W, H), 0);
        ref.originX = l.block.originX;
        ref.originY = l.block.originY;
        // The cast only satisfies the parameter type: with 1 the image is the source, so the copy
        // stays unchanged.
        ASSERT_EQ(FRCB_UpdateBorderedBlock(&ref, nullptr, 1, const_cast<uint8_t*>(original.px.data()), W,
                                           FR_SAMPLE_U8, 1, 0),
                  0);
        for (int y = 0; y < l.block.height; ++y)
            for (int x = 0; x < l.block.width; ++x)
                ASSERT_EQ(l.block.data[y * l.block.pitch + x], ref.data[y * ref.pitch + x]) << x << "," << y;
        FRCB_Release(nullptr, &ref);
        // Process: the inner area changes, and is written back.
        for (int y = 0; y < inner[1]; ++y)
            for (int x = 0; x < inner[0]; ++x)
                ++l.block.data[(y + l.block.border.top) * l.block.pitch + x + l.block.border.left];
        // Only the inner area may reach the image. Writing the borders too would put unprocessed
        // samples back over neighbours that are already done.
        ASSERT_EQ(FRCL_UpdateBlock(&l, 0, image.px.data(), W, FR_SAMPLE_U8, 1, 0), 0);
        ++blocks;
    } while (FRCL_LoopNext(&l));
    // The area is 88 by 61, so the columns are 32, 32 and 24 wide and the rows 24, 24 and 13 high.
    EXPECT_EQ(blocks, 3 * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            // Inside the area, whose right and bottom are exclusive, each sample has gone up by
            // exactly one; outside nothing changed. The cast wraps 255 to 0 just as the increment
            // in the block does.
            ASSERT_EQ(image.px[y * W + x], uint8_t(original.px[y * W + x] + (in ? 1 : 0))) << x << "," << y;
        }
    FRCL_Release(nullptr, &l);
}

TEST(FRBlockLoop, AnAreaOfOneBlockLoadsPlainly)
{
    const int W = 40, H = 30;
    Plane image(W, H, 8);
    const int32_t step[2] = {16, 12};
    // Exactly one step in size, 16 by 12, and far enough from the image edges for a border of 4 on
    // each side.
    const FRRect area{10, 8, 26, 20};
    const FRRect A = FRSetRectExt(4);
    FRBlockLoop l{};
    ASSERT_EQ(FRCL_Create(nullptr, &l, step, &area, &A, &A, FR_SAMPLE_U8, W, H), 0);
    // A marker value: if the load saved anything for a later block at the start of the strip, the
    // check of its first byte would see it change.
    std::fill(l.context.strips.rowStrip, l.context.strips.rowStrip + l.context.strips.rowPitch * 8, uint8_t(0xAB));
    ASSERT_EQ(FRCL_UpdateBlock(&l, 1, image.px.data(), W, FR_SAMPLE_U8, 1, 0), 0);
    // With the border the block begins at 10 - 4 = 6 across and 8 - 4 = 4 down, which are the
    // offsets used here.
    for (int y = 0; y < l.block.height; ++y)
        for (int x = 0; x < l.block.width; ++x)
            ASSERT_EQ(l.block.data[y * l.block.pitch + x], image.px[(y + 4) * W + x + 6]);
    EXPECT_EQ(l.context.strips.rowStrip[0], 0xAB);   // nothing saved
    EXPECT_EQ(FRCL_LoopNext(&l), 0);
    FRCL_Release(nullptr, &l);
}

} // namespace

namespace {

// The loop pyramid walks its levels and bands together: every step keeps
// each band inside its level's buffer at the level's origin, loads and
// decomposes.
TEST(FRPyramidLoop, WalksItsLevelsAndBandsTogether)
{
    const int W = 128, H = 96;
    FRImg img{};
    ASSERT_EQ(FRImgCreate(nullptr, &img, FR_FMT_Y, W, H), 0);
    std::mt19937 rng(12);
    // A smooth wave plus noise of 0 to 8. The values stay between 68 and 196, so the conversion to
    // a byte never wraps.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            img.chunky.data[y * img.chunky.pitch + x] = uint8_t(128 + 60 * std::sin(x / 9.0) * std::cos(y / 7.0) +
                                                                int(rng() % 9));
    const int32_t block[2] = {64, 48};
    const FRRect seed = FRSetRectExt(16), minimum = FRSetRectExt(8);
    const int share = 1;
    FRImgPyramidLoop ipl{};
    ASSERT_EQ(FRIPL_Create(nullptr, &ipl, FR_FMT_Y, W, H, block, nullptr, &seed, &minimum, 2, 0, &share), 0);
    ASSERT_EQ(ipl.channelCount, 1);
    FRPyramidLoop& pl = ipl.pyramids[0];
    ASSERT_EQ(pl.levels, 2);
    // Level 1 is half of level 0 in size and step: 128 becomes 64, and the block step 64 becomes
    // 32.
    EXPECT_EQ(pl.low[1].block.imageWidth, 64);
    EXPECT_EQ(pl.low[1].context.step[0], 32);
    int steps = 0;
    do {
        const FRBorderBlock& l0 = pl.low[0].block;
        SCOPED_TRACE(testing::Message() << "block at " << l0.originX << "," << l0.originY);
        // The band shares the level's inner origin.
        const FRBorderBlock& band = pl.detail[0].block;
        // The addresses of the inner origins are compared, past each block's own border, since the
        // two borders need not be equal. A match means the band lies in the level's buffer and is
        // no separate copy.
        ASSERT_EQ(band.data + band.border.top * band.pitch + band.border.left,
                  l0.data + l0.border.top * l0.pitch + l0.border.left);
        ASSERT_EQ(band.originX, l0.originX);
        // Both levels must step together: when level 0 moves to x = 64, level 1 has to be at 32.
        ASSERT_EQ(pl.low[1].block.originX, l0.originX / 2);
        // The load has to come before the analysis, which works on the samples now in the blocks,
        // and both before the next step moves them.
        ASSERT_EQ(FRIPL_UpdateBlock(&ipl, &img, 1), 0);
        ASSERT_EQ(FRPL_Analysis(nullptr, &pl, nullptr), 0);
        ++steps;
    } while (FRIPL_LoopNext(&ipl));
    // Blocks of 64 by 48 cover 128 by 96 in two columns and two rows.
    EXPECT_EQ(steps, 4);
    FRIPL_Release(nullptr, &ipl, &share);
    EXPECT_EQ(ipl.pyramids, nullptr);
    FRImgRelease(nullptr, &img);
    FRImgPyramidLoop four{};
    EXPECT_EQ(FRIPL_Create(nullptr, &four, 0x00000014u, W, H, block, nullptr, &seed, &minimum, 2, 2, &share),
              FR_ERR_FORMAT);
}

// Reduce and expansion between two blocks over the rectangle they share.
TEST(FRPyramidLoop, ReduceAndExpandBetweenBlocks)
{
    FRBorderBlock fine{}, coarse{};
    const FRRect b = FRSetRectExt(2);
    const int32_t fi[2] = {16, 12}, ci[2] = {8, 6};
    ASSERT_EQ(FRCB_Init_Ex(nullptr, &fine, FR_SAMPLE_U8, &b, fi, 16, 12), 0);
    ASSERT_EQ(FRCB_Init_Ex(nullptr, &coarse, FR_SAMPLE_U8, &b, ci, 8, 6), 0);
    // The border is filled as well, so a filter reaching past the inner area still sees the
    // constant and has to return 90 there too.
    std::fill(fine.data, fine.data + fine.pitch * fine.height, uint8_t(90));
    // Zero differs from the expected 90, so both an inner sample left unwritten and a border
    // sample written by mistake can be told apart.
    std::fill(coarse.data, coarse.data + coarse.pitch * coarse.height, uint8_t(0));
    ASSERT_EQ(FRCB_Reduce(nullptr, &fine, &coarse, 1), 0);
    // The coarse inner area is the reduce of a constant image.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(coarse.data[(y + 2) * coarse.pitch + x + 2], 90) << x << "," << y;
    EXPECT_EQ(coarse.data[0], 0);   // the border is not part of the inner area
    // The old 90s are overwritten first. Otherwise the check after the expansion would pass even
    // if nothing had been written.
    std::fill(fine.data, fine.data + fine.pitch * fine.height, uint8_t(1));
    ASSERT_EQ(FRCB_Expand(&coarse, &fine, 1), 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 15; ++x)
            ASSERT_EQ(fine.data[(y + 2) * fine.pitch + x + 2], 90) << x << "," << y;
    FRCB_Release(nullptr, &fine);
    FRCB_Release(nullptr, &coarse);
}

} // namespace
