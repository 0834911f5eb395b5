// Channel access against the pixel accessors of the image record, bordered
// blocks and their mirror fill against OpenCV's reflected borders, and the
// pyramid kernels against brute-force sums over explicitly reflected
// neighbourhoods.
#include "face/image/FRBlock.h"
#include "face/image/FRChannel.h"
#include "face/image/FRImg.h"
#include "face/image/FRPyrKernel.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A fixed seed gives the same bytes on each run, so a mismatch can be reproduced. Each byte is the
// low eight bits of one 32-bit draw.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

// The last argument of the access routines picks the direction: 1 unpacks the image into the
// planes, 0 packs the planes back into the image.
TEST(FRChannel, WorkedUnits)
{
    uint8_t yuyv[8] = {10, 20, 11, 30, 12, 21, 13, 31};
    uint8_t y[4], u[2], v[2];
    // Two units of Y U Y V: bytes 10 20 11 30 give Y 10 and 11, U 20, V 30. The pitches follow
    // their buffers, 8 packed bytes, 4 luma and 2 chroma, while the width counts pixels.
    FRAccessChannel_YC1YC2(yuyv, 8, y, 4, u, 2, v, 2, 4, 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(y, y + 4), (std::vector<uint8_t>{10, 11, 12, 13}));
    EXPECT_EQ(std::vector<uint8_t>(u, u + 2), (std::vector<uint8_t>{20, 21}));
    EXPECT_EQ(std::vector<uint8_t>(v, v + 2), (std::vector<uint8_t>{30, 31}));
    // Starts from zeros, so each nonzero byte compared below must have been written by the store.
    uint8_t back[8] = {};
    FRAccessChannel_YC1YC2(back, 8, y, 4, u, 2, v, 2, 4, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 8), std::vector<uint8_t>(yuyv, yuyv + 8));

    uint8_t unit[4] = {41, 42, 40, 43};   // Y1 V Y0 U
    FRAccessChannel_Y1VY0U(unit, 4, y, 2, u, 1, v, 1, 2, 1, 1);
    EXPECT_EQ(y[0], 40);
    EXPECT_EQ(y[1], 41);
    EXPECT_EQ(u[0], 43);
    EXPECT_EQ(v[0], 42);

    // With a step of 2 and an offset of 1 the generic routine picks bytes 1, 3, 5 and 7, which are
    // the luma bytes of this layout.
    uint8_t uyvy[8] = {20, 10, 30, 11, 21, 12, 31, 13};
    EXPECT_EQ(FRAccessChannel(uyvy, 8, y, 4, 4, 1, 2, 1, FR_SAMPLE_U8, 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(y, y + 4), (std::vector<uint8_t>{10, 11, 12, 13}));
    EXPECT_EQ(FRAccessChannel(uyvy, 8, y, 4, 4, 1, 2, 1, 0x040, 1), FR_ERR_TYPE);

    // 0.299 * 255 is 76.2, hence a luma of 76 for pure red.
    uint8_t red[3] = {255, 0, 0}, l = 0;
    FRAccessLuminChannel_RGB888(red, 3, &l, 1, 1, 1, 1);
    EXPECT_EQ(l, 76);
    // A luma store shifts the three channels by the difference from the present luma: 86 - 76 =
    // 10, so 0 becomes 10, and 255 + 10 is held at 255.
    l = 86;
    FRAccessLuminChannel_RGB888(red, 3, &l, 1, 1, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(red, red + 3), (std::vector<uint8_t>{255, 10, 10}));
    // The same red in the opposite byte order. It reaches 76 only if the weight of red goes to the
    // third byte.
    uint8_t bgr[3] = {0, 0, 255};
    FRAccessLuminChannel_BGR888(bgr, 3, &l, 1, 1, 1, 1);
    EXPECT_EQ(l, 76);
    // The 5- and 6-bit fields are widened by shifting, with no repeat of their high bits: 31 << 3
    // = 248 and 63 << 2 = 252. Luma is then 248 + 0.587 * 4, about 250.3.
    uint8_t white565[2] = {0xFF, 0xFF};
    FRAccessLuminChannel_RGB565(white565, 2, &l, 1, 1, 1, 1);
    EXPECT_EQ(l, 250);   // from (248, 252, 248)
}

// Every layout routine against FRImgGetPixel on a random image, then
// stored back into a blank image, byte for byte.
TEST(FRChannel, EveryLayoutAgainstThePixelAccessors)
{
    // The width has to be even, because the subsampled chroma planes below are w / 2 samples wide.
    const int w = 24, h = 5;
    struct Case
    {
        uint32_t format;
        // The kind decides which routine runs and how wide the chroma planes are. Kind 1 leaves
        // both pointers null, since FRAccessChannel_YC1C2 takes two extra sample type arguments
        // and fits neither signature.
        int kind;   // 0 all channels by pairs, 1 YC1C2, 2 luma only
        void (*pairs)(uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, uint32_t, int32_t,
                      int64_t);
        void (*luma)(uint8_t*, int32_t, uint8_t*, int32_t, uint32_t, int32_t, int64_t);
    };
    const Case cases[] = {
        {FR_FMT_YUYV, 0, FRAccessChannel_YC1YC2, nullptr},  {FR_FMT_UYVY, 0, FRAccessChannel_C1YC2Y, nullptr},
        {FR_FMT_Y1VY0U, 0, FRAccessChannel_Y1VY0U, nullptr}, {FR_FMT_Y8U4V4, 0, FRAccessChannel_Y8C44, nullptr},
        {FR_FMT_YUV, 1, nullptr, nullptr},                   {FR_FMT_Y8U4V4, 2, nullptr, FRAccessLuminChannel_Y8C44},
        {FR_FMT_Y1VY0U, 2, nullptr, FRAccessLuminChannel_Y1VY0U}, {FR_FMT_YYUV, 2, nullptr, FRAccessLuminChannel_Y2C11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        FRImg img{};
        ASSERT_EQ(FRImgCreate(nullptr, &img, c.format, w, h), 0);
        const size_t bytes = size_t(img.chunky.pitch) * h;
        // Seeding with the format code gives two cases of the same format the same image, so its
        // full and luma-only routines are tested on equal bytes.
        const std::vector<uint8_t> original = randomBytes(bytes, c.format);
        std::copy(original.begin(), original.end(), img.chunky.data);
        std::vector<uint8_t> Y(w * h), U(w * h), V(w * h);
        // Kind 1 has one chroma sample per pixel, the others one per two pixels. Luma-only cases
        // leave U and V unused.
        const int cw = c.kind == 1 ? w : w / 2;
        if (c.kind == 0)
            c.pairs(img.chunky.data, img.chunky.pitch, Y.data(), w, U.data(), cw, V.data(), cw, w, h, 1);
        else if (c.kind == 1)
            FRAccessChannel_YC1C2(img.chunky.data, img.chunky.pitch, FR_SAMPLE_U8, Y.data(), w, U.data(), cw,
                                  V.data(), cw, FR_SAMPLE_U8, w, h, 1);
        else
            c.luma(img.chunky.data, img.chunky.pitch, Y.data(), w, w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The accessor returns one pixel packed as Y << 16 | U << 8 | V, whatever the
                // layout in memory, which makes it a common reference for the routines.
                const uint32_t p = FRImgGetPixel(&img, x, y);
                ASSERT_EQ(Y[y * w + x], p >> 16 & 0xFF) << x << "," << y;
                if (c.kind == 2)
                    continue;
                // Both pixels of a pair are compared with one chroma sample: x = 4 and x = 5 both
                // map to index 2.
                const int cx = c.kind == 1 ? x : x / 2;
                ASSERT_EQ(U[y * cw + cx], p >> 8 & 0xFF);
                ASSERT_EQ(V[y * cw + cx], p & 0xFF);
            }
        // Store into a blank image: the same bytes where the routine owns
        // them (everything but padding, and for luma only the Y bytes).
        std::fill(img.chunky.data, img.chunky.data + bytes, 0);
        if (c.kind == 0)
            c.pairs(img.chunky.data, img.chunky.pitch, Y.data(), w, U.data(), cw, V.data(), cw, w, h, 0);
        else if (c.kind == 1)
            FRAccessChannel_YC1C2(img.chunky.data, img.chunky.pitch, FR_SAMPLE_U8, Y.data(), w, U.data(), cw,
                                  V.data(), cw, FR_SAMPLE_U8, w, h, 0);
        else
            c.luma(img.chunky.data, img.chunky.pitch, Y.data(), w, w, h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Reading back through the accessor checks where the store put each sample. For
                // luma-only cases the chroma in p is not compared.
                const uint32_t p = FRImgGetPixel(&img, x, y);
                ASSERT_EQ(p >> 16 & 0xFF, Y[y * w + x]);
                if (c.kind != 2) {
                    const int cx = c.kind == 1 ? x : x / 2;
                    ASSERT_EQ(p >> 8 & 0xFF, U[y * cw + cx]);
                    ASSERT_EQ(p & 0xFF, V[y * cw + cx]);
                }
            }
        FRImgRelease(nullptr, &img);
    }
    // The interleaved chroma plane: first byte of each pair to C1.
    uint8_t chroma[8] = {1, 2, 3, 4, 5, 6, 7, 8}, c1[4], c2[4];
    // The width counts pairs, not bytes: two pairs fill the image pitch of 4, and each output row
    // takes 2 bytes.
    FRAccessChannel_C1C2(chroma, 4, c1, 2, c2, 2, 2, 2, 1);
    EXPECT_EQ(std::vector<uint8_t>(c1, c1 + 4), (std::vector<uint8_t>{1, 3, 5, 7}));
    EXPECT_EQ(std::vector<uint8_t>(c2, c2 + 4), (std::vector<uint8_t>{2, 4, 6, 8}));
}

TEST(FRChannel, FourteenBitSamplesConvertAndClampAtTheTop)
{
    // One pixel per 14-bit value sampled over the whole range, Y U V equal.
    std::vector<uint16_t> img, planes[3];
    // A step of 7 shares no factor with 64, so the samples meet each remainder modulo 64 and the
    // rounding to 8 bits is tried on both sides of its threshold.
    for (uint32_t s = 0; s < 16384; s += 7)
        img.insert(img.end(), {uint16_t(s), uint16_t(s), uint16_t(s)});
    // The last pixel straddles the point where clamping starts: 16352 + 32 = 16384, and >> 6 gives
    // 256, which must become 255. 16351 is the largest value that needs no clamp.
    img.insert(img.end(), {16383, 16352, 16351});
    const uint32_t n = uint32_t(img.size() / 3);
    std::vector<uint8_t> y8(n), u8(n), v8(n);
    FRAccessChannel_YC1C2(img.data(), int32_t(3 * n), FR_SAMPLE_U14, y8.data(), n, u8.data(), n, v8.data(), n,
                          FR_SAMPLE_U8, n, 1, 1);
    std::vector<uint16_t> y16(n), u16(n), v16(n);
    FRAccessChannel_YC1C2(img.data(), int32_t(3 * n), FR_SAMPLE_U14, y16.data(), n, u16.data(), n, v16.data(), n,
                          FR_SAMPLE_U16, n, 1, 1);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t s = img[3 * i];
        // Rounds to nearest and then clamps: s = 28 gives 60 / 64, so 0, while s = 35 gives 67 /
        // 64, so 1.
        ASSERT_EQ(y8[i], std::min(255.0, std::floor((s + 32) / 64.0))) << s;
        // Widening to 16 bits is exact and needs no clamp, as 16383 * 4 = 65532 still fits.
        ASSERT_EQ(y16[i], s * 4);
    }
    EXPECT_EQ(y8[n - 1], 255);   // 16383 + 32 >> 6 would be 256
    EXPECT_EQ(u8[n - 1], 255);
    EXPECT_EQ(v8[n - 1], 255);   // 16351: 255 exactly
    // Stores: plane << 6 from 8 bits, (plane + 2) >> 2 from 16 bits.
    std::vector<uint16_t> out(3 * n, 0);
    FRAccessChannel_YC1C2(out.data(), int32_t(3 * n), FR_SAMPLE_U14, y8.data(), n, u8.data(), n, v8.data(), n,
                          FR_SAMPLE_U8, n, 1, 0);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(out[3 * i], y8[i] << 6);
    // Inputs around the rounding step: 1 + 2 = 3 gives 0 after >> 2, 2 + 2 = 4 gives 1. 65533 is
    // the largest input whose rounded result fits 14 bits, 65535 >> 2 = 16383.
    std::vector<uint16_t> p16 = {0, 1, 2, 5, 65533};
    std::vector<uint16_t> o16(15, 0);
    FRAccessChannel_YC1C2(o16.data(), 15, FR_SAMPLE_U14, p16.data(), 5, p16.data(), 5, p16.data(), 5, FR_SAMPLE_U16, 5,
                          1, 0);
    EXPECT_EQ(o16[3 * 1], 0);
    EXPECT_EQ(o16[3 * 2], 1);
    EXPECT_EQ(o16[3 * 3], 1);
    EXPECT_EQ(o16[3 * 4], 16383);
    // Other pairs of types move nothing.
    std::vector<uint8_t> keep(n, 9);
    FRAccessChannel_YC1C2(img.data(), int32_t(3 * n), 0x020, keep.data(), n, keep.data(), n, keep.data(), n,
                          FR_SAMPLE_U8, n, 1, 1);
    EXPECT_EQ(std::count(keep.begin(), keep.end(), 9), long(n));
}

// Mirror fill against OpenCV's 101 reflection of the valid rectangle,
// over the part the fill reaches.
void expectMirror(int width, int height, FRRect valid, uint32_t seed)
{
    SCOPED_TRACE(testing::Message() << width << "x" << height << " valid " << valid.left << "," << valid.top << ","
                                    << valid.right << "," << valid.bottom);
    // Three extra bytes per row serve as guards: the comparison runs over the whole pitch and
    // expects them unchanged.
    const int pitch = width + 3;
    std::vector<uint8_t> buf = randomBytes(size_t(pitch) * height, seed);
    // The copy has two uses: it is the source for the OpenCV reference and the expected content
    // wherever the fill must not write.
    const std::vector<uint8_t> before = buf;
    FRMirrorFill(buf.data(), width, height, pitch, FR_SAMPLE_U8, &valid);
    // The Mat constructor wants a non-const pointer. The data is only read through it.
    const cv::Mat src(height, width, CV_8U, const_cast<uint8_t*>(before.data()), pitch);
    const cv::Rect v(valid.left, valid.top, valid.right - valid.left, valid.bottom - valid.top);
    cv::Mat ref;
    // BORDER_ISOLATED is needed because src(v) is a view into a larger image. Without it OpenCV
    // would take the border from the real pixels around the view instead of reflecting.
    cv::copyMakeBorder(src(v), ref, v.y, height - v.y - v.height, v.x, width - v.x - v.width, cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
    // To the right and below, the fill reaches at most one valid extent past the edge. Valid
    // columns 1 to 3 of 9 give rightEnd = 4 + 3 = 7, so columns 7 and 8 must stay. The left and
    // top bands have no such limit and are compared in full.
    const int rightEnd = std::min(width, valid.right + v.width), bottomEnd = std::min(height, valid.bottom + v.height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < pitch; ++x) {
            const uint8_t got = buf[size_t(y) * pitch + x];
            if (x < rightEnd && y < bottomEnd && x < width)
                ASSERT_EQ(got, ref.at<uint8_t>(y, x)) << x << "," << y;
            else
                ASSERT_EQ(got, before[size_t(y) * pitch + x]) << x << "," << y;
        }
}

TEST(FRBlock, MirrorFillReflectsAboutTheEdgeSamples)
{
    // The worked rows.
    uint8_t row7[7] = {0, 0, 30, 40, 50, 0, 0};
    // The valid samples are columns 2 to 4. The edge sample is not repeated: column 1 mirrors
    // column 3 (40), column 0 mirrors column 4 (50), and column 5 mirrors column 3 again.
    FRRect v7{2, 0, 5, 1};
    FRMirrorFill(row7, 7, 1, 7, FR_SAMPLE_U8, &v7);
    EXPECT_EQ(std::vector<uint8_t>(row7, row7 + 7), (std::vector<uint8_t>{50, 40, 30, 40, 50, 40, 30}));
    uint8_t row9[9] = {0, 20, 30, 40, 0, 0, 0, 7, 8};
    // Column 6 reflects about column 3 to column 0, which lies outside the valid part and itself
    // mirrors column 2, hence 30. Columns 7 and 8 are out of reach and keep 7 and 8.
    FRRect v9{1, 0, 4, 1};
    FRMirrorFill(row9, 9, 1, 9, FR_SAMPLE_U8, &v9);
    EXPECT_EQ(std::vector<uint8_t>(row9, row9 + 9), (std::vector<uint8_t>{30, 20, 30, 40, 30, 20, 30, 7, 8}));
    // Rows above a top of 3 copy rows 6, 5, 4.
    std::vector<uint8_t> col(10);
    // Each value is ten times its row, so a result names the row it was copied from.
    for (int i = 0; i < 10; ++i)
        col[i] = uint8_t(10 * i);
    FRRect vt{0, 3, 1, 10};
    FRMirrorFill(col.data(), 1, 10, 1, FR_SAMPLE_U8, &vt);
    EXPECT_EQ(col[0], 60);
    EXPECT_EQ(col[1], 50);
    EXPECT_EQ(col[2], 40);
    // Against OpenCV: ordinary bands, bands as wide as the valid extent or
    // wider, one valid sample, the whole block valid.
    uint32_t seed = 1;
    // Each entry is width, height and the valid rectangle with right and bottom exclusive. The
    // rectangle 0, 0, 2, 1 has bands only to the right and below and leaves most of the block
    // untouched.
    for (const auto& c : std::vector<std::tuple<int, int, FRRect>>{{12, 9, {3, 2, 9, 7}},
                                                                   {12, 9, {6, 4, 8, 6}},
                                                                   {16, 11, {9, 8, 11, 10}},
                                                                   {10, 10, {4, 4, 5, 5}},
                                                                   {10, 10, {0, 0, 10, 10}},
                                                                   {10, 10, {0, 0, 2, 1}},
                                                                   {7, 5, {5, 3, 7, 5}},
                                                                   {20, 3, {1, 1, 19, 2}}})
        expectMirror(std::get<0>(c), std::get<1>(c), std::get<2>(c), seed++);
    // Two-byte samples are not filled.
    std::vector<uint8_t> two(20, 5);
    FRRect v2{2, 0, 4, 1};
    FRMirrorFill(two.data(), 10, 1, 20, 0x020, &v2);
    EXPECT_EQ(std::count(two.begin(), two.end(), 5), 20);
}

TEST(FRBlock, RecordsCreateKeepAndGrow)
{
    EXPECT_EQ(FRSetRectExt(8).left, 8);
    EXPECT_EQ(FRSetRectExt(8).bottom, 8);
    // The record has to start zeroed, because FRCB_Init_Ex looks at what it already holds to
    // decide whether the buffer can stay.
    FRBorderBlock b{};
    const FRRect border{2, 3, 4, 5};
    const int32_t inner[2] = {10, 6};
    ASSERT_EQ(FRCB_Init_Ex(nullptr, &b, FR_SAMPLE_U8, &border, inner, 100, 80), 0);
    // The block includes its border: 2 + 10 + 4 = 16 columns and 3 + 6 + 5 = 14 rows.
    EXPECT_EQ(b.width, 16);
    EXPECT_EQ(b.height, 14);
    EXPECT_EQ(b.pitch, 16);
    EXPECT_EQ(b.imageWidth, 100);
    uint8_t* const first = b.data;
    // Smaller again: the buffer and pitch stay.
    b.originX = 5;
    const int32_t small[2] = {4, 4};
    // A null border means no border, so the block is just the inner 4 x 4. Format and sizes are
    // renewed although the memory is kept.
    ASSERT_EQ(FRCB_Init_Ex(nullptr, &b, 0x110, nullptr, small, 50, 40), 0);
    EXPECT_EQ(b.data, first);
    // The pitch can therefore be much larger than the width, and rows have to be stepped by pitch.
    EXPECT_EQ(b.pitch, 16);
    EXPECT_EQ(b.width, 4);
    EXPECT_EQ(b.format, 0x110u);
    EXPECT_EQ(b.originX, 0);
    EXPECT_EQ(b.border.left, 0);
    // Larger than the first allocation: a buffer of the new size, used whole.
    const int32_t big[2] = {40, 30};
    ASSERT_EQ(FRCB_Init_Ex(nullptr, &b, FR_SAMPLE_U8, &border, big, 50, 40), 0);
    EXPECT_GE(b.pitch, b.width);
    // Writing pitch * height bytes touches the full extent the record claims, so a buffer smaller
    // than that would show up under a memory checker.
    std::fill(b.data, b.data + size_t(b.pitch) * b.height, 1);
    FRBE_Init(&b, FR_SAMPLE_U8, &border, 60, 50);
    ASSERT_NE(b.data, nullptr);
    std::fill(b.data, b.data + size_t(b.pitch) * b.height, 2);
    FRCB_Release(nullptr, &b);
    // The cleared pointer is what allows the same record to be initialised again below.
    EXPECT_EQ(b.data, nullptr);

    // The inner view and a moved origin.
    ASSERT_EQ(FRCB_Init_Ex(nullptr, &b, FR_SAMPLE_U8, &border, inner, 100, 80), 0);
    FRBlock view;
    FRBE_ValidBlock(&view, &b);
    // The view points into the block's own buffer, top rows down and left columns in, so it must
    // not be used after the block is released.
    EXPECT_EQ(view.data, b.data + 3 * b.pitch + 2);
    EXPECT_EQ(view.width, 10);
    EXPECT_EQ(view.height, 6);
    b.originX = 20;
    b.originY = 30;
    // The border moves by the distance between the new position and the origin: left 2 + (21 - 20)
    // = 3, top 3 + (32 - 30) = 5.
    FRCB_OffSetValidRect(&b, 21, 32);
    EXPECT_EQ(b.border.left, 3);
    EXPECT_EQ(b.border.top, 5);
    FRCB_Release(nullptr, &b);

    FRBlock plain{};
    ASSERT_EQ(FRB_Create(nullptr, &plain, FR_SAMPLE_U8, 5, 3), 0);
    // Rows are padded, 5 samples to a pitch of 8, so the check below indexes by pitch.
    EXPECT_EQ(plain.pitch, 8);
    // Channel 1 of a packed three-sample image.
    uint8_t image[3 * 15];
    for (int i = 0; i < 45; ++i)
        image[i] = uint8_t(i);
    // Step 3 and channel 1 take the middle byte of each pixel. The image bytes equal their own
    // index, so x = 2, y = 1 must hold 15 + 6 + 1 = 22.
    ASSERT_EQ(FRB_UpdateBlock(&plain, image, 15, FR_FMT_YUV, 3, 1, 0, 0, 1), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(plain.data[y * plain.pitch + x], 15 * y + 3 * x + 1);
    FRB_Release(nullptr, &plain);
}

// Reduce reference: every output sums its 3 x 3 neighbourhood with the
// neighbour indices of the edge rules, clamped to the block.
int reduceRef(const cv::Mat& f, int x, int y, int x0, int x1, int y0, int y1)
{
    // Maps output i and direction d to a fine index, normally 2 * i + d. Only the ends of the
    // range can reflect; a range starting inside the block reads its real left neighbour.
    auto nb = [](int i, int first, int last, int n, int d) {
        int k = 2 * i + d;
        if (d < 0 && i == 0 && first == 0)
            k = 1;
        // The last output reflects to 2 * i - 1 even where a real right neighbour exists: with n =
        // 6, last = 3 and i = 2 it takes index 3, not 5. At i = 0 that would be -1, so index 1 is
        // used.
        if (d > 0 && i == last - 1 && 2 * last >= n)
            k = (i == 0 && first == 0) ? 1 : 2 * i - 1;
        // The clamp matters for blocks one sample wide, where the reflected index 1 falls back to
        // 0.
        return std::min(std::max(k, 0), n - 1);
    };
    const int w[3] = {1, 2, 1};
    int s = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int r = dy == 0 ? std::min(2 * y, f.rows - 1) : nb(y, y0, y1, f.rows, dy);
            const int c = dx == 0 ? std::min(2 * x, f.cols - 1) : nb(x, x0, x1, f.cols, dx);
            s += w[dy + 1] * w[dx + 1] * f.at<uint8_t>(r, c);
        }
    // The weights add up to 16, and adding 8 before the shift rounds to nearest.
    return (s + 8) >> 4;
}

TEST(FRPyrKernel, ReduceAgainstReflectedSums)
{
    std::mt19937 rng(9);
    for (int t = 0; t < 300; ++t) {
        // Sizes start at 1 and mix odd and even, so single-sample blocks and both kinds of right
        // and bottom edge occur.
        const int fw = 1 + rng() % 19, fh = 1 + rng() % 13;
        // Five further random columns make the pitch larger than the width; a kernel reading past
        // fw would pick up foreign values.
        cv::Mat fine(fh, fw + 5, CV_8U);
        cv::randu(fine, 0, 256);
        const cv::Mat f = fine(cv::Rect(0, 0, fw, fh));
        const int cw = (fw + 1) / 2, ch = (fh + 1) / 2;
        // Some rounds start inside the block, the rest at 0. The ends are drawn at least one past
        // the start, so no range is empty.
        const int x0 = t % 3 == 0 ? int(rng() % cw) : 0, y0 = t % 5 == 0 ? int(rng() % ch) : 0;
        const int x1 = x0 + 1 + int(rng() % (cw - x0)), y1 = y0 + 1 + int(rng() % (ch - y0));
        // Outputs outside the range, and the two spare rows and columns, must keep the 77.
        cv::Mat coarse(ch + 2, cw + 2, CV_8U, cv::Scalar(77));
        ASSERT_EQ(FRReduceBlock(nullptr, fine.data, int32_t(fine.step), fw, fh, x0, x1, y0, y1, coarse.data,
                                int32_t(coarse.step), FR_SAMPLE_U8),
                  0);
        for (int y = 0; y < ch + 2; ++y)
            for (int x = 0; x < cw + 2; ++x) {
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                ASSERT_EQ(coarse.at<uint8_t>(y, x), in ? reduceRef(f, x, y, x0, x1, y0, y1) : 77)
                    << fw << "x" << fh << " at " << x << "," << y << " range " << x0 << ".." << x1 << "," << y0
                    << ".." << y1;
            }
    }
    // The worked corner, and a constant block.
    uint8_t corner[4] = {10, 20, 30, 40}, out = 0;
    FRReduceBlock(nullptr, corner, 2, 2, 2, 0, 1, 0, 1, &out, 1, FR_SAMPLE_U8);
    EXPECT_EQ(out, 25);
    std::vector<uint8_t> flat(9 * 7, 93), c(5 * 4, 0);
    FRReduceBlock(nullptr, flat.data(), 9, 9, 7, 0, 5, 0, 4, c.data(), 5, FR_SAMPLE_U8);
    EXPECT_EQ(std::count(c.begin(), c.end(), 93), 20);
    // Another code writes nothing.
    FRReduceBlock(nullptr, corner, 2, 2, 2, 0, 1, 0, 1, &out, 1, 0x110);
    EXPECT_EQ(out, 25);
}

// Prediction reference, the table written out on doubles rounded down.
int predictRef(const cv::Mat& c, int x, int y)
{
    // Indices past the last coarse row or column repeat the edge sample.
    auto at = [&](int i, int j) { return int(c.at<uint8_t>(std::min(j, c.rows - 1), std::min(i, c.cols - 1))); };
    // Rows are averaged first, then columns, each with its own integer division, and the order
    // shows: coarse rows 2 1 and 0 1 give 1 this way but 0 the other way round.
    auto rowMean = [&](int i) { return (y & 1) ? (at(i, y / 2) + at(i, y / 2 + 1)) / 2 : at(i, y / 2); };
    return (x & 1) ? (rowMean(x / 2) + rowMean(x / 2 + 1)) / 2 : rowMean(x / 2);
}

TEST(FRPyrKernel, PredictionAnalysisAndSynthesis)
{
    std::mt19937 rng(4);
    for (int t = 0; t < 200; ++t) {
        const int wc = 1 + rng() % 9, hc = 1 + rng() % 7;
        cv::Mat coarse(hc, wc, CV_8U);
        cv::randu(coarse, 0, 256);
        const int x0 = rng() % (2 * wc), y0 = rng() % (2 * hc);
        const int x1 = x0 + 1 + rng() % (2 * wc - x0), y1 = y0 + 1 + rng() % (2 * hc - y0);
        // One row and column beyond twice the coarse size act as guards.
        cv::Mat fine(2 * hc + 1, 2 * wc + 1, CV_8U);
        cv::randu(fine, 0, 256);
        // Analysis and synthesis both work in place, so the source and, later, the detail are
        // cloned before they are overwritten.
        const cv::Mat original = fine.clone();
        cv::Mat expanded = fine.clone();
        FRExpandBlock(expanded.data, int32_t(expanded.step), x0, x1, y0, y1, coarse.data, int32_t(coarse.step), wc, hc,
                      FR_SAMPLE_U8);
        FRAnalysisBlock(nullptr, fine.data, int32_t(fine.step), x0, x1, y0, y1, coarse.data, int32_t(coarse.step), wc,
                        hc, FR_SAMPLE_U8);
        const cv::Mat detail = fine.clone();
        FRSynthesisBlock(nullptr, fine.data, int32_t(fine.step), x0, x1, y0, y1, coarse.data, int32_t(coarse.step), wc,
                         hc, FR_SAMPLE_U8);
        // When the range ends at the last fine row and has at least two rows, that row is a copy
        // of the one above. A single row has nothing to copy and is predicted normally.
        const bool lastRowCopied = y1 == 2 * hc && y1 - 2 >= y0;
        for (int y = 0; y < fine.rows; ++y)
            for (int x = 0; x < fine.cols; ++x) {
                // A range that reaches column 2 * wc leaves its last column untouched: with wc = 3
                // and x1 = 6, column 5 keeps its old value.
                const bool written = x >= x0 && x < x1 && y >= y0 && y < y1 && !(x1 == 2 * wc && x == x1 - 1);
                const int v = original.at<uint8_t>(y, x);
                if (!written) {
                    ASSERT_EQ(expanded.at<uint8_t>(y, x), v);
                    ASSERT_EQ(detail.at<uint8_t>(y, x), v);
                    ASSERT_EQ(fine.at<uint8_t>(y, x), v);
                    continue;
                }
                const int yy = lastRowCopied && y == y1 - 1 ? y - 1 : y;   // the copied row
                const int p = predictRef(coarse, x, yy);
                ASSERT_EQ(expanded.at<uint8_t>(y, x), p) << x << "," << y;
                // The source also comes from the row above for a copied row, so the original
                // content of the last row plays no part in the result.
                const int src = original.at<uint8_t>(yy, x);
                // The difference is limited to what a signed byte holds, so synthesis restores the
                // source only where it lies within -128 to 127 of the prediction.
                const int d = std::min(127, std::max(-128, src - p));
                ASSERT_EQ(int(int8_t(detail.at<uint8_t>(y, x))), d);
                ASSERT_EQ(fine.at<uint8_t>(y, x), std::min(255, std::max(0, d + p)));
            }
    }
    // Worked samples: 10, 13 give 10, 11, 13; 250 over 20 stores 127 and
    // rebuilds 147; -30 over 10 rebuilds 0.
    uint8_t c2[2] = {10, 13}, f3[3] = {};
    FRExpandBlock(f3, 3, 0, 3, 0, 1, c2, 2, 2, 1, FR_SAMPLE_U8);
    EXPECT_EQ(std::vector<uint8_t>(f3, f3 + 3), (std::vector<uint8_t>{10, 11, 13}));
    uint8_t c1 = 20, v = 250;
    FRAnalysisBlock(nullptr, &v, 1, 0, 1, 0, 1, &c1, 1, 1, 1, FR_SAMPLE_U8);
    EXPECT_EQ(v, 127);
    FRSynthesisBlock(nullptr, &v, 1, 0, 1, 0, 1, &c1, 1, 1, 1, FR_SAMPLE_U8);
    EXPECT_EQ(v, 147);
    // The detail is a signed value in an unsigned byte: -30 is stored as 226, and 10 - 30 = -20 is
    // clamped to 0.
    uint8_t c10 = 10, d = uint8_t(int8_t(-30));
    FRSynthesisBlock(nullptr, &d, 1, 0, 1, 0, 1, &c10, 1, 1, 1, FR_SAMPLE_U8);
    EXPECT_EQ(d, 0);
}

} // namespace
