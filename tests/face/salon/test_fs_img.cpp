// The face salon layer's image toolkit: plane geometry at creation, copies
// and offsets, a pixel round trip in every writable layout, the resizers
// (the box average against OpenCV's area resize), the content rectangle.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "face/salon/FSImg.h"

namespace {

// Ties an image's pixel block to a scope. Tests copy the img structure to get a second view of the
// same planes; such copies own nothing and must not be released or outlive this object.
struct Owned
{
    FSImg img{};
    Owned(uint32_t code, int64_t w, int64_t h) { EXPECT_EQ(FSImgCreate(nullptr, &img, code, w, h), 0); }
    ~Owned() { FSImgRelease(nullptr, &img); }
};

TEST(FSImg, CreationLaysThePlanesOutInOneBlock)
{
    // The odd size makes the rounding visible: 5 luma bytes take a pitch of 8, the 3 chroma
    // samples take 4, and 3 rows are stored as 4.
    Owned i420(FS_FMT_I420, 5, 3);
    EXPECT_EQ(i420.img.pitch[0], 8);
    EXPECT_EQ(i420.img.pitch[1], 4);
    EXPECT_EQ(i420.img.pitch[2], 4);
    EXPECT_EQ(i420.img.plane[1], i420.img.plane[0] + 8 * 4);   // plane 0 of 4 rows
    EXPECT_EQ(i420.img.plane[2], i420.img.plane[1] + 4 * 2);   // chroma of 2 rows

    Owned nv21(FS_FMT_NV21, 6, 4);
    EXPECT_EQ(nv21.img.pitch[1], 8);
    EXPECT_EQ(nv21.img.plane[1], nv21.img.plane[0] + nv21.img.pitch[0] * 4);
    // The fill value is cut to its low byte, so 0x1A7 writes 0xA7.
    FSImgSet(&nv21.img, 0x1A7);
    EXPECT_EQ(nv21.img.plane[1][8 * 2 - 1], 0xA7);   // the 2 chroma rows, padding included
}

TEST(FSImg, CopiesNeedTheSameCode)
{
    Owned yuyv(FS_FMT_YUYV, 4, 2), nv12(FS_FMT_NV12, 4, 2), other(FS_FMT_YUYV, 4, 2);
    FSImgSet(&yuyv.img, 9);
    FSImgSet(&nv12.img, 1);
    // The source comes first and the destination second. A mismatch must leave the destination
    // untouched, hence the check on its first byte.
    EXPECT_EQ(FSImgCpy(&yuyv.img, &nv12.img), -101);
    EXPECT_EQ(nv12.img.plane[0][0], 1);
    EXPECT_EQ(FSImgCpy(&yuyv.img, &yuyv.img), 0);
    EXPECT_EQ(FSImgCpy(&yuyv.img, &other.img), 0);
    // Eight bytes cover one row of four YUYV pixels.
    EXPECT_EQ(std::memcmp(yuyv.img.plane[0], other.img.plane[0], 8), 0);
}

TEST(FSImg, OffsetsMoveEveryPlaneByItsSubsampling)
{
    Owned nv12(FS_FMT_NV12, 16, 12);
    FSImg moved = nv12.img;
    EXPECT_EQ(FSImgOffset(&moved, 4, 6), 0);
    EXPECT_EQ(moved.plane[0], nv12.img.plane[0] + 4 + 6 * nv12.img.pitch[0]);
    // Chroma is halved both ways but U and V are interleaved: 4 pixels across make 2 pairs of 2
    // bytes, and 6 rows down make 3.
    EXPECT_EQ(moved.plane[1], nv12.img.plane[1] + 4 + 3 * nv12.img.pitch[1]);
    // The planes are borrowed for address arithmetic alone. The layout-specific function is called
    // directly, and 3 pixels across move the pointer by 6 bytes.
    FSImg yuyv = nv12.img;
    FSImgOffset_YUYV(&yuyv, 3, 2);
    EXPECT_EQ(yuyv.plane[0], nv12.img.plane[0] + 2 * nv12.img.pitch[0] + 6);
}

TEST(FSImg, GreyReadsNeutralChromaAndWritesLumaOnly)
{
    Owned grey(FS_FMT_GREY, 4, 4);
    grey.img.plane[0][grey.img.pitch[0] + 2] = 0x40;
    // Pixel values pack luma in the high byte, then the two chroma bytes. A stored 0x40 therefore
    // reads as 0x408080.
    EXPECT_EQ(FSImgGetPixel(&grey.img, 2, 1), 0x40u * 65536 + 0x8080);
    FSImgSetPixel(&grey.img, 2, 1, 0x341122);
    EXPECT_EQ(grey.img.plane[0][grey.img.pitch[0] + 2], 0x34);
}

TEST(FSImg, ReadOnlyLayoutsAreNotWritten)
{
    for (uint32_t code : {0x24200013u, 0x10400013u}) {
        FSImg img{};
        std::vector<uint8_t> bytes(64, 7);
        img.format = code;
        img.width = 4;
        img.height = 2;
        // Three planes of 16 bytes, with two rows of 8 each, fit in the 64-byte buffer. The value
        // written below contains no byte equal to 7, so a stray write would lower the count.
        for (int k = 0; k < 3; ++k) {
            img.plane[k] = bytes.data() + k * 16;
            img.pitch[k] = 8;
        }
        FSImgSetPixel(&img, 1, 1, 0xABCDEF);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 7), 64) << std::hex << code;
    }
}

// Every writable code: each pixel written reads back as written (grey: its
// luma with neutral chroma), row after row, so shared chroma is the last
// pixel's.
TEST(FSImg, PixelRoundTripInEveryWritableLayout)
{
    const uint32_t codes[] = {FS_FMT_YUV444, 0x00400013u, FS_FMT_RGB24, FS_FMT_BGR24, 0x00800013u, FS_FMT_GREY,
                              FS_FMT_YUV444P, FS_FMT_YUYV, FS_FMT_UYVY, FS_FMT_Y8U4V4, FS_FMT_Y1VY0U,
                              FS_FMT_YUV422P, FS_FMT_YUV422LP, FS_FMT_I420, FS_FMT_NV12, FS_FMT_NV21};
    // The fixed seed makes a failing pixel reproducible.
    std::mt19937 rng(49);
    for (uint32_t code : codes) {
        // The odd height leaves the last row without a partner in layouts that share chroma
        // between rows.
        Owned o(code, 18, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 18; ++x) {
                const uint32_t v = rng() & 0xFFFFFFu;
                FSImgSetPixel(&o.img, x, y, v);
                const uint32_t want = code == FS_FMT_GREY ? (v & 0xFF0000u) | 0x8080u : v;
                // The read must follow its own write at once, since the next pixel may overwrite
                // the chroma they share.
                ASSERT_EQ(FSImgGetPixel(&o.img, x, y), want) << std::hex << code << " at " << x << "," << y;
            }
    }
}

TEST(FSImg, EnlargingInterpolatesPerSourceCell)
{
    Owned src(FS_FMT_BGR24, 2, 1), dst(FS_FMT_BGR24, 4, 1);
    FSImgSetPixel(&src.img, 0, 0, 0x102030);
    FSImgSetPixel(&src.img, 1, 0, 0x213141);
    FSImgResize(&src.img, &dst.img, 0);
    EXPECT_EQ(FSImgGetPixel(&dst.img, 0, 0), 0x102030u);
    EXPECT_EQ(FSImgGetPixel(&dst.img, 1, 0), 0x182838u);   // halfway, rounded down
    EXPECT_EQ(FSImgGetPixel(&dst.img, 2, 0), 0x213141u);
    // The last pixel falls at source position 1.5, past the final sample, so it repeats the edge
    // instead of blending.
    EXPECT_EQ(FSImgGetPixel(&dst.img, 3, 0), 0x213141u);
}

TEST(FSImg, GreyBoxAverageAndModesThatWriteNothing)
{
    const uint8_t src[16] = {1, 2, 9, 9, 3, 4, 9, 9, 0, 0, 255, 255, 0, 0, 255, 255};
    uint8_t dst[4] = {};
    EXPECT_EQ(FSGrayResize(src, 4, 4, 4, dst, 2, 2, 2, 3), 0);
    EXPECT_EQ(dst[0], 2);   // (1 + 2 + 3 + 4) / 4 with the rounded reciprocal only
    EXPECT_EQ(dst[1], 9);
    EXPECT_EQ(dst[3], 255);
    uint8_t big[64];
    std::memset(big, 0x5A, sizeof big);
    // Mode 1 does not enlarge: it reports success but leaves the destination as it was, so a
    // caller cannot learn from the result that nothing was written.
    EXPECT_EQ(FSGrayResize(src, 4, 4, 4, big, 8, 8, 8, 1), 0);
    EXPECT_EQ(std::count(big, big + 64, 0x5A), 64);
}

// Whole-factor shrinks stay within 1 of OpenCV's area resize.
TEST(FSImg, BoxAverageAgreesWithAreaResize)
{
    cv::Mat src(48, 96, CV_8UC1);
    cv::randu(src, 0, 256);
    // These factors divide both 96 and 48, so a destination pixel averages a whole block and the
    // two methods cover the same samples.
    for (int f : {2, 3, 4, 8}) {
        cv::Mat ref;
        cv::resize(src, ref, cv::Size(96 / f, 48 / f), 0, 0, cv::INTER_AREA);
        cv::Mat out(48 / f, 96 / f, CV_8UC1, cv::Scalar(0));
        FSGrayResize(src.data, int64_t(src.step), 96, 48, out.data, int64_t(out.step), out.cols, out.rows, 3);
        cv::Mat diff;
        cv::absdiff(out, ref, diff);
        double worst = 0;
        cv::minMaxLoc(diff, nullptr, &worst);
        // One level is allowed because the two round differently: an average of 2.5 becomes 2 in
        // the box average.
        EXPECT_LE(worst, 1.0) << "factor " << f;
    }
}

TEST(FSImg, ContentRectangleOfAForeignPixel)
{
    Owned bgr(FS_FMT_BGR24, 10, 8);
    FSImgSet(&bgr.img, 0);
    FRRect none = FSImgGetValidRect(&bgr.img, 0);
    EXPECT_EQ(none.right - none.left, 0);
    FSImgSetPixel(&bgr.img, 3, 5, 0x010203);
    // The right and bottom edges are exclusive, so the single pixel at (3, 5) gives a rectangle of
    // 1 by 1.
    const FRRect r = FSImgGetValidRect(&bgr.img, 0);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 6);
    Owned grey(FS_FMT_GREY, 4, 4);
    const FRRect g = FSImgGetValidRect(&grey.img, 0);
    EXPECT_EQ(g.right, 0);
}

TEST(FSImg, MemoryWrappers)
{
    EXPECT_EQ(FSJMemLength(0), 0u);
    // Lengths round up to a multiple of 4, and 0 stays 0.
    EXPECT_EQ(FSJMemLength(5), 8u);
    EXPECT_EQ(FSJMemLength(8), 8u);
    uint8_t a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, b[12] = {};
    // Copies 3 bytes from each of 2 rows, stepping 4 in the destination and 6 in the source. So
    // b[4] comes from a[6], and b[7] is padding that must stay 0.
    FSJImgMemCpy(b, 4, a, 6, 3, 2);
    EXPECT_EQ(b[4], 7);
    EXPECT_EQ(b[6], 9);
    EXPECT_EQ(b[7], 0);
    AFMModel m{};
    m.image.plane[0] = static_cast<uint8_t*>(FSJMemAlloc(nullptr, 16));
    m.keyPoints = static_cast<__tag_point*>(FSJMemAlloc(nullptr, 16));
    FSModelRelease(nullptr, &m);
    EXPECT_EQ(m.image.plane[0], nullptr);
    EXPECT_EQ(m.keyPoints, nullptr);
}

} // namespace

namespace {

TEST(FSImg, LumaOnlyForItsLayouts)
{
    for (uint32_t code : {FS_FMT_YUV444, FS_FMT_BGR24, FS_FMT_RGB24, FS_FMT_GREY, FS_FMT_YUYV, FS_FMT_Y8U4V4,
                          FS_FMT_Y1VY0U, FS_FMT_I420, FS_FMT_NV21}) {
        Owned o(code, 8, 4);
        FSImgSetPixel(&o.img, 3, 2, 0x5A1020);
        // Layouts listed here as lacking luma must return 0 instead of a value converted from
        // colour.
        const bool hasLuma = code != FS_FMT_BGR24 && code != FS_FMT_RGB24 && code != FS_FMT_Y8U4V4;
        EXPECT_EQ(FSImgGetY(&o.img, 3, 2), hasLuma ? 0x5Au : 0u) << std::hex << code;
    }
}

TEST(FSImg, ShrinkingByNearestAndTheYuyvPath)
{
    Owned src(FS_FMT_YUYV, 8, 4), dst(FS_FMT_YUYV, 4, 2);
    // Luma encodes the source position as x * 16 + y, so a result reveals which pixel was sampled.
    // U uses x / 2, which is equal for both pixels of a pair, so writing the second does not
    // disturb the first.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            FSImgSetPixel(&src.img, x, y, uint32_t(x * 16 + y) << 16 | uint32_t(x / 2) << 8 | uint32_t(y));
    EXPECT_EQ(FSImgResize(&src.img, &dst.img, 0), 0);
    // Pair k takes Y of source pixels 4k and 4k + 2, chroma of the pair
    // holding 4k + 2; row r reads source row 2r.
    EXPECT_EQ(FSImgGetPixel(&dst.img, 2, 1) >> 16, 4u * 16 + 2);
    EXPECT_EQ(FSImgGetPixel(&dst.img, 3, 1) >> 16, 6u * 16 + 2);
    EXPECT_EQ((FSImgGetPixel(&dst.img, 3, 1) >> 8) & 0xFF, 3u);

    Owned grey(FS_FMT_GREY, 4, 2);
    EXPECT_EQ(FSImgResize(&src.img, &grey.img, 0), 0);   // another code: nearest through pixel values
    EXPECT_EQ(FSImgGetY(&grey.img, 3, 1), 6u * 16 + 2);

    const uint8_t plane[16] = {1, 9, 2, 2, 3, 4, 2, 2, 0, 0, 8, 0, 0, 0, 0, 0};
    uint8_t out[4] = {};
    // The first block holds 1, 9, 3 and 4. Its maximum of 9 is averaged with its lower right
    // sample, 4, and 13 / 2 gives 6.
    FSGrayResize(plane, 4, 4, 4, out, 2, 2, 2, 1);   // block maximum with the centre
    EXPECT_EQ(out[0], (9 + 4) / 2);
    EXPECT_EQ(out[3], (8 + 0) / 2);
    FSGrayResize(plane, 4, 4, 4, out, 2, 2, 2, 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 0);
}

TEST(FSImg, RectangleCopyWithSubsampling)
{
    Owned a(FS_FMT_I420, 8, 8), b(FS_FMT_I420, 8, 8);
    FSImgSet(&a.img, 50);
    FSImgSet(&b.img, 0);
    // An even position starts a chroma block, and it goes to another even position, so luma and
    // chroma travel together. An odd offset would split shared samples.
    FSImgSetPixel(&a.img, 2, 2, 0x112233);
    EXPECT_EQ(FSImgCpyEx(&a.img, 2, 2, &b.img, 4, 4, 4, 4), 0);
    EXPECT_EQ(FSImgGetPixel(&b.img, 4, 4), 0x112233u);
    // Destination (7, 7) comes from source (5, 5), which still holds the fill value 50, or 0x32.
    // Pixel (3, 3) lies just outside the copied square and must stay 0.
    EXPECT_EQ(FSImgGetPixel(&b.img, 7, 7), 0x323232u);
    EXPECT_EQ(FSImgGetPixel(&b.img, 3, 3), 0u);
    Owned c(FS_FMT_NV12, 8, 8);
    EXPECT_EQ(FSImgCpyEx(&a.img, 0, 0, &c.img, 0, 0, 2, 2), -101);
}

} // namespace
