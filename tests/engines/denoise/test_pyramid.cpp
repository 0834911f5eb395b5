#include "engines/denoise/SLDBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(DenoiseMirror, CornerWindowReflectsWithoutRepeatingTheEdge)
{
    // A 4 x 4 window at the image's top-left corner with margins of 3.
    SLDCBlock b{};
    const SLDRect m = SetRectExt(3);
    ASSERT_EQ(CB_Init_Ex(nullptr, &b, SLD_SAMPLE_U8, &m, 4, 4, 10, 10), SLD_OK);
    auto f = [](int x, int y) { return static_cast<uint8_t>(10 * y + x); };
    for (int r = 3; r < b.height; ++r)
        for (int c = 3; c < b.width; ++c)
            b.data[r * b.pitch + c] = f(c - 3, r - 3);
    CB_AutoMirrorFill(&b, 0, 0);
    EXPECT_EQ(b.data[3 * b.pitch + 2], f(1, 0));  // column left - 1 is image column 1
    EXPECT_EQ(b.data[3 * b.pitch + 0], f(3, 0));
    EXPECT_EQ(b.data[2 * b.pitch + 3], f(0, 1));
    EXPECT_EQ(b.data[0 * b.pitch + 0], f(3, 3));
    EXPECT_EQ(b.data[4 * b.pitch + 5], f(2, 1));  // inside: untouched
    CB_Release(nullptr, &b);
}

TEST(DenoiseMirror, NarrowImageStopsTheRightBand)
{
    // A 2-pixel-wide image in a block with margins of 8.
    std::vector<uint8_t> buf(18, 0);
    buf[8] = 50;
    buf[9] = 60;
    const SLDRect in{8, 0, 10, 1};
    MirrorFill(buf.data(), 18, 1, 18, SLD_SAMPLE_U8, &in);
    EXPECT_EQ(buf[7], 60);   // reflection of column 9 about column 8
    EXPECT_EQ(buf[10], 50);  // reflection about column 9
    EXPECT_EQ(buf[11], 60);  // the left band's value
    for (int c = 12; c < 18; ++c)
        EXPECT_EQ(buf[static_cast<size_t>(c)], 0) << c;  // past twice the inner width: not written
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(buf[static_cast<size_t>(c)], 0) << c;
}

TEST(DenoiseMirror, AroundTheInnerArea)
{
    SLDBlockExt b{};
    const SLDRect m = SetRectExt(2);
    ASSERT_EQ(BE_Init_Ex(nullptr, &b, SLD_SAMPLE_U8, &m, 3, 3), SLD_OK);
    for (int r = 2; r < 5; ++r)
        for (int c = 2; c < 5; ++c)
            b.data[r * b.pitch + c] = static_cast<uint8_t>(10 * r + c);
    BE_MirrorFill(&b);
    EXPECT_EQ(b.data[2 * b.pitch + 1], 23);
    EXPECT_EQ(b.data[2 * b.pitch + 5], 23);
    EXPECT_EQ(b.data[0 * b.pitch + 2], 42);
    const SLDBlock inner = BE_ValidBlock(&b);
    EXPECT_EQ(inner.width, 3);
    EXPECT_EQ(inner.data[0], 22);
    BE_Release(nullptr, &b);
}

TEST(DenoiseKernels, ReduceFourByFour)
{
    uint8_t f[16];
    for (int i = 0; i < 16; ++i)
        f[i] = static_cast<uint8_t>(i * 13 % 251);
    auto F = [&](int x, int y) { return static_cast<int>(f[y * 4 + x]); };
    uint8_t c[4] = {};
    SLDReduceBlock(f, 4, 4, 4, SLD_SAMPLE_U8, c, 2, SLD_SAMPLE_U8, 0, 0, 0, 0, 2, 2);
    EXPECT_EQ(c[0], (F(0, 0) + F(1, 0) + F(0, 1) + F(1, 1) + 2) >> 2);
    EXPECT_EQ(c[3], (F(1, 1) + F(2, 1) + F(1, 2) + F(2, 2) + 2) >> 2);
    EXPECT_EQ(c[1], (F(1, 0) + F(2, 0) + F(1, 1) + F(2, 1) + 2) >> 2);

    // An inner coarse pixel uses the 1-2-1 weights.
    uint8_t g[36];
    for (int i = 0; i < 36; ++i)
        g[i] = static_cast<uint8_t>(i * 7 % 256);
    auto G = [&](int x, int y) { return static_cast<int>(g[y * 6 + x]); };
    uint8_t d[9] = {};
    SLDReduceBlock(g, 6, 6, 6, SLD_SAMPLE_U8, d, 3, SLD_SAMPLE_U8, 0, 0, 0, 0, 3, 3);
    int sum = 0;
    const int w[3] = {1, 2, 1};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            sum += w[i] * w[j] * G(1 + i, 1 + j);
    EXPECT_EQ(d[4], (sum + 8) >> 4);
    // A signed block is not reduced.
    uint8_t untouched[4] = {9, 9, 9, 9};
    SLDReduceBlock(f, 4, 4, 4, SLD_SAMPLE_I8, untouched, 2, SLD_SAMPLE_U8, 0, 0, 0, 0, 2, 2);
    EXPECT_EQ(untouched[0], 9);
}

TEST(DenoiseKernels, ExpandAndPredictionRules)
{
    const uint8_t c[4] = {10, 21, 30, 43};  // 2 x 2
    uint8_t f[16] = {};
    SLDExpandBlock(c, 2, 2, 2, SLD_SAMPLE_U8, f, 4, 0, 0, 0, 0, 4, 4);
    EXPECT_EQ(f[0], 10);
    EXPECT_EQ(f[1], 16);                    // (10 + 21 + 1) >> 1
    EXPECT_EQ(f[4], 20);                    // (10 + 30 + 1) >> 1
    EXPECT_EQ(f[5], (10 + 21 + 30 + 43 + 2) >> 2);
    EXPECT_EQ(f[3], 21);                    // beyond the last column: the pixel itself

    // Analysis uses the truncating prediction.
    uint8_t a[4] = {10, 20, 20, 40};  // fine 2 x 2 row pairs over coarse {10, 21}
    SLDAnalysisBlock(a, 4, c, 2, 2, 1, SLD_SAMPLE_U8, 0, 0, 0, 0, 3, 1);
    EXPECT_EQ(static_cast<int8_t>(a[0]), 0);
    EXPECT_EQ(static_cast<int8_t>(a[1]), 20 - 15);  // (10 + 21) >> 1
    EXPECT_EQ(static_cast<int8_t>(a[2]), 20 - 21);
    SLDSynthesisBlock(a, 4, c, 2, 2, 1, SLD_SAMPLE_U8, 0, 0, 0, 0, 3, 1);
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[1], 20);
    EXPECT_EQ(a[2], 20);
}

// Loads a block of a one-plane image into a pyramid the way the filter's
// loader does, analyses it, synthesises it back and stores it.
struct RoundTrip
{
    int32_t W, H;
    std::vector<uint8_t> src;

    RoundTrip(int32_t w, int32_t h, uint32_t seed) : W(w), H(h), src(static_cast<size_t>(w) * h)
    {
        std::mt19937 rng(seed);
        for (auto& v : src)
            v = static_cast<uint8_t>(rng() % 128);  // no detail can saturate
    }

    // Returns the number of inner pixels that differ after the round trip.
    int run(int32_t x0, int32_t y0, int32_t bw, int32_t bh, int32_t n)
    {
        SLDImg img{};
        img.width = W;
        img.height = H;
        img.format = SLD_IFMT_GRAY;
        img.p.pitch[0] = W;
        std::vector<uint8_t> copy = src;
        img.p.plane[0] = copy.data();
        const int32_t outer = 8 << (n - 1);
        const SLDRect margins{std::min(outer, x0), std::min(outer, y0), std::min(outer, W - x0 - bw),
                              std::min(outer, H - y0 - bh)};
        const SLDRect detail = SetRectExt(8);
        const SLDSize bs{bw, bh};
        SLDImgPyramid ipb{};
        EXPECT_EQ(IPB_Init_Ex(nullptr, &ipb, SLD_IFMT_GRAY, W, H, &bs, &margins, &detail, n, 0, 1), SLD_OK);
        IPB_SetPosEx(&ipb, x0, y0, bw, bh, W, H);
        EXPECT_EQ(IPB_UpdateBlock(&ipb, &img, 1), SLD_OK);
        EXPECT_EQ(IPB_Analysis(nullptr, &ipb), SLD_OK);
        // Scribble over the image window so that only the store restores it.
        for (int32_t y = y0; y < y0 + bh; ++y)
            std::memset(&copy[static_cast<size_t>(y) * W + x0], 0xFF, static_cast<size_t>(bw));
        EXPECT_EQ(PB_Synthesis(nullptr, &ipb.pyramids[0]), SLD_OK);
        EXPECT_EQ(IPB_UpdateBlock(&ipb, &img, 0), SLD_OK);
        IPB_Release(nullptr, &ipb);
        int diff = 0;
        for (size_t i = 0; i < src.size(); ++i)
            diff += copy[i] != src[i];
        return diff;
    }
};

TEST(DenoisePyramid, AnalysisThenSynthesisRestoresInnerPixels)
{
    for (int32_t s = 1; s <= 70; ++s) {
        for (int32_t n : {2, 3, 4}) {
            // A block that is the whole image, square and oblong.
            EXPECT_EQ(RoundTrip(s, s, static_cast<uint32_t>(s)).run(0, 0, s, s, n), 0) << "s " << s << " n " << n;
            const int32_t t = 71 - s;
            EXPECT_EQ(RoundTrip(s, t, 7u * s).run(0, 0, s, t, n), 0) << s << "x" << t << " n " << n;
            // A block inside a larger image, at a position the block loop uses.
            EXPECT_EQ(RoundTrip(s + 48, s + 40, 3u * s).run(32, 16, s, s, n), 0) << "inner s " << s << " n " << n;
        }
    }
}

TEST(DenoisePyramid, OneLevelHasNoDetail)
{
    SLDPyramid p{};
    const SLDSize bs{8, 8};
    ASSERT_EQ(PB_Init_Ex(nullptr, &p, SLD_SAMPLE_U8, 8, 8, &bs, nullptr, nullptr, 1, 1), SLD_OK);
    EXPECT_EQ(p.levelCount, 1);
    EXPECT_EQ(p.details, nullptr);
    EXPECT_EQ(PB_Analysis(nullptr, &p, nullptr), SLD_OK);
    PB_Release(nullptr, &p);
    PB_ReleaseFrame(nullptr, &p);
    SLDPyramid none{};
    EXPECT_EQ(PB_Init_Ex(nullptr, &none, SLD_SAMPLE_U8, 8, 8, nullptr, nullptr, nullptr, 0, 1), SLD_OK);
    EXPECT_EQ(none.levels, nullptr);
}

TEST(DenoisePyramid, LevelGeometry)
{
    SLDPyramid p{};
    const SLDSize bs{64, 32};
    const SLDRect m{32, 32, 32, 32};
    const SLDRect d = SetRectExt(8);
    ASSERT_EQ(PB_Init_Ex(nullptr, &p, SLD_SAMPLE_U8, 200, 100, &bs, &m, &d, 3, 1), SLD_OK);
    EXPECT_EQ(p.levels[1].left, 16);
    EXPECT_EQ(p.levels[2].left, 8);
    EXPECT_EQ(p.levels[1].imgWidth, 100);
    EXPECT_EQ(p.levels[2].width, 16 + 16);
    EXPECT_EQ(p.details[0].format, 0x110u);
    EXPECT_EQ(p.details[0].pitch, p.levels[0].pitch);
    // In place: both inner areas start at the same sample.
    EXPECT_EQ(p.details[0].data + 8 * p.details[0].pitch + 8, p.levels[0].data + 32 * p.levels[0].pitch + 32);
    // A window at the right edge ends its inner area at the image edge.
    PB_SetPosEx(&p, 192, 64, 64, 32, 200, 100);
    EXPECT_EQ(p.levels[0].x, 192);
    EXPECT_EQ(p.levels[0].width - p.levels[0].left - p.levels[0].right, 8);
    EXPECT_EQ(p.levels[1].x, 96);
    EXPECT_EQ(p.levels[1].width - p.levels[1].left - p.levels[1].right, 4);
    PB_Release(nullptr, &p);
    PB_ReleaseFrame(nullptr, &p);
}

TEST(DenoisePyramid, YuyvBlockRoundTrip)
{
    const int32_t W = 36, H = 22;
    const int32_t pitch = 2 * W;
    std::mt19937 rng(5);
    std::vector<uint8_t> src(static_cast<size_t>(pitch) * H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < pitch; ++x) {
            // Chroma equal within each row pair, as the halved chroma keeps it.
            const bool chroma = x & 1;
            src[static_cast<size_t>(y) * pitch + x] =
                chroma && (y & 1) ? src[static_cast<size_t>(y - 1) * pitch + x] : static_cast<uint8_t>(rng() % 128);
        }
    std::vector<uint8_t> work = src;
    SLDImg img{};
    img.width = W;
    img.height = H;
    img.format = SLD_IFMT_YUYV;
    img.c.pitch = pitch;
    img.c.data = work.data();
    const SLDRect margins = SetRectExt(0);
    const SLDRect detail = SetRectExt(8);
    const SLDSize bs{W, H};
    SLDImgPyramid ipb{};
    ASSERT_EQ(IPB_Init_Ex(nullptr, &ipb, SLD_IFMT_YUYV, W, H, &bs, &margins, &detail, 3, 2, 1), SLD_OK);
    ASSERT_EQ(ipb.planeCount, 3);
    EXPECT_EQ(ipb.pyramids[1].levels[0].imgWidth, W / 2);
    EXPECT_EQ(ipb.pyramids[1].levels[0].imgHeight, H / 2);
    IPB_SetPosEx(&ipb, 0, 0, W, H, W, H);
    ASSERT_EQ(IPB_UpdateBlock(&ipb, &img, 1), SLD_OK);
    ASSERT_EQ(IPB_Analysis(nullptr, &ipb), SLD_OK);
    std::fill(work.begin(), work.end(), 0);
    for (int p = 0; p < 3; ++p)
        ASSERT_EQ(PB_Synthesis(nullptr, &ipb.pyramids[p]), SLD_OK);
    ASSERT_EQ(IPB_UpdateBlock(&ipb, &img, 0), SLD_OK);
    IPB_Release(nullptr, &ipb);
    EXPECT_EQ(work, src);
}

TEST(DenoisePyramid, RefusedLayouts)
{
    SLDImgPyramid ipb{};
    const SLDSize bs{16, 16};
    EXPECT_EQ(IPB_Init_Ex(nullptr, &ipb, SLD_IFMT_YUV422P, 16, 16, &bs, nullptr, nullptr, 2, 2, 1), SLD_ERR_FORMAT);
    IPB_Release(nullptr, &ipb);
    // Chroma of the Y0 Y1 U V layout cannot be reached.
    ASSERT_EQ(IPB_Init_Ex(nullptr, &ipb, SLD_IFMT_Y2C11, 16, 16, &bs, nullptr, nullptr, 2, 2, 1), SLD_OK);
    std::vector<uint8_t> buf(32 * 16);
    SLDImg img{};
    img.width = 16;
    img.height = 16;
    img.format = SLD_IFMT_Y2C11;
    img.c.pitch = 32;
    img.c.data = buf.data();
    EXPECT_EQ(IPB_UpdateBlock(&ipb, &img, 1), SLD_ERR_FORMAT);
    IPB_Release(nullptr, &ipb);
}

} // namespace
