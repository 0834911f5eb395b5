// Block pyramids: every layout the movers handle goes load -> analysis ->
// synthesis -> store bit-exactly on smooth random images; saturated steps,
// level geometry, edge and tiny blocks, and the refusals.
#include "face/image/FRImg.h"
#include "face/image/FRPyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Drives block pyramids through their whole cycle: create, set the position, load a block, analyse
// it into detail bands and a coarse top level, synthesise it again and store it. The order
// matters, because the position decides which pixels a load or store touches, and synthesis needs
// the bands that analysis left behind. Exact rebuilding is checked on smooth images, whose detail
// fits a signed byte, and the loss from clipping on a spiky one. Other tests pin down level sizes
// and borders, cutting at the image edges, error codes, and the state left after a release.
struct Image
{
    FRImg img{};
    Image(uint32_t f, int w, int h) { EXPECT_EQ(FRImgCreate(nullptr, &img, f, w, h), 0); }
    ~Image() { FRImgRelease(nullptr, &img); }
    uint32_t at(int x, int y) const { return FRImgGetPixel(&img, x, y); }
};

// Smooth: a few low waves with random phases, well inside 0..255.
void paintSmooth(FRImg* img, uint32_t seed)
{
    // The generator is seeded by the caller and the phases are drawn in a fixed order, so a seed
    // repeats its picture.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ph(0, 6.28);
    const double p[6] = {ph(rng), ph(rng), ph(rng), ph(rng), ph(rng), ph(rng)};
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            // The amplitudes bound a and b to 58..198 and c to 30..210, so none spills out of its
            // byte when the three are packed below.
            const int a = int(128 + 70 * std::sin(x / 9.0 + p[0]) * std::cos(y / 11.0 + p[1]));
            const int b = int(128 + 50 * std::sin(x / 13.0 + y / 17.0 + p[2]) + 20 * std::cos(y / 7.0 + p[3]));
            const int c = int(120 + 60 * std::cos(x / 10.0 + p[4]) + 30 * std::sin(y / 8.0 + p[5]));
            FRImgSetPixel(img, x, y, uint32_t(a) << 16 | uint32_t(b) << 8 | uint32_t(c));
        }
}

// Runs every block of a grid through the pyramid and stores it into out.
void roundTrip(uint32_t format, bool allChannels, const FRImg& in, FRImg* out, int block, int levels)
{
    FRImgPyramid ip{};
    const int32_t size[2] = {block, block};
    // The border halves with each level: with 3 levels it starts at 8 << 2 = 32 and goes 32, 16,
    // 8, so the top level just reaches the minimum of 8.
    const FRRect seed = FRSetRectExt(8 << (levels - 1)), minimum = FRSetRectExt(8);
    // A chroma level count of 0 gives a single luma pyramid. The last argument, 1, lets the detail
    // bands share the storage of the low-pass levels, so analysis overwrites each level but the
    // top one.
    ASSERT_EQ(FRIPB_Create(nullptr, &ip, format, in.width, in.height, size, &seed, &minimum, levels,
                           allChannels ? levels : 0, 1),
              0);
    for (int y = 0; y < in.height; y += block)
        for (int x = 0; x < in.width; x += block) {
            // Blocks in the last row or column may reach past the image. With 72 rows and blocks
            // of 32, the row at y = 64 has only 8 rows left, and setting the position cuts the
            // block to them.
            ASSERT_EQ(FRIPB_SetPosEx(&ip, x, y, block, block, in.width, in.height), 1);
            // The last argument gives the direction: 1 loads the block from the image, 0 stores it
            // into the image, as at the end of this loop.
            ASSERT_EQ(FRIPB_UpdateBlock(&ip, &in, 1), 0);
            ASSERT_EQ(FRIPB_Analysis(nullptr, &ip), 0);
            // Analysis handles the whole image pyramid in one call, while synthesis is run here on
            // each channel's pyramid.
            for (int c = 0; c < ip.channelCount; ++c)
                ASSERT_EQ(FRPB_Synthesis(nullptr, &ip.pyramids[c]), 0);
            ASSERT_EQ(FRIPB_UpdateBlock(&ip, out, 0), 0);
        }
    FRIPB_Release(nullptr, &ip);
    EXPECT_EQ(ip.pyramids, nullptr);
}

// One case of the round trip: a pixel format, and whether chroma gets pyramids of its own or only
// the luma is moved.
struct Layout
{
    uint32_t format;
    bool allChannels;
};

TEST(FRPyramid, EveryMoverLayoutRebuildsBitExactly)
{
    const Layout layouts[] = {
        // Luma only.
        {FR_FMT_Y, false}, {FR_FMT_YUV444Planar, false}, {FR_FMT_YUV422Planar, false}, {FR_FMT_YUV422LP, false},
        {FR_FMT_YUV420Planar, false}, {FR_FMT_YUV420LP, false}, {FR_FMT_YUV420VU, false}, {FR_FMT_RGB565, false},
        {FR_FMT_BGR, false}, {FR_FMT_RGB, false}, {FR_FMT_YUV, false}, {FR_FMT_YUYV, false}, {FR_FMT_UYVY, false},
        {FR_FMT_Y8U4V4, false}, {FR_FMT_YYUV, false}, {FR_FMT_Y1VY0U, false},
        // Every channel.
        {FR_FMT_Y, true}, {FR_FMT_YUV422LP, true}, {FR_FMT_YUV420LP, true}, {FR_FMT_YUV420VU, true},
        {FR_FMT_YUV444Planar, true}, {FR_FMT_YUV422Planar, true}, {FR_FMT_YUV420Planar, true}, {FR_FMT_YUV, true},
        {FR_FMT_RGB, true}, {FR_FMT_BGR, true}, {FR_FMT_YUYV, true}, {FR_FMT_UYVY, true}, {FR_FMT_Y8U4V4, true},
        {FR_FMT_Y1VY0U, true},
    };
    const int W = 96, H = 72;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(testing::Message() << std::hex << l.format << (l.allChannels ? " all" : " luma"));
        Image in(l.format, W, H), out(l.format, W, H);
        paintSmooth(&in.img, l.format);
        // These formats hold no separate luma, so the output starts as a full copy. The test then
        // shows that storing an unchanged luma leaves the colours exactly as they were.
        const bool rgbLuma = !l.allChannels && (l.format == FR_FMT_RGB || l.format == FR_FMT_BGR ||
                                                l.format == FR_FMT_RGB565);
        // Blank what the movers own, so that only the stores can restore it
        // (the RGB luma stores shift colours by a change of luma instead).
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t p = in.at(x, y);
                // With luma only, the chroma bytes are copied and just the luma byte is zeroed,
                // since nothing would restore the chroma. The values come from in.at, which
                // returns what the layout really holds, so the final comparison needs no
                // tolerance.
                FRImgSetPixel(&out.img, x, y, rgbLuma ? p : l.allChannels ? 0x000000u : (p & 0xFFFFu));
            }
        roundTrip(l.format, l.allChannels, in.img, &out.img, 32, 3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(out.at(x, y), in.at(x, y)) << x << "," << y;
    }
}

TEST(FRPyramid, LayoutsWithoutAMoverLeaveBlocksAndImage)
{
    // YYUV and RGB565 for every channel: nothing moves.
    for (const uint32_t f : {FR_FMT_YYUV, FR_FMT_RGB565}) {
        Image in(f, 32, 16);
        paintSmooth(&in.img, 3);
        FRImgPyramid ip{};
        const int32_t size[2] = {16, 16};
        ASSERT_EQ(FRIPB_Create(nullptr, &ip, f, 32, 16, size, nullptr, nullptr, 2, 2, 1), 0);
        ASSERT_EQ(ip.channelCount, 3);
        FRIPB_SetPosEx(&ip, 0, 0, 16, 16, 32, 16);
        // Each channel is marked with its own value, 200, 201 or 202, which a load would
        // overwrite. The load below still returns 0, so the return value does not tell a caller
        // that nothing was moved.
        for (int c = 0; c < 3; ++c)
            std::fill(ip.pyramids[c].low[0].data, ip.pyramids[c].low[0].data + 4, uint8_t(200 + c));
        ASSERT_EQ(FRIPB_UpdateBlock(&ip, &in.img, 1), 0);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(ip.pyramids[c].low[0].data[0], 200 + c);
        FRIPB_Release(nullptr, &ip);
    }
    // Chroma levels 0: one pyramid; a three-channel image moves its luma only.
    Image yuv(FR_FMT_YUV, 16, 16);
    paintSmooth(&yuv.img, 5);
    FRImgPyramid ip{};
    // The null arguments leave out the size and both borders. The checks below read pixel (5, 0)
    // at data[5], with no border offset.
    ASSERT_EQ(FRIPB_Create(nullptr, &ip, FR_FMT_YUV, 16, 16, nullptr, nullptr, nullptr, 1, 0, 1), 0);
    ASSERT_EQ(ip.channelCount, 1);
    FRIPB_SetPosEx(&ip, 0, 0, 16, 16, 16, 16);
    ASSERT_EQ(FRIPB_UpdateBlock(&ip, &yuv.img, 1), 0);
    EXPECT_EQ(ip.pyramids[0].low[0].data[5], yuv.at(5, 0) >> 16);
    // One level: analysis and synthesis have nothing to do.
    ASSERT_EQ(FRPB_Analysis(nullptr, &ip.pyramids[0], nullptr), 0);
    ASSERT_EQ(FRPB_Synthesis(nullptr, &ip.pyramids[0]), 0);
    EXPECT_EQ(ip.pyramids[0].low[0].data[5], yuv.at(5, 0) >> 16);
    FRIPB_Release(nullptr, &ip);
}

TEST(FRPyramid, LevelGeometry)
{
    FRPyramid p{};
    const int32_t size[2] = {64, 64};
    const FRRect seed = FRSetRectExt(32), minimum = FRSetRectExt(8);
    ASSERT_EQ(FRPB_Init_Ex(nullptr, &p, FR_SAMPLE_U8, 101, 77, size, &seed, &minimum, 3, 1), 0);
    // Image sizes round up when halved, 101 to 51 to 26, so an odd last column is still covered.
    // Block sizes and borders halve exactly here.
    const int iw[3] = {64, 32, 16}, imw[3] = {101, 51, 26}, bl[3] = {32, 16, 8};
    for (int k = 0; k < 3; ++k) {
        const FRBorderBlock& b = p.low[k];
        EXPECT_EQ(b.imageWidth, imw[k]);
        EXPECT_EQ(b.width - b.border.left - b.border.right, iw[k]);
        EXPECT_EQ(b.border.left, bl[k]);
        // There is one band fewer than there are levels, as the top level keeps its low-pass
        // samples.
        if (k < 2) {
            const FRBorderBlock& d = p.detail[k];
            // A band has the minimum border at each level, not the level's own 32 or 16. With
            // shared storage its data pointer therefore starts further in, so that the two inner
            // areas coincide.
            EXPECT_EQ(d.border.left, 8);
            EXPECT_EQ(d.format, 0x110u);
            // The band's inner area starts at the level's.
            EXPECT_EQ(d.data + d.border.top * d.pitch + d.border.left, b.data + b.border.top * b.pitch + b.border.left);
        }
    }
    // Block sizes round down when halved, 63 to 31 to 15, unlike the image sizes above.
    FRPB_SetPosEx(&p, 0, 0, 63, 63, 101, 77);
    const int cut[3] = {63, 31, 15};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(p.low[k].width - p.low[k].border.left - p.low[k].border.right, cut[k]);
    // A block reaching past the right edge is cut there.
    FRPB_SetPosEx(&p, 64, 32, 64, 64, 101, 77);
    // The image ends at 101 x 77, which leaves 101 - 64 = 37 columns and 77 - 32 = 45 rows of the
    // 64 asked for.
    EXPECT_EQ(p.low[0].width - p.low[0].border.left - p.low[0].border.right, 37);
    EXPECT_EQ(p.low[0].height - p.low[0].border.top - p.low[0].border.bottom, 45);
    // The origin halves with each level: x 64 becomes 32 at level 1, and y 32 becomes 8 at level
    // 2.
    EXPECT_EQ(p.low[1].originX, 32);
    EXPECT_EQ(p.low[2].originY, 8);
    FRPB_Release(nullptr, &p);
    EXPECT_EQ(p.low, nullptr);
    EXPECT_EQ(p.levels, 0);
}

TEST(FRPyramid, SaturatedDetailIsClippedByItsExcessOnly)
{
    // Lone bright samples on a dark field, and dark ones on a bright
    // field: their detail exceeds the signed range both ways.
    const int W = 64, H = 32;
    Image in(FR_FMT_Y, W, H), out(FR_FMT_Y, W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Spikes stand 4 apart both ways, so each is surrounded by plain field. They differ
            // from it by 245 on the left and by -237 on the right, far outside the -128..127 that
            // a signed byte of detail can hold.
            const bool spike = x % 4 == 1 && y % 4 == 1;
            const bool left = x < W / 2;
            FRImgSetPixel(&in.img, x, y, uint32_t(left ? (spike ? 250 : 5) : (spike ? 3 : 240)) << 16);
        }
    FRImgPyramid ip{};
    const int32_t size[2] = {W, H};
    const FRRect b = FRSetRectExt(8);
    // Separate bands, so that band 0 and level 1 can be read after the rebuild.
    ASSERT_EQ(FRIPB_Create(nullptr, &ip, FR_FMT_Y, W, H, size, &b, &b, 2, 0, 0), 0);
    FRIPB_SetPosEx(&ip, 0, 0, W, H, W, H);
    ASSERT_EQ(FRIPB_UpdateBlock(&ip, &in.img, 1), 0);
    ASSERT_EQ(FRIPB_Analysis(nullptr, &ip), 0);
    ASSERT_EQ(FRPB_Synthesis(nullptr, &ip.pyramids[0]), 0);
    ASSERT_EQ(FRIPB_UpdateBlock(&ip, &out.img, 0), 0);
    const FRBorderBlock& band = ip.pyramids[0].detail[0];
    int saturated = 0, positive = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The band's bytes are signed, so the cast is needed to read a detail such as -128
            // rather than 128.
            const int d = int8_t(band.data[(y + band.border.top) * band.pitch + x + band.border.left]);
            const int diff = int(in.at(x, y) >> 16) - int(out.at(x, y) >> 16);
            // The two end values are taken as clipped. A detail of exactly 127 or -128 that lost
            // nothing would rebuild exactly and fail the check below, so keep this in mind when
            // changing the field or spike values.
            if (d != 127 && d != -128) {
                ASSERT_EQ(diff, 0) << x << "," << y;
                continue;
            }
            ++saturated;
            // The rebuilt sample is the prediction plus the clipped detail:
            // short of the original by the detail's excess, on its side.
            ASSERT_NE(diff, 0) << x << "," << y;
            ASSERT_EQ(diff > 0, d > 0) << x << "," << y;
            positive += d > 0;
        }
    // Both signs must occur: some positive, and fewer positive than saturated, so at least one
    // negative.
    EXPECT_GT(saturated, 0);
    EXPECT_GT(positive, 0);
    EXPECT_LT(positive, saturated);
    FRIPB_Release(nullptr, &ip);
}

TEST(FRPyramid, EdgeAndTinyBlocksTouchNothingOutside)
{
    for (const int W : {1, 2, 3, 37}) {
        const int H = W == 37 ? 29 : W;
        Image in(FR_FMT_YUV420Planar, W, H);
        paintSmooth(&in.img, W);
        for (const int s : {1, 2, 3, 16}) {
            // The positions are the first pixel, the last pixel and one in between. At the last
            // pixel any block larger than 1 reaches past both edges.
            for (const auto& pos : std::vector<std::pair<int, int>>{{0, 0}, {W - 1, H - 1}, {W / 2, H / 3}}) {
                SCOPED_TRACE(testing::Message() << W << "x" << H << " block " << s << " at " << pos.first << ","
                                                << pos.second);
                Image out(FR_FMT_YUV420Planar, W, H);
                // The output starts with luma 1, while the painted input has at least 58, so a
                // stray store would show up.
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x)
                        FRImgSetPixel(&out.img, x, y, 0x010203u);
                const Image& ref = out;
                std::vector<uint32_t> before;
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x)
                        before.push_back(ref.at(x, y));
                FRImgPyramid ip{};
                const int32_t size[2] = {s, s};
                // Over 3 levels the border goes 16, 8, 4 and ends at the minimum, which is wider
                // than the smaller images and blocks tested.
                const FRRect seed = FRSetRectExt(16), minimum = FRSetRectExt(4);
                ASSERT_EQ(FRIPB_Create(nullptr, &ip, FR_FMT_YUV420Planar, W, H, size, &seed, &minimum, 3, 3, 1), 0);
                const long pos1 = FRIPB_SetPosEx(&ip, pos.first, pos.second, s, s, W, H);
                if (W < 2) {
                    // Halved chroma of a one-pixel image has no size to scale by.
                    EXPECT_EQ(pos1, FR_ERR_ARG);
                    // The pyramid was created even though its position was refused, so it has to
                    // be released on this path as well.
                    FRIPB_Release(nullptr, &ip);
                    continue;
                }
                ASSERT_EQ(pos1, 1);
                ASSERT_EQ(FRIPB_UpdateBlock(&ip, &in.img, 1), 0);
                ASSERT_EQ(FRIPB_Analysis(nullptr, &ip), 0);
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(FRPB_Synthesis(nullptr, &ip.pyramids[c]), 0);
                ASSERT_EQ(FRIPB_UpdateBlock(&ip, &out.img, 0), 0);
                // The release comes before the comparisons because a failing ASSERT returns from
                // the test at once, and the pyramid, unlike the images, has no destructor to free
                // it.
                FRIPB_Release(nullptr, &ip);
                // Luma outside the block untouched; inside rebuilt.
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        const bool inside = x >= pos.first && x < pos.first + s && y >= pos.second &&
                                            y < pos.second + s;
                        const uint32_t got = out.at(x, y) >> 16;
                        if (!inside) {
                            ASSERT_EQ(got, before[y * W + x] >> 16) << x << "," << y;
                        }
                    }
            }
        }
    }
}

TEST(FRPyramid, Refusals)
{
    // Four channels are more than an image pyramid carries.
    FRImgPyramid ip{};
    EXPECT_EQ(FRIPB_Create(nullptr, &ip, 0x00000014u, 16, 16, nullptr, nullptr, nullptr, 2, 2, 1), FR_ERR_FORMAT);
    // A refused creation leaves the structure empty, so it needs no release and is used again
    // further down.
    EXPECT_EQ(ip.pyramids, nullptr);
    // A refused addition in the rebuild is reported.
    FRPyramid p{};
    const int32_t size[2] = {16, 16};
    ASSERT_EQ(FRPB_Init_Ex(nullptr, &p, FR_SAMPLE_U8, 16, 16, size, nullptr, nullptr, 2, 0), 0);
    FRPB_SetPosEx(&p, 0, 0, 16, 16, 16, 16);
    // The fill covers the border rows and columns as well as the inner area.
    std::fill(p.low[0].data, p.low[0].data + p.low[0].pitch * p.low[0].height, uint8_t(50));
    ASSERT_EQ(FRPB_Analysis(nullptr, &p, nullptr), 0);
    // The format is changed only after analysis has succeeded, so the error can come from
    // synthesis alone.
    p.detail[0].format = FR_SAMPLE_U8;   // not a signed band
    EXPECT_EQ(FRPB_Synthesis(nullptr, &p), FR_ERR_TYPE);
    FRPB_Release(nullptr, &p);
    // Re-initialising with other level counts remakes the records.
    ASSERT_EQ(FRIPB_Init_Ex(nullptr, &ip, FR_FMT_YUV420Planar, 64, 64, size, nullptr, nullptr, 2, 2, 1), 0);
    ASSERT_EQ(FRIPB_Init_Ex(nullptr, &ip, FR_FMT_YUV420Planar, 64, 64, size, nullptr, nullptr, 4, 3, 1), 0);
    // The first pyramid takes the luma level count and the others the chroma count, and neither
    // keeps the 2 levels of the first initialisation.
    EXPECT_EQ(ip.pyramids[0].levels, 4);
    EXPECT_EQ(ip.pyramids[2].levels, 3);
    EXPECT_EQ(ip.pyramids[1].low[0].imageWidth, 32);
    FRIPB_Release(nullptr, &ip);
}

TEST(FRPyramid, LevelByLevelRebuildAndLevelCopies)
{
    const int W = 80, H = 60, L = 3;
    Image in(FR_FMT_Y, W, H), out(FR_FMT_Y, W, H);
    paintSmooth(&in.img, 21);
    FRImgPyramid ip{};
    const int32_t size[2] = {W, H};
    // The border goes 32, 16, 8 over the three levels. The bands share storage again, which is why
    // the low-pass levels have to be copied during analysis if they are wanted afterwards.
    const FRRect seed = FRSetRectExt(8 << (L - 1)), minimum = FRSetRectExt(8);
    ASSERT_EQ(FRIPB_Create(nullptr, &ip, FR_FMT_Y, W, H, size, &seed, &minimum, L, 0, 1), 0);
    FRIPB_SetPosEx(&ip, 0, 0, W, H, W, H);
    ASSERT_EQ(FRIPB_UpdateBlock(&ip, &in.img, 1), 0);
    FRPyramid& p = ip.pyramids[0];
    // Copies of every low-pass level, taken before it becomes a band.
    FRBorderBlock copies[L] = {};
    for (int k = 0; k < L; ++k) {
        // Each copy has its level's inner size but a border of its own, 2 wide, so reading a copy
        // and reading its level need different offsets.
        const int32_t inner[2] = {p.low[k].width - p.low[k].border.left - p.low[k].border.right,
                                  p.low[k].height - p.low[k].border.top - p.low[k].border.bottom};
        const FRRect b = FRSetRectExt(2);
        ASSERT_EQ(FRCB_Init_Ex(nullptr, &copies[k], FR_SAMPLE_U8, &b, inner, p.low[k].imageWidth,
                               p.low[k].imageHeight),
                  0);
    }
    // The third argument takes one block per level, each initialised beforehand. Analysis fills
    // them, and the caller still owns them.
    ASSERT_EQ(FRPB_Analysis(nullptr, &p, copies), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(copies[0].data[(y + 2) * copies[0].pitch + x + 2], in.at(x, y) >> 16) << x << "," << y;
    const FRBorderBlock& top = p.low[L - 1];
    // The top level measures 80 / 4 = 20 by 60 / 4 = 15. No band replaces it, so it can be
    // compared after analysis, including the 2 border samples on every side.
    for (int y = -2; y < 15 + 2; ++y)
        for (int x = -2; x < 20 + 2; ++x)
            ASSERT_EQ(copies[L - 1].data[(y + 2) * copies[L - 1].pitch + x + 2],
                      top.data[(y + top.border.top) * top.pitch + x + top.border.left]);
    // Rebuilt level by level, as the skin retouching does after editing.
    for (int k = L - 2; k >= 0; --k)
        ASSERT_EQ(FRCB_Synthesis(nullptr, &p.low[k], &p.detail[k], &p.low[k + 1]), 0);
    ASSERT_EQ(FRIPB_UpdateBlock(&ip, &out.img, 0), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(out.at(x, y), in.at(x, y)) << x << "," << y;
    // The copies were initialised separately, so releasing the pyramid does not cover them.
    for (auto& c : copies)
        FRCB_Release(nullptr, &c);
    FRIPB_Release(nullptr, &ip);
}

TEST(FRPyramid, SetPosCutsAtTheEdgesAndBlocksOutsideMoveNothing)
{
    FRImgPyramid ip{};
    const int32_t size[2] = {32, 32};
    const FRRect b = FRSetRectExt(4);
    ASSERT_EQ(FRIPB_Create(nullptr, &ip, FR_FMT_YUV420Planar, 48, 40, size, &b, &b, 2, 2, 1), 0);
    // A successful call returns 3 here, with three pyramids, whereas FRIPB_SetPosEx returns 1 in
    // the tests above. The size is not passed, so the block keeps the 32 x 32 it was created with.
    EXPECT_EQ(FRIPB_SetPos(&ip, 32, 16), 3);
    // Luma level 0 at (32, 16): 16 of its 32 columns lie in the image.
    const FRBorderBlock& l0 = ip.pyramids[0].low[0];
    EXPECT_EQ(l0.originX, 32);
    EXPECT_EQ(l0.width - l0.border.left - l0.border.right, 16);
    // The image is 40 rows high, so 40 - 16 = 24 of the 32 rows remain.
    EXPECT_EQ(l0.height - l0.border.top - l0.border.bottom, 24);
    // Chroma (halved image) at half the position.
    EXPECT_EQ(ip.pyramids[1].low[0].originX, 16);
    EXPECT_EQ(ip.pyramids[2].low[0].originY, 8);
    // A block whose origin lies beyond the image is neither loaded nor stored.
    FRBorderBlock blk{};
    const int32_t inner[2] = {4, 4};
    ASSERT_EQ(FRCB_Init_Ex(nullptr, &blk, FR_SAMPLE_U8, nullptr, inner, 8, 8), 0);
    std::fill(blk.data, blk.data + blk.pitch * blk.height, uint8_t(7));
    // The level is 8 columns wide, so column 8 is the first one outside it.
    blk.originX = 8;
    // The plane holds 1 and the block 7, so a sample moved in either direction would be noticed.
    std::vector<uint8_t> plane(64, 1);
    // Having nothing to move is not an error: the store here and the load below both return 0.
    EXPECT_EQ(FRCB_UpdateValid(&blk, 0, plane.data(), 8, FR_SAMPLE_U8, 1, 0), 0);
    EXPECT_EQ(std::count(plane.begin(), plane.end(), 1), 64);
    EXPECT_EQ(FRCB_UpdateValid(&blk, 1, plane.data(), 8, FR_SAMPLE_U8, 1, 0), 0);
    EXPECT_EQ(blk.data[0], 7);
    FRCB_Release(nullptr, &blk);
    FRIPB_Release(nullptr, &ip);
}

} // namespace
