// Crop, zoom and format transfer of the matting's frames against sampling
// written out here.

#include "face/matting/FMColorCvt.h"
#include "face/matting/FMImgZoom.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A source image filled with seeded noise, so a failing comparison repeats exactly on the next
// run. It owns its planes and gives them back in the destructor.
struct Frame
{
    FMImg img{};
    Frame(uint32_t format, int w, int h, uint32_t seed = 1)
    {
        // EXPECT is used because gtest's ASSERT macros return from the function and do not compile
        // in a constructor.
        EXPECT_EQ(FM_ImgCreate(nullptr, &img, format, w, h), 0);
        std::mt19937 rng(seed);
        FMPlaneLayout l;
        FM_ImgLayout(format, w, h, &l);
        // The fill runs over the whole pitch of each row, so padding bytes, if the layout has
        // them, hold noise as well.
        for (int p = 0; p < l.planes; ++p)
            for (int i = 0; i < l.pitch[p] * l.rows[p]; ++i)
                img.plane[p][i] = static_cast<uint8_t>(rng());
    }
    ~Frame() { FM_ImgRelease(nullptr, &img); }
    uint8_t at(int p, int row, int col) const { return img.plane[p][row * img.pitch[p] + col]; }
};

struct Out
{
    // Zeroed at the start, so the destructor can run after a refused call, and a null plane[0]
    // shows that a call created no image.
    FMImg img{};
    ~Out() { FM_ImgRelease(nullptr, &img); }
    uint8_t at(int p, int row, int col) const { return img.plane[p][row * img.pitch[p] + col]; }
};

// YUYV stores two pixels in four bytes as Y U Y V, so column 5 is the second luma of pair 2: 2 * 4
// + 2 = byte 10.
int lumaOf(const Frame& f, int row, int col) { return f.at(0, row, (col / 2) * 4 + (col % 2 ? 2 : 0)); }

} // namespace

TEST(FmImgLocZoom, YuyvCropTakesEveryOtherPixelAtScaleTwo)
{
    Frame src(FM_FMT_YUYV, 640, 480);
    Out dst;
    ASSERT_EQ(FM_ImgLocZoom(nullptr, &src.img, FRRect{100, 50, 300, 250}, &dst.img, 2.0f), 0);
    ASSERT_EQ(dst.img.format, uint32_t{FM_FMT_YUYV});
    ASSERT_EQ(dst.img.width, 100);
    ASSERT_EQ(dst.img.height, 100);
    // The step is in Q16: 200 source pixels over 100 output pixels give 2.0, or 131072. The
    // rectangle is square, so the same step serves rows and columns.
    const int sx = (200 << 16) / 100;
    EXPECT_EQ(sx, 131072);
    for (int r = 0; r < 100; ++r)
        for (int k = 0; k < 50; ++k) {
            const int row = 50 + ((r * sx) >> 16);
            // Each output pair samples two source columns of its own. For k = 1 they are 100 + 4 =
            // 104 and 100 + 6 = 106.
            const int c0 = 100 + ((2 * k * sx) >> 16), c1 = 100 + ((2 * k * sx + sx) >> 16);
            ASSERT_EQ(dst.at(0, r, 4 * k), lumaOf(src, row, c0));
            ASSERT_EQ(dst.at(0, r, 4 * k + 2), lumaOf(src, row, c1));
            // Both chroma bytes come from the pair that holds the second sampled pixel. For k = 0,
            // c1 is 102, which is pair 51, so U is byte 205 and V is byte 207.
            ASSERT_EQ(dst.at(0, r, 4 * k + 1), src.at(0, row, (c1 / 2) * 4 + 1));
            ASSERT_EQ(dst.at(0, r, 4 * k + 3), src.at(0, row, (c1 / 2) * 4 + 3));
        }
    // These two checks pin the first pair to literal columns, independent of the step arithmetic
    // above.
    EXPECT_EQ(dst.at(0, 0, 0), lumaOf(src, 50, 100));
    EXPECT_EQ(dst.at(0, 0, 2), lumaOf(src, 50, 102));
}

TEST(FmImgLocZoom, ScaleOneCopiesEachLayoutAndBadInputIsRefused)
{
    const uint32_t formats[] = {FM_FMT_YUV420VU, FM_FMT_YUV420LP, FM_FMT_YUV420Planar, FM_FMT_YUV422LP,
                                FM_FMT_YUV422Planar, FM_FMT_BGR};
    // All edges are even, so halving them for subsampled chroma is exact: left 8 becomes 4 and top
    // 6 becomes 3.
    const FRRect rect{8, 6, 40, 30};
    for (uint32_t f : formats) {
        Frame src(f, 64, 48, f);
        Out dst;
        ASSERT_EQ(FM_ImgLocZoom(nullptr, &src.img, rect, &dst.img, 1.0f), 0) << f;
        ASSERT_EQ(dst.img.width, 32);
        ASSERT_EQ(dst.img.height, 24);
        FMPlaneLayout sl, dl;
        FM_ImgLayout(f, 64, 48, &sl);
        FM_ImgLayout(f, 32, 24, &dl);
        // The 4:2:0 layouts halve the chroma rows; the 4:2:2 ones keep a chroma row for each luma
        // row.
        const bool half = f == FM_FMT_YUV420VU || f == FM_FMT_YUV420LP || f == FM_FMT_YUV420Planar;
        const int bpp = f == FM_FMT_BGR ? 3 : 1;
        for (int p = 0; p < dl.planes; ++p) {
            const int rowOff = p == 0 ? rect.top : (half ? rect.top / 2 : rect.top);
            // Equal pitches of planes 1 and 2 mark separate U and V planes, where column 8 is
            // sample 4. Interleaved chroma has two bytes per pair, so the byte offset stays 8.
            const int colOff = p == 0 ? rect.left * bpp : (sl.pitch[1] == sl.pitch[2] ? rect.left / 2 : rect.left);
            for (int r = 0; r < dl.rows[p]; ++r)
                for (int c = 0; c < (p == 0 ? 32 * bpp : (dl.pitch[2] ? 16 : 32)); ++c)
                    ASSERT_EQ(dst.at(p, r, c), src.at(p, r + rowOff, c + colOff)) << f << " plane " << p;
        }
    }
    {
        Frame src(FM_FMT_YUYV, 64, 48);
        Out dst;
        ASSERT_EQ(FM_ImgLocZoom(nullptr, &src.img, rect, &dst.img, 1.0f), 0);
        // YUYV takes two bytes per pixel, so the left edge of 8 pixels is a byte offset of 16.
        for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 64; ++c)
                ASSERT_EQ(dst.at(0, r, c), src.at(0, r + 6, c + 16));
        Out none;
        // A zero scale and a rectangle of zero width are both bad arguments, -4002; a null source
        // has its own code, -4003.
        EXPECT_EQ(FM_ImgLocZoom(nullptr, &src.img, rect, &none.img, 0.0f), -4002);
        EXPECT_EQ(FM_ImgLocZoom(nullptr, &src.img, FRRect{10, 10, 10, 20}, &none.img, 1.0f), -4002);
        EXPECT_EQ(FM_ImgLocZoom(nullptr, nullptr, rect, &none.img, 1.0f), -4003);
    }
    Frame yuv(FM_FMT_YUV, 8, 8);
    Out nothing;
    // The call returns 0 here but leaves the output empty, so a caller has to look at plane[0] as
    // well as the return code.
    EXPECT_EQ(FM_ImgLocZoom(nullptr, &yuv.img, rect, &nothing.img, 1.0f), 0);
    EXPECT_EQ(nothing.img.plane[0], nullptr);
}

TEST(FmImgLocZoom, SamplingIsClampedAtTheFrameEdge)
{
    Frame src(FM_FMT_YUV420VU, 16, 8);
    Out dst;
    // The output keeps the full 8 columns of the request although only source columns 12 to 15
    // exist; outputs 4 to 7 would read columns 16 to 19.
    ASSERT_EQ(FM_ImgLocZoom(nullptr, &src.img, FRRect{12, 0, 20, 4}, &dst.img, 1.0f), 0);
    ASSERT_EQ(dst.img.width, 8);
    for (int c = 4; c < 8; ++c)
        EXPECT_EQ(dst.at(0, 0, c), src.at(0, 0, 15)) << c;   // past the right edge: the last column
    // Clamping works on whole pairs, so V and U keep their places. Output pair 3 would be source
    // pair 9 and becomes pair 7, bytes 14 and 15.
    EXPECT_EQ(dst.at(1, 0, 6), src.at(1, 0, 14));            // chroma pairs: the last pair
    EXPECT_EQ(dst.at(1, 0, 7), src.at(1, 0, 15));
    // A YUYV rectangle beyond the frame is clamped before the steps.
    Frame yuyv(FM_FMT_YUYV, 16, 8);
    Out y2;
    // The rectangle shrinks to the 16 x 8 frame first and is then halved to 8 x 4. Halving the
    // unclamped 44 columns would give a width of 22.
    ASSERT_EQ(FM_ImgLocZoom(nullptr, &yuyv.img, FRRect{-4, -4, 40, 40}, &y2.img, 2.0f), 0);
    EXPECT_EQ(y2.img.width, 8);
    EXPECT_EQ(y2.img.height, 4);
    // BGR: shrink the frame, then crop the scaled rectangle.
    Frame bgr(FM_FMT_BGR, 40, 20);
    Out b;
    // At scale 2 the rectangle becomes columns 2 to 18 and rows 1 to 9 of a 20 x 10 image, hence
    // 16 x 8.
    ASSERT_EQ(FM_ImgLocZoom(nullptr, &bgr.img, FRRect{4, 2, 36, 18}, &b.img, 2.0f), 0);
    EXPECT_EQ(b.img.width, 16);
    EXPECT_EQ(b.img.height, 8);
    Out whole;
    FM_ImgCreate(nullptr, &whole.img, FM_FMT_BGR, 20, 10);
    FM_ImgZoomOut(&bgr.img, &whole.img);
    // The crop starts at pixel (2, 1) of the shrunken image, and at three bytes per pixel that is
    // byte 6 of row 1.
    EXPECT_EQ(b.at(0, 0, 0), whole.at(0, 1, 6));
}

TEST(FmImgZoomOut, BilinearShrinkAndRefusals)
{
    Frame src(FM_FMT_BGR, 9, 7);
    Out dst;
    FM_ImgCreate(nullptr, &dst.img, FM_FMT_BGR, 4, 3);
    ASSERT_EQ(FM_ImgZoomOut(&src.img, &dst.img), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            // Positions have 8 fraction bits. Row i = 1 lies at 1 * 7 * 256 / 3 = 597, so y0 = 2
            // and ty = 85. The cap of 5 is the height less 2, which keeps row y0 + 1 inside the
            // source.
            const int fy = i * 7 * 256 / 3, y0 = std::min(5, fy / 256), ty = fy - 256 * y0;
            const int fx = j * 9 * 256 / 4, x0 = std::min(7, fx / 256), tx = fx - 256 * x0;
            for (int b = 0; b < 3; ++b) {
                // The four weights sum to 256 * 256 = 65536, and the division truncates. The
                // comparison is exact, so rounding to nearest would fail it.
                const int v = ((256 - tx) * (256 - ty) * src.at(0, y0, 3 * x0 + b) +
                               tx * (256 - ty) * src.at(0, y0, 3 * x0 + 3 + b) +
                               (256 - tx) * ty * src.at(0, y0 + 1, 3 * x0 + b) + tx * ty * src.at(0, y0 + 1, 3 * x0 + 3 + b)) /
                              65536;
                ASSERT_EQ(dst.at(0, i, 3 * j + b), v);
            }
        }
    // One column wider than the source is enough to count as enlarging. The call still returns 0,
    // so the zero byte, left from creation, is what shows the skip.
    Out big;
    FM_ImgCreate(nullptr, &big.img, FM_FMT_BGR, 10, 7);
    EXPECT_EQ(FM_ImgZoomOut(&src.img, &big.img), 0);
    EXPECT_EQ(big.at(0, 0, 0), 0);   // asked to enlarge: nothing written
    Out other;
    FM_ImgCreate(nullptr, &other.img, FM_FMT_YUYV, 4, 3);
    // Source and destination must share a format; this call does not convert.
    EXPECT_EQ(FM_ImgZoomOut(&src.img, &other.img), -4002);
    // A one-row source reads no row outside it.
    Frame thin(FM_FMT_BGR, 5, 1);
    Out one;
    FM_ImgCreate(nullptr, &one.img, FM_FMT_BGR, 2, 1);
    EXPECT_EQ(FM_ImgZoomOut(&thin.img, &one.img), 0);
    EXPECT_EQ(one.at(0, 0, 0), thin.at(0, 0, 0));
}

TEST(FmImgLocRect, CropsClampedRectangles)
{
    Frame src(FM_FMT_YUYV, 20, 10);
    Out dst;
    // Two YUYV pixels share one chroma pair, so the odd left edge 3 moves down to 2.
    ASSERT_EQ(FM_ImgLocRect(nullptr, &src.img, FRRect{3, 2, 12, 6}, &dst.img), 0);
    EXPECT_EQ(dst.img.width, 10);   // columns 2 to 12
    EXPECT_EQ(dst.img.height, 4);
    // Column 2 starts at byte 4, at two bytes per pixel.
    EXPECT_EQ(dst.at(0, 0, 0), src.at(0, 2, 4));
    Out beyond;
    ASSERT_EQ(FM_ImgLocRect(nullptr, &src.img, FRRect{-6, -3, 30, 40}, &beyond.img), 0);
    EXPECT_EQ(beyond.img.width, 20);
    EXPECT_EQ(beyond.img.height, 10);
    Out narrow;
    // A single column cannot hold a YUYV pair, so the crop is refused.
    EXPECT_EQ(FM_ImgLocRect(nullptr, &src.img, FRRect{4, 0, 5, 4}, &narrow.img), -4002);
    Frame bgr(FM_FMT_BGR, 8, 8);
    Out b;
    ASSERT_EQ(FM_ImgLocRect(nullptr, &bgr.img, FRRect{6, 6, 12, 12}, &b.img), 0);
    EXPECT_EQ(b.img.width, 2);
    // Only pixels 6 and 7 remain in each direction. The last byte of the 2 x 2 crop is the third
    // byte of pixel (7, 7): 7 * 3 + 2 = 23.
    EXPECT_EQ(b.at(0, 1, 5), bgr.at(0, 7, 23));
}

TEST(FmImgTrans, ConvertsBetweenLayouts)
{
    // 48 -> 33: V U pairs become U, V.
    Frame nv21(FM_FMT_YUV420VU, 4, 2);
    Out yuyv;
    FM_ImgCreate(nullptr, &yuyv.img, FM_FMT_YUYV, 4, 2);
    ASSERT_EQ(FM_ImgTrans(&nv21.img, &yuyv.img), 0);
    // With 4:2:0 chroma both luma rows share chroma row 0, so the expected U and V do not depend
    // on r.
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(yuyv.at(0, r, 4 * k), nv21.at(0, r, 2 * k));
            EXPECT_EQ(yuyv.at(0, r, 4 * k + 1), nv21.at(1, 0, 2 * k + 1));
            EXPECT_EQ(yuyv.at(0, r, 4 * k + 2), nv21.at(0, r, 2 * k + 1));
            EXPECT_EQ(yuyv.at(0, r, 4 * k + 3), nv21.at(1, 0, 2 * k));
        }
    struct Pair
    {
        uint32_t from, to;
    };
    // Each conversion agrees with the pixel it should give at (x, y) = (3, 1).
    for (Pair p : {Pair{FM_FMT_YUV420LP, FM_FMT_YUYV}, Pair{FM_FMT_YUV420Planar, FM_FMT_YUYV},
                   Pair{FM_FMT_YUV422LP, FM_FMT_YUYV}, Pair{FM_FMT_YUV422Planar, FM_FMT_YUYV},
                   Pair{FM_FMT_YUV420VU, FM_FMT_YUV}, Pair{FM_FMT_YUV420LP, FM_FMT_YUV}, Pair{FM_FMT_YUYV, FM_FMT_YUV}}) {
        Frame src(p.from, 6, 4, p.from);
        Out dst;
        FM_ImgCreate(nullptr, &dst.img, p.to, 6, 4);
        ASSERT_EQ(FM_ImgTrans(&src.img, &dst.img), 0);
        int y, u, v;
        // Pixel (3, 1) belongs to chroma pair 1. Being on an odd row, it separates the layouts:
        // 4:2:0 reads chroma row 1 / 2 = 0, while 4:2:2 reads row 1.
        switch (p.from) {
        case FM_FMT_YUYV: y = src.at(0, 1, 6), u = src.at(0, 1, 5), v = src.at(0, 1, 7); break;
        case FM_FMT_YUV420VU: y = src.at(0, 1, 3), v = src.at(1, 0, 2), u = src.at(1, 0, 3); break;
        case FM_FMT_YUV420LP: y = src.at(0, 1, 3), u = src.at(1, 0, 2), v = src.at(1, 0, 3); break;
        case FM_FMT_YUV420Planar: y = src.at(0, 1, 3), u = src.at(1, 0, 1), v = src.at(2, 0, 1); break;
        case FM_FMT_YUV422LP: y = src.at(0, 1, 3), u = src.at(1, 1, 2), v = src.at(1, 1, 3); break;
        default: y = src.at(0, 1, 3), u = src.at(1, 1, 1), v = src.at(2, 1, 1); break;
        }
        if (p.to == FM_FMT_YUYV) {
            EXPECT_EQ(dst.at(0, 1, 6), y) << p.from;
            EXPECT_EQ(dst.at(0, 1, 5), u) << p.from;
            EXPECT_EQ(dst.at(0, 1, 7), v) << p.from;
        } else {
            // This target format stores Y, U and V for every pixel, so pixel 3 begins at byte 9.
            EXPECT_EQ(dst.at(0, 1, 9), y) << p.from;
            EXPECT_EQ(dst.at(0, 1, 10), u) << p.from;
            EXPECT_EQ(dst.at(0, 1, 11), v) << p.from;
        }
    }
    Frame bgr(FM_FMT_BGR, 6, 2);
    Out a, back, expected;
    FM_ImgCreate(nullptr, &a.img, FM_FMT_YUYV, 6, 2);
    FM_ImgCreate(nullptr, &back.img, FM_FMT_BGR, 6, 2);
    FM_ImgCreate(nullptr, &expected.img, FM_FMT_YUYV, 6, 2);
    ASSERT_EQ(FM_ImgTrans(&bgr.img, &a.img), 0);
    // The direct converter gives the reference, so the dispatch through FM_ImgTrans must yield the
    // same bytes.
    FM_BGRIMG2YUYV(bgr.img.plane[0], bgr.img.pitch[0], expected.img.plane[0], expected.img.pitch[0], 6, 2);
    EXPECT_EQ(std::vector<uint8_t>(a.img.plane[0], a.img.plane[0] + 24),
              std::vector<uint8_t>(expected.img.plane[0], expected.img.plane[0] + 24));
    // Only the return code is checked: two pixels share one chroma pair, so arbitrary BGR values
    // do not survive the round trip.
    ASSERT_EQ(FM_ImgTrans(&a.img, &back.img), 0);
    Out small;
    FM_ImgCreate(nullptr, &small.img, FM_FMT_YUYV, 4, 2);
    // Conversion does not resize; a 6-pixel source with a 4-pixel destination is refused.
    EXPECT_EQ(FM_ImgTrans(&bgr.img, &small.img), -4002);
    EXPECT_EQ(FM_ImgTrans(nullptr, &small.img), -4003);
}

TEST(FmImgResize, NearestResizesDecimationAndBlocks)
{
    Frame src(FM_FMT_BGR, 8, 6);
    Out half, same;
    FM_ImgCreate(nullptr, &half.img, FM_FMT_BGR, 4, 3);
    FM_ImgCreate(nullptr, &same.img, FM_FMT_BGR, 8, 6);
    ASSERT_EQ(FM_ImgZoomOut_Simple(nullptr, &src.img, &half.img), 0);
    // Output pixel (3, 2) comes from source pixel (6, 4), and its first byte is 6 * 3 = 18.
    EXPECT_EQ(half.at(0, 2, 9), src.at(0, 4, 18));   // Q16 steps of 2
    ASSERT_EQ(FM_ImgResize_Fmt16(&src.img, &same.img), 0);
    EXPECT_EQ(same.at(0, 5, 23), src.at(0, 5, 23));
    // Source and destination may be the same image.
    EXPECT_EQ(FM_ImgResize_Fmt16(&src.img, &src.img), 0);
    Frame yuyv(FM_FMT_YUYV, 8, 6);
    EXPECT_EQ(FM_ImgResize_Fmt16(&yuyv.img, &same.img), -4004);
    Out yHalf;
    FM_ImgCreate(nullptr, &yHalf.img, FM_FMT_YUYV, 4, 3);
    ASSERT_EQ(FM_ImgResize_Fmt33(&yuyv.img, &yHalf.img), 0);
    EXPECT_EQ(yHalf.at(0, 0, 0), yuyv.at(0, 0, 0));

    Frame planar(FM_FMT_YUV420Planar, 16, 8);
    Out ph, pi;
    FM_ImgCreate(nullptr, &ph.img, FM_FMT_YUV420Planar, 8, 4);
    FM_ImgCreate(nullptr, &pi.img, FM_FMT_YUV420Planar, 8, 4);
    ASSERT_EQ(FM_ImgZoomOut_Simple(nullptr, &planar.img, &ph.img), 0);
    // The planar path uses Q8 steps and adds a half before shifting: row (512 + 128) >> 8 = 2 and
    // column (1536 + 128) >> 8 = 6.
    EXPECT_EQ(ph.at(0, 1, 3), planar.at(0, (512 + 128) >> 8, (3 * 512 + 128) >> 8));
    ASSERT_EQ(FM_ImgZoomOut_SimpleIntegr(nullptr, &planar.img, &pi.img, 2, 2), 0);
    // Decimation multiplies the output position by the step in every plane: luma (7, 3) reads (14,
    // 6), and chroma (3, 1) reads (6, 2).
    EXPECT_EQ(pi.at(0, 3, 7), planar.at(0, 6, 14));
    EXPECT_EQ(pi.at(2, 1, 3), planar.at(2, 2, 6));
    EXPECT_EQ(FM_ImgZoomOut_SimpleIntegr(nullptr, &planar.img, &pi.img, 0, 2), -4002);

    Out down;
    ASSERT_EQ(FM_ImgDownSapling(nullptr, 3, &src.img, &down.img), 0);
    EXPECT_EQ(down.img.width, 2);
    EXPECT_EQ(down.img.height, 2);
    // Step 3 turns 8 x 6 into 2 x 2, dropping the remainder. Byte 4 is the second byte of pixel 1,
    // taken from pixel 3 of row 3: 3 * 3 + 1 = 10.
    EXPECT_EQ(down.at(0, 1, 4), src.at(0, 3, 10));
    Out none;
    EXPECT_EQ(FM_ImgDownSapling(nullptr, 0, &src.img, &none.img), -4002);

    Frame nv12(FM_FMT_YUV420LP, 16, 8);
    FMBlock block{};
    ASSERT_EQ(FM_BlockCreate(nullptr, &block, FRRect{2, 1, 6, 3}), 0);
    EXPECT_EQ(block.pitch, 4);
    ASSERT_EQ(FM_UpdateBlock(&nv12.img, &block, 2, 1), 0);   // the V bytes of chroma pairs 2..5, rows 1..2
    // The block's coordinates count chroma pairs, so its left edge 2 with V second in the pair is
    // byte 2 * 2 + 1 = 5.
    EXPECT_EQ(block.data[0], nv12.at(1, 1, 5));
    block.data[0] = 77;
    // The last argument sets the direction: 1 copies the frame into the block, 0 writes the block
    // back to the frame.
    ASSERT_EQ(FM_UpdateBlock(&nv12.img, &block, 2, 0), 0);
    EXPECT_EQ(nv12.at(1, 1, 5), 77);
    EXPECT_EQ(FM_UpdateBlock(&nv12.img, &block, 3, 0), -4002);
    FMBlock outside{};
    FM_BlockCreate(nullptr, &outside, FRRect{6, 2, 10, 6});
    EXPECT_EQ(FM_UpdateBlock(&nv12.img, &outside, 1, 1), -4000);   // chroma has 4 rows
    FMBlock small{};
    FM_BlockCreate(nullptr, &small, FRRect{0, 0, 2, 1});
    ASSERT_EQ(FM_BlockZoomOut_Simple(&block, &small), 0);
    // Halving the width from 4 to 2 uses the same rounded Q8 step, so output 1 reads input 2.
    EXPECT_EQ(small.data[1], block.data[(512 + 128) >> 8]);
    FMBlock odd{};
    FM_BlockCreate(nullptr, &odd, FRRect{0, 0, 1, 2});
    EXPECT_EQ(FM_BlockZoomOut_Simple(&block, &odd), -4002);
    // The loop goes through pointers so that the release clears the original blocks, as the checks
    // after it require.
    for (FMBlock* b : {&block, &outside, &small, &odd})
        FM_BlockRelease(nullptr, b);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.width, 0);
}
