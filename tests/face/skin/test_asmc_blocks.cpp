// The clone's work blocks: channel load and store of every layout against
// the image library's pixel accessors, the template write under the mask,
// clipping at the image's edges, and the feathering mask and mix.

#include "face/skin/ASMCCloneBlocks.h"

#include "face/image/FRImg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

const uint32_t kFormats[] = {FR_FMT_Y,      FR_FMT_BGR,           FR_FMT_YUV,           FR_FMT_YUYV,
                             FR_FMT_UYVY,   FR_FMT_Y1VY0U,        FR_FMT_YUV444Planar,  FR_FMT_YUV422Planar,
                             FR_FMT_YUV422LP, FR_FMT_YUV420Planar, FR_FMT_YUV420LP,     FR_FMT_YUV420VU};

// An image of random bytes; released by the caller.
FRImg randomImage(uint32_t format, int w, int h, unsigned seed)
{
    FRImg img{};
    EXPECT_EQ(FRImgCreate(nullptr, &img, format, w, h), 0);
    std::mt19937 rng(seed);
    // Every byte the layout has, whatever the planes.
    const size_t bytes = static_cast<size_t>(img.chunky.pitch) * h * 3 + 64;
    std::vector<uint8_t> noise(bytes);
    for (auto& b : noise)
        b = static_cast<uint8_t>(rng());
    FRImg v = img;
    FRImgChunky2Plannar(&v);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            FRImgSetPixel(&img, x, y, noise[y * w + x] << 16 | noise[bytes / 3 + y * w + x] << 8 |
                                          noise[2 * bytes / 3 + y * w + x]);
    return img;
}

// Channel c of pixel (x, y) as the image library reads it (NV21's first
// chroma byte is channel 1).
int channelOf(const FRImg& img, int x, int y, int c)
{
    const uint32_t p = FRImgGetPixel(&img, x, y);
    const int v[3] = {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    if (img.format == FR_FMT_YUV420VU && c > 0)
        return v[3 - c];
    return v[c];
}

int channelCount(uint32_t f) { return static_cast<int>(FRFmtCount(f)); }
bool pairChroma(uint32_t f) { return f >= 0x20000000u; }
bool quadChroma(uint32_t f) { return f >= 0x40000000u && f <= 0x5FFFFFFFu; }

TEST(ASMCBlocks, BorderWidths)
{
    EXPECT_EQ(FRBlkExt(FR_FMT_BGR).x, 1);
    EXPECT_EQ(FRBlkExt(FR_FMT_BGR).y, 1);
    EXPECT_EQ(FRBlkExt(FR_FMT_Y).x, 1);
    EXPECT_EQ(FRBlkExt(FR_FMT_YUYV).x, 2);
    EXPECT_EQ(FRBlkExt(FR_FMT_YUYV).y, 1);
    EXPECT_EQ(FRBlkExt(FR_FMT_YUV422LP).y, 1);
    EXPECT_EQ(FRBlkExt(FR_FMT_YUV420LP).x, 2);
    EXPECT_EQ(FRBlkExt(FR_FMT_YUV420VU).y, 2);
    EXPECT_EQ(FRBlkExt(0x60000013u).y, 1);
}

TEST(ASMCBlocks, LoadAndSaveEveryLayout)
{
    for (uint32_t f : kFormats) {
        SCOPED_TRACE(testing::Message() << std::hex << f);
        const int w = 11, h = 9;   // odd: the last pair and row pair are incomplete
        FRImg img = randomImage(f, w, h, f);
        FRBlock block{};
        ASSERT_EQ(FRB_Create(nullptr, &block, 0x10, w, h), 0);
        for (int c = 0; c < channelCount(f); ++c) {
            ASSERT_EQ(FRImgLoadChannel(&img, &block, c), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(block.data[y * block.pitch + x], channelOf(img, x, y, c)) << c << " " << x << "," << y;
            // Store a pattern: every pixel's own value for luma and full
            // chroma; a pair (quad) takes its first pixel's.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    block.data[y * block.pitch + x] = static_cast<uint8_t>(x * 13 + y * 7 + c);
            ASSERT_EQ(FRImgSaveChannel(&img, &block, c), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int sx = x, sy = y;
                    if (c > 0 && pairChroma(f))
                        sx = x & ~1;
                    if (c > 0 && quadChroma(f))
                        sy = y & ~1;
                    ASSERT_EQ(channelOf(img, x, y, c), (sx * 13 + sy * 7 + c) & 255) << c << " " << x << "," << y;
                }
        }
        EXPECT_EQ(FRImgLoadChannel(&img, &block, 3), FR_ERR_FORMAT);
        FRB_Release(nullptr, &block);
        FRImgRelease(nullptr, &img);
    }
}

TEST(ASMCBlocks, InterleavedPixelByte)
{
    FRImg img = randomImage(FR_FMT_BGR, 7, 5, 11);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(FRImgGetPixelV(&img, 4, 3, c), img.chunky.data[3 * img.chunky.pitch + 3 * 4 + c]);
    EXPECT_EQ(FRImgGetPixelV(&img, 4, 3, 1), channelOf(img, 4, 3, 1));
    FRImgRelease(nullptr, &img);
}

TEST(ASMCBlocks, RefusesWhatItCannotMove)
{
    FRImg img{};
    ASSERT_EQ(FRImgCreate(nullptr, &img, FR_FMT_YYUV, 8, 4), 0);
    FRBlock block{};
    ASSERT_EQ(FRB_Create(nullptr, &block, 0x10, 8, 4), 0);
    EXPECT_EQ(FRImgLoadChannel(&img, &block, 0), FR_ERR_FORMAT);
    img.format = FR_FMT_BGR;
    block.width = 7;
    EXPECT_EQ(FRImgLoadChannel(&img, &block, 0), FR_ERR_SIZE);
    block.width = 8;
    block.format = 0x20;
    EXPECT_EQ(FRImgLoadChannel(&img, &block, 0), FR_ERR_TYPE);
    block.format = 0x10;
    img.format = 0x00500023u;   // two bytes a sample
    EXPECT_EQ(FRImgLoadChannel(&img, &block, 0), FR_ERR_TYPE);
    FRB_Release(nullptr, &block);
    img.format = FR_FMT_YYUV;
    FRImgRelease(nullptr, &img);
}

struct Placement
{
    FRImg dst{}, tmpl{};
    FRMask mask{};
    FRBlock work{};
    std::vector<uint8_t> maskBytes;

    Placement(uint32_t format, int dw, int dh, int tw, int th)
    {
        dst = randomImage(format, dw, dh, 3);
        tmpl = randomImage(format, tw, th, 4);
        const int pitch = (tw + 3) & ~3;
        maskBytes.assign(static_cast<size_t>(pitch) * th, 0);
        mask = FRMask{maskBytes.data(), pitch, tw, th, FRRect{0, 0, tw, th}};
        const FRBlkBorder e = FRBlkExt(format);
        EXPECT_EQ(FRB_Create(nullptr, &work, 0x10, tw + 2 * e.x, th + 2 * e.y), 0);
    }
    ~Placement()
    {
        FRImgRelease(nullptr, &dst);
        FRImgRelease(nullptr, &tmpl);
        FRB_Release(nullptr, &work);
    }
    uint8_t k(int x, int y) const { return work.data[y * work.pitch + x]; }
};

TEST(ASMCBlocks, OddPixelOfAPairKeepsTheDestinationsChroma)
{
    Placement p(FR_FMT_YUYV, 16, 6, 8, 4);
    p.maskBytes[1 * p.mask.pitch + 3] = 128;   // only the odd pixel of pair 1 on row 1
    const int X = 4, Y = 1;
    const uint32_t before = FRImgGetPixel(&p.dst, X + 3, Y + 1);
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(FRSetInitBlk(&p.dst, X, Y, &p.tmpl, &p.mask, &p.work, nullptr, c), 0);
        // In the block the odd pixel has the template's value of its pair.
        EXPECT_EQ(p.k(3 + 2, 1 + 1), channelOf(p.tmpl, 3, 1, c));
        EXPECT_EQ(p.k(2 + 2, 1 + 1), channelOf(p.dst, X + 2, Y + 1, c));
        ASSERT_EQ(FRSetBlk2Img(&p.dst, X, Y, &p.work, c), 0);
    }
    const uint32_t after = FRImgGetPixel(&p.dst, X + 3, Y + 1);
    EXPECT_EQ(after >> 16, FRImgGetPixel(&p.tmpl, 3, 1) >> 16);   // luma from the template
    EXPECT_EQ(after & 0xFFFF, before & 0xFFFF);                    // the pair's chroma stays
}

TEST(ASMCBlocks, ClippedEdgesRepeatTheEdgePixels)
{
    // A grey template placed at (0, 0) of the image and one hanging over
    // its right and bottom edges.
    for (int corner = 0; corner < 2; ++corner) {
        Placement p(FR_FMT_Y, 12, 10, 6, 5);
        std::memset(p.maskBytes.data(), 128, p.maskBytes.size());
        const int X = corner ? 8 : 0, Y = corner ? 7 : 0;
        ASSERT_EQ(FRSetInitBlk(&p.dst, X, Y, &p.tmpl, &p.mask, &p.work, nullptr, 0), 0);
        const auto dst = [&](int x, int y) { return channelOf(p.dst, std::clamp(x, 0, 11), std::clamp(y, 0, 9), 0); };
        for (int by = 0; by < p.work.height; ++by)
            for (int bx = 0; bx < p.work.width; ++bx) {
                const int x = X - 1 + bx, y = Y - 1 + by;   // destination pixel
                const int tx = bx - 1, ty = by - 1;           // template pixel
                // Written from the template: inside the load area less
                // the border width on each side, so a clipped edge also
                // keeps its last column or row inside the image.
                const int ax = std::max(X - 1, 0), ex = std::min(X + 7, 12);
                const int ay = std::max(Y - 1, 0), ey = std::min(Y + 6, 10);
                const bool processed = x >= ax + 1 && x < ex - 1 && y >= ay + 1 && y < ey - 1;
                const int want = processed ? channelOf(p.tmpl, tx, ty, 0) : dst(x, y);
                EXPECT_EQ(p.k(bx, by), want) << corner << ": " << bx << "," << by;
            }
        // The write-back touches only the image part of the region.
        ASSERT_EQ(FRSetBlk2Img(&p.dst, X, Y, &p.work, 0), 0);
    }
}

TEST(ASMCBlocks, MaskThresholdAndQuadChroma)
{
    Placement p(FR_FMT_YUV420LP, 12, 10, 8, 6);
    p.maskBytes[2 * p.mask.pitch + 2] = 64;    // not written
    p.maskBytes[2 * p.mask.pitch + 4] = 65;    // written
    p.maskBytes[3 * p.mask.pitch + 5] = 255;   // written (held fixed by the solve later)
    const int X = 2, Y = 2;
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(FRSetInitBlk(&p.dst, X, Y, &p.tmpl, &p.mask, &p.work, nullptr, c), 0);
        EXPECT_EQ(p.k(2 + 2, 2 + 2), channelOf(p.dst, X + 2, Y + 2, c));
        EXPECT_EQ(p.k(4 + 2, 2 + 2), channelOf(p.tmpl, 4, 2, c));
        EXPECT_EQ(p.k(5 + 2, 3 + 2), channelOf(p.tmpl, 5, 3, c));
        EXPECT_EQ(p.k(5 + 2, 2 + 2), channelOf(p.dst, X + 5, Y + 2, c));
    }
}

TEST(ASMCBlocks, FeatheringBandAndRamp)
{
    // A 10-pixel-wide rectangle (columns 2-11, rows 2-17) and a 4-pixel-wide
    // one (columns 14-17); band width 2.
    const int w = 20, h = 20, pitch = 20;
    std::vector<uint8_t> bytes(pitch * h, 0);
    for (int y = 2; y < 18; ++y) {
        for (int x = 2; x < 12; ++x)
            bytes[y * pitch + x] = 128;
        for (int x = 14; x < 18; ++x)
            bytes[y * pitch + x] = 200;
    }
    const FRMask m{bytes.data(), pitch, w, h, FRRect{0, 0, w, h}};
    FRBlock s{};
    ASSERT_EQ(FRSetBoundarySmoothMask(nullptr, &m, 2, &s), 0);
    const auto weight = [&](int x, int y) { return int(s.data[(y + 1) * s.pitch + x + 1]); };
    EXPECT_EQ(weight(1, 8), 0);
    EXPECT_EQ(weight(12, 8), 0);
    EXPECT_EQ(weight(6, 8), 255);    // deeper than the band of 2
    // Band columns 2, 3, 10, 11: a ramp rising inwards.
    EXPECT_GT(weight(2, 8), 0);
    EXPECT_LT(weight(2, 8), weight(3, 8));
    EXPECT_LT(weight(3, 8), 255);
    EXPECT_LT(weight(11, 8), weight(10, 8));
    EXPECT_EQ(weight(4, 8), 255);
    // A 4-pixel run is banded whole: with no deep pixel beside it the
    // membrane between its 0 edges stays low.
    for (int x = 14; x < 18; ++x)
        EXPECT_LT(weight(x, 8), 64);
    FRB_Release(nullptr, &s);
}

TEST(ASMCBlocks, MixByWeight)
{
    uint8_t solved[3] = {200, 200, 200}, loaded[3] = {100, 100, 100}, weights[3] = {0, 255, 128}, out[3];
    const FRBlock S{solved, 0x10, 3, 1, 4, 0}, L{loaded, 0x10, 3, 1, 4, 0}, F{weights, 0x10, 3, 1, 4, 0};
    FRBlock O{out, 0x10, 3, 1, 4, 0};
    FRMixBlkWithMask(&S, &L, &F, &O);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 200);
    EXPECT_EQ(out[2], 150);
}

} // namespace
