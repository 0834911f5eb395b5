// The packed-luma reduce and the masked expansion against sums and blends
// written out over the pixel accessors' luma.
#include "face/image/FRBlock.h"
#include "face/image/FRImg.h"
#include "face/image/FRPyrKernel.h"
#include "face/image/fr_test_mask.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Checks the luma reduction of an image into a half-size block, and the masked expansion of such a
// block into an image, against integer arithmetic written out here. Images are filled from a
// seeded generator, so a second image of the same format, size and seed serves as the untouched
// original. A block's origin less its border decides which level sample sits at data[0], and both
// tests index the buffer by that rule.
struct Image
{
    FRImg img{};
    Image(uint32_t f, int w, int h, uint32_t seed)
    {
        EXPECT_EQ(FRImgCreate(nullptr, &img, f, w, h), 0);
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                FRImgSetPixel(&img, x, y, rng() & 0xFFFFFF);
    }
    ~Image() { FRImgRelease(nullptr, &img); }
    // The luma is the top byte of the accessor's 24-bit value, so one reader serves all the
    // layouts tested.
    int Y(int x, int y) const { return int(FRImgGetPixel(&img, x, y) >> 16); }
};

TEST(FRPackedLuma, ReduceReplicatesAtTheTopLeft)
{
    for (const uint32_t f : {FR_FMT_YUYV, FR_FMT_UYVY, FR_FMT_Y1VY0U, FR_FMT_YUV420Planar}) {
        SCOPED_TRACE(f);
        const int W = 20, H = 14;
        const Image im(f, W, H, f);
        FRBorderBlock b{};
        const FRRect border = FRSetRectExt(2);
        const int32_t inner[2] = {6, 4};
        ASSERT_EQ(FRCB_Init_Ex(nullptr, &b, FR_SAMPLE_U8, &border, inner, W / 2, H / 2), 0);
        b.originX = 2;   // level columns 0 .. 9 in the buffer: the whole level
        // The buffer is 6 + 2 + 2 columns by 4 + 2 + 2 rows. Origin 2 less border 2 puts level
        // sample (0, 0) at data[0], so the comparison adds no border offset; the eighth buffer row
        // lies past the level's 7 rows and is not compared.
        b.originY = 2;
        ASSERT_EQ(FRReduceYBlock(nullptr, &b, &im.img), 0);
        // Weights of 1, 2, 1 each way sum to 16, hence the + 8 for rounding and the shift by 4.
        const int w[3] = {1, 2, 1};
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 10; ++x) {
                int want;
                if (f == FR_FMT_YUV420Planar) {
                    // The planar luma goes through the reflecting reduce.
                    int s = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            int r = 2 * y + dy, c = 2 * x + dx;
                            r = r < 0 ? 1 : r;
                            c = c < 0 ? 1 : c;
                            // The last output column and row reach the
                            // fine edge: their far neighbour is the near one.
                            if (x == 9 && dx == 1)
                                c = 2 * x - 1;
                            if (y == 6 && dy == 1)
                                r = 2 * y - 1;
                            s += w[dy + 1] * w[dx + 1] * im.Y(c, r);
                        }
                    want = (s + 8) >> 4;
                } else {
                    // Here the first sample is repeated: at x = 0, column 0 weighs 1 + 2 against 1
                    // for column 1. No upper clamp is needed, as 2 * 9 + 1 = 19 and 2 * 6 + 1 = 13
                    // are the last column and row.
                    int s = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            s += w[dy + 1] * w[dx + 1] * im.Y(std::max(2 * x + dx, 0), std::max(2 * y + dy, 0));
                    want = (s + 8) >> 4;
                }
                ASSERT_EQ(b.data[y * b.pitch + x], want) << x << "," << y;
            }
        FRCB_Release(nullptr, &b);
    }
    const Image yuv(FR_FMT_YUV, 8, 8, 1);
    FRBorderBlock b{};
    const int32_t inner[2] = {4, 4};
    ASSERT_EQ(FRCB_Init_Ex(nullptr, &b, FR_SAMPLE_U8, nullptr, inner, 4, 4), 0);
    EXPECT_EQ(FRReduceYBlock(nullptr, &b, &yuv.img), FR_ERR_FORMAT);
    FRCB_Release(nullptr, &b);
}

TEST(FRPackedLuma, ExpansionBlendsThroughTheMask)
{
    const int W = 20, H = 16;
    for (const uint32_t f : {FR_FMT_YUYV, FR_FMT_UYVY, FR_FMT_Y1VY0U, FR_FMT_Y}) {
        SCOPED_TRACE(f);
        Image im(f, W, H, 7 + f);
        const Image before(f, W, H, 7 + f);
        // Coarse block at level origin (2, 1), inner 4 x 3, border 1.
        FRBorderBlock b{};
        const FRRect border = FRSetRectExt(1);
        const int32_t inner[2] = {4, 3};
        ASSERT_EQ(FRCB_Init_Ex(nullptr, &b, FR_SAMPLE_U8, &border, inner, W / 2, H / 2), 0);
        b.originX = 2;
        b.originY = 1;
        std::mt19937 rng(f);
        // The border is filled too, because the last fine column and row interpolate towards a
        // sample one past the inner area.
        for (int i = 0; i < b.pitch * b.height; ++i)
            b.data[i] = uint8_t(rng());
        FRTestMask mask(5, 4);
        // The values straddle the cut-offs used below: 1 and 2, 5 and 6, 249 and 250.
        const uint8_t weights[] = {0, 1, 2, 5, 6, 100, 249, 250, 255};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                mask.at(x, y) = weights[rng() % 9];
        ASSERT_EQ(FRExpandYBlock(&im.img, &b, 4, 4, &mask.m), 0);
        auto c = [&](int i, int j) {
            i = std::min(i - 1, b.width - 1);   // level column to buffer column (X0 = 1)
            j = std::min(j, b.height - 1);      // level row to buffer row (Y0 = 0)
            return int(b.data[j * b.pitch + i]);
        };
        // Fine samples at even positions copy a coarse one, the others average two or four with
        // rounding: (5, 2) gives (c(2, 1) + c(3, 1) + 1) >> 1.
        auto Q = [&](int x, int y) {
            const int i = x / 2, j = y / 2;
            if (x % 2 == 0 && y % 2 == 0)
                return c(i, j);
            if (y % 2 == 0)
                return (c(i, j) + c(i + 1, j) + 1) >> 1;
            if (x % 2 == 0)
                return (c(i, j) + c(i, j + 1) + 1) >> 1;
            return (c(i, j) + c(i + 1, j) + c(i, j + 1) + c(i + 1, j + 1) + 2) >> 2;
        };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int old = before.Y(x, y);
                // The block's inner area doubled: columns 2 * 2 up to 2 * (2 + 4), rows 2 * 1 up
                // to 2 * (1 + 3), ends excluded.
                const bool in = x >= 4 && x < 12 && y >= 2 && y < 8;
                int want = old;
                if (in) {
                    const bool planar = f == FR_FMT_Y;
                    // A mask cell spans 4 pixels. The packed layouts look it up from the pair's
                    // even coordinate plus 2, so x = 6 reads mask column 2 where the planar layout
                    // reads column 1.
                    const int m = planar ? mask.at(x / 4, y / 4)
                                         : mask.at(std::min((2 + (x & ~1)) / 4, 4), std::min((2 + (y & ~1)) / 4, 3));
                    const int q = Q(x, y);
                    const int keep = planar ? 5 : 1;
                    // Weights up to keep leave the pixel alone. Above that, old 100, q 200 and m
                    // 100 give (51200 - 15600 + 128) >> 8 = 139. Only the planar path takes q
                    // outright from 250 on; a packed pixel at 255 still keeps 1/256 of the
                    // difference.
                    if (m > keep)
                        want = planar && m >= 250 ? q : (q * 256 + (old - q) * (256 - m) + 128) >> 8;
                }
                ASSERT_EQ(im.Y(x, y), want) << x << "," << y;
            }
        FRCB_Release(nullptr, &b);
    }
}

} // namespace
