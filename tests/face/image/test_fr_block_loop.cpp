// Block loops: the raster walk, and carry strips that hand each block the
// samples its neighbours had before they were processed, checked against
// plain bordered loads of the unprocessed image.
#include "face/image/FRBlockLoop.h"
#include "face/image/FRPyramid.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(FRBlockLoop, RasterWalkOverAnArea)
{
    FRBlockLoop l{};
    const int32_t step[2] = {64, 64};
    const FRRect area{0, 0, 100, 70};
    ASSERT_EQ(FRCL_Create(nullptr, &l, step, &area, nullptr, nullptr, FR_SAMPLE_U8, 100, 70), 0);
    std::vector<std::pair<int, int>> seen{{l.block.originX, l.block.width}};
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
    while (FRLoopNext(pos, step, &area))
        ++n;
    EXPECT_EQ(n, 4);
    const FRRect A = FRSetRectExt(2), B = FRSetRectExt(6);
    const FRRect block{0, 10, 64, 40};
    const int32_t start[2] = {0, 0};
    const FRRect e = FRUpdateLoopExt(100, 70, &block, start, &A, &B);
    EXPECT_EQ(e.left, 2);     // first column: max(A, min(B, 0))
    EXPECT_EQ(e.top, 2);      // not the first row
    EXPECT_EQ(e.right, 6);    // B reaches into the image
    EXPECT_EQ(e.bottom, 6);
}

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
    const Plane original = image;
    const int32_t step[2] = {32, 24};
    const FRRect area{6, 5, 94, 66};
    const FRRect A = FRSetRectExt(4), B = FRSetRectExt(8);
    FRBlockLoop l{};
    ASSERT_EQ(FRCL_Create(nullptr, &l, step, &area, &A, &B, FR_SAMPLE_U8, W, H), 0);
    int blocks = 0;
    do {
        SCOPED_TRACE(testing::Message() << "block at " << l.block.originX << "," << l.block.originY);
        ASSERT_EQ(FRCL_UpdateBlock(&l, 1, image.px.data(), W, FR_SAMPLE_U8, 1, 0), 0);
        // The same geometry loaded plainly from the unprocessed image.
        FRBorderBlock ref{};
        const int32_t inner[2] = {l.block.width - l.block.border.left - l.block.border.right,
                                  l.block.height - l.block.border.top - l.block.border.bottom};
        ASSERT_EQ(FRCB_Init_Ex(nullptr, &ref, FR_SAMPLE_U8, &l.block.border, inner, W, H), 0);
        ref.originX = l.block.originX;
        ref.originY = l.block.originY;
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
        ASSERT_EQ(FRCL_UpdateBlock(&l, 0, image.px.data(), W, FR_SAMPLE_U8, 1, 0), 0);
        ++blocks;
    } while (FRCL_LoopNext(&l));
    EXPECT_EQ(blocks, 3 * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            ASSERT_EQ(image.px[y * W + x], uint8_t(original.px[y * W + x] + (in ? 1 : 0))) << x << "," << y;
        }
    FRCL_Release(nullptr, &l);
}

TEST(FRBlockLoop, AnAreaOfOneBlockLoadsPlainly)
{
    const int W = 40, H = 30;
    Plane image(W, H, 8);
    const int32_t step[2] = {16, 12};
    const FRRect area{10, 8, 26, 20};
    const FRRect A = FRSetRectExt(4);
    FRBlockLoop l{};
    ASSERT_EQ(FRCL_Create(nullptr, &l, step, &area, &A, &A, FR_SAMPLE_U8, W, H), 0);
    std::fill(l.context.strips.rowStrip, l.context.strips.rowStrip + l.context.strips.rowPitch * 8, uint8_t(0xAB));
    ASSERT_EQ(FRCL_UpdateBlock(&l, 1, image.px.data(), W, FR_SAMPLE_U8, 1, 0), 0);
    for (int y = 0; y < l.block.height; ++y)
        for (int x = 0; x < l.block.width; ++x)
            ASSERT_EQ(l.block.data[y * l.block.pitch + x], image.px[(y + 4) * W + x + 6]);
    EXPECT_EQ(l.context.strips.rowStrip[0], 0xAB);   // nothing saved
    EXPECT_EQ(FRCL_LoopNext(&l), 0);
    FRCL_Release(nullptr, &l);
}

} // namespace
