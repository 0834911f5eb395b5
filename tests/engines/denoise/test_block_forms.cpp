// The other forms of the block and pyramid operations: the creators that
// are the same as their _Ex forms, positions without resizing, the
// whole-pyramid synthesis, the rectangle forms of the kernels and the
// block step of an image.

#include "engines/denoise/SLDPydFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Compares format, size, pitch, margins, position and image size, but not the data pointer,
// because the two blocks own separate buffers. The EXPECT checks carry on after a mismatch, so one
// run reports each differing field.
void expectSameGeometry(const SLDCBlock& a, const SLDCBlock& b)
{
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.pitch, b.pitch);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.bottom, b.bottom);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.imgWidth, b.imgWidth);
    EXPECT_EQ(a.imgHeight, b.imgHeight);
}

TEST(BlockForms, CreatorsMatchTheirExForms)
{
    // Four different margins make a swap of two sides show up in the compared fields.
    const SLDRect m{1, 2, 3, 4};
    using CBInit = int32_t (*)(SLDMemCtx, SLDCBlock*, uint32_t, const SLDRect*, int32_t, int32_t, int32_t, int32_t);
    SLDCBlock ref{};
    ASSERT_EQ(CB_Init_Ex(nullptr, &ref, SLD_SAMPLE_I8, &m, 9, 5, 40, 30), SLD_OK);
    for (CBInit f : {CBInit(CB_Create), CBInit(CB_Init)}) {
        SLDCBlock b{};
        b.x = 7;   // reset by every creator
        ASSERT_EQ(f(nullptr, &b, SLD_SAMPLE_I8, &m, 9, 5, 40, 30), SLD_OK);
        ASSERT_NE(b.data, nullptr);
        // The reference holds the reset position, so the comparison of x fails if the 7 set above
        // survives.
        expectSameGeometry(b, ref);
        CB_Release(nullptr, &b);
        EXPECT_EQ(b.data, nullptr);
    }
    CB_Release(nullptr, &ref);

    using BEInit = int32_t (*)(SLDMemCtx, SLDBlockExt*, uint32_t, const SLDRect*, int32_t, int32_t);
    for (BEInit f : {BEInit(BE_Init_Ex), BEInit(BE_Create), BEInit(BE_Init)}) {
        SLDBlockExt b{};
        ASSERT_EQ(f(nullptr, &b, SLD_SAMPLE_U8, &m, 9, 5), SLD_OK);
        // The size includes the margins: 9 + 1 + 3 = 13 columns and 5 + 2 + 4 = 11 rows. The
        // 13-byte row is then padded to a pitch of 16.
        EXPECT_EQ(b.width, 13);
        EXPECT_EQ(b.height, 11);
        EXPECT_EQ(b.pitch, 16);
        EXPECT_EQ(b.right, 3);
        BE_Release(nullptr, &b);
    }
    SLDBlock a{}, c{};
    ASSERT_EQ(B_Init(&a, SLD_SAMPLE_U8, 5, 3), SLD_OK);
    ASSERT_EQ(B_Create(nullptr, &c, SLD_SAMPLE_U8, 5, 3), SLD_OK);
    EXPECT_EQ(a.pitch, 8);
    EXPECT_EQ(c.pitch, 8);
    B_Release(nullptr, &a);
    B_Release(nullptr, &c);
}

TEST(BlockForms, PyramidFramesAndCreate)
{
    SLDPyramid f{};
    ASSERT_EQ(PB_CreateFrame(nullptr, &f, 3), SLD_OK);
    EXPECT_EQ(f.levelCount, 3);
    ASSERT_NE(f.levels, nullptr);
    EXPECT_EQ(f.details, f.levels + 3) << "one allocation, levels first";
    // Three levels have two details between them, so indexes 3 and 4 reach the details through the
    // level pointer. This relies on the shared array checked above; a frame alone has no sample
    // buffers.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.levels[i].data, nullptr);
    PB_ReleaseFrame(nullptr, &f);
    EXPECT_EQ(f.levels, nullptr);

    const SLDSize bs{32, 16};
    const SLDRect m = SetRectExt(8), d = SetRectExt(4);
    SLDPyramid a{}, b{};
    ASSERT_EQ(PB_Init_Ex(nullptr, &a, SLD_SAMPLE_U8, 70, 50, &bs, &m, &d, 3, 0), SLD_OK);
    ASSERT_EQ(PB_Create(nullptr, &b, SLD_SAMPLE_U8, 70, 50, &bs, &m, &d, 3, 0), SLD_OK);
    for (int i = 0; i < 3; ++i)
        expectSameGeometry(a.levels[i], b.levels[i]);
    for (int i = 0; i < 2; ++i)
        expectSameGeometry(a.details[i], b.details[i]);

    // Positions only: the windows move, the sizes stay.
    PB_SetPosEx(&a, 64, 32, 32, 16, 70, 50);
    // A copy by value, taken while the block hangs over the right edge: at x = 64 only 6 of its 32
    // columns lie in the 70-wide image. PB_SetPos must keep this size even though a full block
    // would fit at x = 32.
    const SLDCBlock before = a.levels[1];
    PB_SetPos(&a, 32, 16);
    for (int i = 0; i < 3; ++i) {
        // The position halves from level to level: x goes 32, 16, 8 and y goes 16, 8, 4.
        EXPECT_EQ(a.levels[i].x, 32 >> i);
        EXPECT_EQ(a.levels[i].y, 16 >> i);
    }
    // A detail has the resolution of the level with the same index, so details[1] sits at 32 / 2 =
    // 16.
    EXPECT_EQ(a.details[1].x, 16);
    EXPECT_EQ(a.levels[1].width, before.width);
    EXPECT_EQ(a.levels[1].left, before.left);
    for (SLDPyramid* p : {&a, &b}) {
        // The blocks go before the frame, because PB_ReleaseFrame drops the array through which
        // PB_Release reaches them.
        PB_Release(nullptr, p);
        PB_ReleaseFrame(nullptr, p);
    }
}

TEST(BlockForms, ImagePyramidPositionsFollowTheSubsampling)
{
    struct Case
    {
        uint32_t format;
        int32_t fx, fy;   // chroma subsampling of the layout
    };
    const Case cases[] = {{SLD_IFMT_YUYV, 2, 2}, {SLD_IFMT_UYVY, 2, 1}};
    for (const Case& c : cases) {
        SLDImgPyramid ipb{};
        const SLDSize bs{32, 32};
        const SLDRect m = SetRectExt(8), d = SetRectExt(4);
        ASSERT_EQ(IPB_Init_Ex(nullptr, &ipb, c.format, 128, 96, &bs, &m, &d, 3, 2, 1), SLD_OK);
        ASSERT_EQ(ipb.planeCount, 3);
        IPB_SetPosEx(&ipb, 32, 32, 32, 32, 128, 96);
        const SLDCBlock luma1 = ipb.pyramids[0].levels[1];
        // The position is given in luma samples. For (64, 32) both layouts put level 0 of the
        // chroma planes at x = 32, but y is 16 with fy = 2 and 32 with fy = 1; level 1 halves x
        // once more to 16.
        IPB_SetPos(&ipb, 64, 32);
        EXPECT_EQ(ipb.pyramids[0].levels[0].x, 64);
        EXPECT_EQ(ipb.pyramids[0].levels[1].x, 32);
        EXPECT_EQ(ipb.pyramids[0].levels[1].width, luma1.width);
        for (int p = 1; p < 3; ++p) {
            EXPECT_EQ(ipb.pyramids[p].levels[0].x, 64 / c.fx) << std::hex << c.format;
            EXPECT_EQ(ipb.pyramids[p].levels[0].y, 32 / c.fy) << std::hex << c.format;
            EXPECT_EQ(ipb.pyramids[p].levels[1].x, 64 / c.fx / 2);
        }
        IPB_Release(nullptr, &ipb);
    }
}

// A whole-pyramid synthesis is the level-by-level one; without the in-place
// flag, analysis followed by it restores the window exactly when no detail
// saturates.
TEST(BlockForms, WholePyramidSynthesis)
{
    // Neither side is a multiple of 16, so the block at (32, 32) covers only 13 x 5 image samples,
    // while the one at (0, 0) has margins beyond the top and left edges.
    const int32_t W = 45, H = 37;
    std::mt19937 rng(9);
    std::vector<uint8_t> img(static_cast<size_t>(W) * H);
    for (auto& s : img)
        s = static_cast<uint8_t>(100 + rng() % 40);   // details stay within the signed range
    struct Pos
    {
        int32_t x, y;
    };
    for (const int32_t inPlace : {0, 1}) {
        for (const Pos pos : {Pos{0, 0}, Pos{16, 16}, Pos{32, 32}}) {
            SCOPED_TRACE(pos.x + 100 * inPlace);
            SLDPyramid a{}, b{};
            const SLDSize bs{16, 16};
            const SLDRect m = SetRectExt(8), d = SetRectExt(4);
            // Both pyramids get the same setup, load and analysis, so a later difference can only
            // come from the synthesis. Only the finest level is loaded; PB_Analysis derives the
            // rest from it.
            for (SLDPyramid* p : {&a, &b}) {
                ASSERT_EQ(PB_Init_Ex(nullptr, p, SLD_SAMPLE_U8, W, H, &bs, &m, &d, 3, inPlace), SLD_OK);
                PB_SetPosEx(p, pos.x, pos.y, 16, 16, W, H);
                ASSERT_EQ(CB_LoadBlock(&p->levels[0], img.data(), W, SLD_SAMPLE_U8, 1, 0), SLD_OK);
                ASSERT_EQ(PB_Analysis(nullptr, p, nullptr), SLD_OK);
            }
            ASSERT_EQ(PB_Synthesis(nullptr, &a), SLD_OK);
            // Runs from coarse to fine: levels[1] must be rebuilt from levels[2] before it serves
            // as the input for levels[0].
            for (int32_t i = 1; i >= 0; --i)
                ASSERT_EQ(CB_Synthesis(nullptr, &b.levels[i], &b.details[i], &b.levels[i + 1]), SLD_OK);
            const SLDCBlock& la = a.levels[0];
            const SLDCBlock& lb = b.levels[0];
            // Compares whole rows with their margins, but not the padding between width and pitch.
            for (int32_t r = 0; r < la.height; ++r)
                ASSERT_TRUE(std::equal(la.data + r * la.pitch, la.data + r * la.pitch + la.width,
                                       lb.data + r * lb.pitch))
                    << "row " << r;
            // With the in-place flag only the agreement of the two syntheses is checked, not the
            // return to the source image.
            if (!inPlace) {
                const int32_t w = std::min(16, W - pos.x), h = std::min(16, H - pos.y);
                // The buffer index skips the margins, so inner sample (0, 0) is matched with image
                // sample (pos.x, pos.y). Margin samples are not compared with the image.
                for (int32_t r = 0; r < h; ++r)
                    for (int32_t c = 0; c < w; ++c)
                        ASSERT_EQ(la.data[(la.top + r) * la.pitch + la.left + c], img[(pos.y + r) * W + pos.x + c])
                            << c << "," << r;
            }
            for (SLDPyramid* p : {&a, &b}) {
                PB_Release(nullptr, p);
                PB_ReleaseFrame(nullptr, p);
            }
        }
    }
}

TEST(BlockForms, RectangleKernelsAndHelpers)
{
    std::mt19937 rng(2);
    std::vector<uint8_t> fine(24 * 20), c1(12 * 10, 0), c2(12 * 10, 0);
    for (auto& s : fine)
        s = static_cast<uint8_t>(rng());
    const SLDRect cr{1, 2, 11, 10};
    // The fine image is 23 x 19 in rows of 24 bytes, and its halves round up to the 12 x 10 coarse
    // buffer. Both targets start as zeros and are compared whole, so a write outside the rectangle
    // by just one form is caught too.
    SLDReduceRect(fine.data(), 24, 23, 19, SLD_SAMPLE_U8, c1.data(), 12, SLD_SAMPLE_U8, &cr);
    SLDReduceBlock(fine.data(), 24, 23, 19, SLD_SAMPLE_U8, c2.data(), 12, SLD_SAMPLE_U8, 0, 0, 1, 2, 11, 10);
    EXPECT_EQ(c1, c2);
    std::vector<uint8_t> f1(24 * 20, 0), f2(24 * 20, 0);
    const SLDRect fr{3, 1, 21, 19};
    // Both expansions read c1, so the comparison does not depend on the reduction.
    SLDExpandRect(c1.data(), 12, 12, 10, SLD_SAMPLE_U8, f1.data(), 24, &fr);
    SLDExpandBlock(c1.data(), 12, 12, 10, SLD_SAMPLE_U8, f2.data(), 24, 0, 0, 3, 1, 21, 19);
    EXPECT_EQ(f1, f2);
    // Two kernels that wrote nothing would also leave equal buffers; this rules that out.
    EXPECT_NE(f1, std::vector<uint8_t>(f1.size(), 0));

    // Row copy: only width samples of each row.
    std::vector<uint8_t> dst(8 * 4, 0xAA);
    SLDCpyBlk_U8_to_U8_Arm(fine.data(), 24, dst.data(), 8, 5, 3);
    // The 0xAA fill must survive in columns 5 to 7 and in the whole fourth row. The two pitches
    // differ, so row 1 goes from fine[24] to dst[8].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(dst[r * 8 + c], (r < 3 && c < 5) ? fine[r * 24 + c] : 0xAA) << c << "," << r;

    // The block step of an image is the filter's, with the worker count.
    for (const SLDSize s : {SLDSize{640, 480}, SLDSize{4000, 3000}, SLDSize{100, 60}}) {
        SLDImg img{};
        img.width = s.width;
        img.height = s.height;
        img.format = SLD_IFMT_YUYV;
        int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        // This form takes no worker count, so the call below passes SLDThread_GetCounts() itself.
        // That count depends on the machine, which is why the results are compared with each other
        // and not with fixed numbers.
        SLDGetBlockStepEx(&img, 4, 3, 0x20202222u, 0x20202222u, &w1, &h1);
        SLDGetBlockStep(s.width, s.height, SLDThread_GetCounts(), 4, 3, 0x20202222u, 0x20202222u, SLD_IFMT_YUYV,
                        &w2, &h2);
        EXPECT_EQ(w1, w2);
        EXPECT_EQ(h1, h2);
        // Both outputs start at 0, so equality alone would also hold if neither call stored a
        // step.
        EXPECT_GT(w1, 0);
    }
}

} // namespace
