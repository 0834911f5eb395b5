/*
 * Exercises the image layer under the denoiser, from format codes through image buffers to single
 * samples. An SLDImg is created or wrapped around caller memory and starts in the chunky view `c`;
 * for planar formats SLDImgChunky2Plannar then sets the plane pointers in `p`, which pixel access
 * and offsets work on. The arithmetic and channel functions take bare pointers with pitches and a
 * sample code, 0x10 for unsigned and 0x110 for signed bytes. Tests that move or replace a data
 * pointer save the original first and restore it before SLDImgRelease. Each test builds its own
 * data, so they can run in any order.
 */
#include "engines/denoise/SLDImg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(DenoiseFormat, FieldsOfInteriorCodes)
{
    EXPECT_EQ(SLDFmtChannels(SLD_IFMT_YUYV), 3u);
    EXPECT_EQ(SLDFmtChannels(SLD_IFMT_GRAY), 1u);
    EXPECT_EQ(SLDFmtBytes(SLD_IFMT_YUV16), 2u);
    EXPECT_EQ(SLDFmtSample(SLD_IFMT_NV21), 0x10u);
    // The sample field keeps the 0x100 bit that marks signed bytes, so the result can be compared
    // directly with 0x10 and 0x110.
    EXPECT_EQ(SLDFmtSample(0x110), 0x110u);
    EXPECT_TRUE(SLDFmtPlanar(SLD_IFMT_I420));
    EXPECT_FALSE(SLDFmtPlanar(SLD_IFMT_UYVY));
    EXPECT_EQ(SLDFmtFamily(SLD_IFMT_YUV), 0u);
    EXPECT_EQ(SLDFmtFamily(SLD_IFMT_UYVY), 1u);
    EXPECT_EQ(SLDFmtFamily(SLD_IFMT_NV12), 2u);
}

TEST(DenoiseFormat, PublicToInteriorTable)
{
    // The index is the public code; a zero entry marks a code that has no interior format.
    const uint32_t want[15] = {0,          0x00500013, 0x21000013, 0, 0x00000013, 0, 0x00002023, 0x00200013,
                               0x51000013, 0x30000013, 0x50000013, 0, 0x20000013, 0x22000013, 0x52800013};
    for (uint32_t code = 0; code <= 14; ++code)
        EXPECT_EQ(SL_MapImgFormat(code), want[code]) << code;
    // One past the last table entry: out of range gives the same 0 as an unmapped code.
    EXPECT_EQ(SL_MapImgFormat(15), 0u);
    EXPECT_EQ(SL_MapImgFormatToExterior(SLD_IFMT_YUYV), 12u);
    EXPECT_EQ(SL_MapImgFormatToExterior(SLD_IFMT_NV21), 14u);
    // An interior format without a public code maps to 0, so callers cannot tell it from an input
    // of 0.
    EXPECT_EQ(SL_MapImgFormatToExterior(SLD_IFMT_GRAY), 0u);
    EXPECT_EQ(SL_MapImgFormatToExterior(0), 0u);
}

// One creation attempt and the result code it must return.
struct CreateCase
{
    uint32_t format;
    int32_t width;
    int32_t height;
    int32_t rc;
};

TEST(DenoiseImage, CreateResults)
{
    // The refused planar widths all leave a plane row that is not a multiple of four bytes: I420
    // at 10 has chroma rows of 5, while at 8 they are 4. One-plane gray is accepted at width 7,
    // and the chunky formats at width 5 because their pitch is padded. An odd height is no
    // obstacle, as NV21 at 8 x 5 shows.
    const CreateCase cases[] = {
        {SLD_IFMT_I420, 10, 4, SLD_ERR_SIZE},    // chroma width 5
        {SLD_IFMT_I420, 8, 4, SLD_OK},
        {SLD_IFMT_NV12, 6, 4, SLD_ERR_SIZE},
        {SLD_IFMT_NV21, 8, 5, SLD_OK},
        {SLD_IFMT_YUV444P, 12, 3, SLD_OK},
        {SLD_IFMT_YUV444P, 10, 3, SLD_ERR_SIZE},
        {SLD_IFMT_GRAY, 7, 3, SLD_OK},
        {SLD_IFMT_YUV422P, 16, 4, SLD_ERR_FORMAT},  // three-plane 4:2:2 is refused
        {SLD_IFMT_YUYV, 5, 3, SLD_OK},
        {SLD_IFMT_YUV, 5, 3, SLD_OK},
        {SLD_IFMT_YUV16, 5, 3, SLD_OK},
        {0x01000013, 5, 3, SLD_OK},
        {0x25000013, 8, 2, SLD_ERR_FORMAT},
        {0x70000013, 8, 2, SLD_ERR_FORMAT},
    };
    for (const auto& c : cases) {
        // Left uninitialised on purpose of the call: creation has to fill it, so it is released
        // only where creation succeeded.
        SLDImg img;
        EXPECT_EQ(SLDImgCreate(nullptr, &img, c.format, c.width, c.height), c.rc) << std::hex << c.format;
        if (c.rc == SLD_OK)
            SLDImgRelease(nullptr, &img);
    }
}

TEST(DenoiseImage, ChunkyPitchAndPlanarView)
{
    SLDImg y;
    ASSERT_EQ(SLDImgCreate(nullptr, &y, SLD_IFMT_YUYV, 5, 3), SLD_OK);
    EXPECT_EQ(y.c.pitch, 12);  // 10 bytes rounded up to 12
    EXPECT_EQ(SLDImgChunky2Plannar(&y), SLD_OK);  // chunky: unchanged
    SLDImgRelease(nullptr, &y);

    SLDImg i420;
    ASSERT_EQ(SLDImgCreate(nullptr, &i420, SLD_IFMT_I420, 8, 4), SLD_OK);
    // Taken before the conversion, so that the plane pointers can be checked as offsets into the
    // one buffer.
    uint8_t* buf = i420.c.data;
    ASSERT_EQ(SLDImgChunky2Plannar(&i420), SLD_OK);
    EXPECT_EQ(i420.p.plane[0], buf);
    // Luma takes 8 x 4 = 32 bytes and each chroma plane 4 x 2 = 8, so the planes start at 0, 32
    // and 40.
    EXPECT_EQ(i420.p.plane[1], buf + 32);
    EXPECT_EQ(i420.p.plane[2], buf + 40);
    EXPECT_EQ(i420.p.pitch[0], 8);
    EXPECT_EQ(i420.p.pitch[1], 4);
    EXPECT_EQ(i420.p.plane[3], nullptr);
    SLDImgRelease(nullptr, &i420);

    SLDImg nv;
    ASSERT_EQ(SLDImgCreate(nullptr, &nv, SLD_IFMT_NV12, 8, 4), SLD_OK);
    buf = nv.c.data;
    ASSERT_EQ(SLDImgChunky2Plannar(&nv), SLD_OK);
    EXPECT_EQ(nv.p.plane[1], buf + 32);
    // The interleaved chroma row holds four pairs of two bytes, hence the full luma pitch of 8 and
    // no third plane.
    EXPECT_EQ(nv.p.pitch[1], 8);
    EXPECT_EQ(nv.p.plane[2], nullptr);
    SLDImgRelease(nullptr, &nv);

    // Only the format is set: the refusal must come from the code alone, without a buffer.
    SLDImg bad{};
    bad.format = SLD_IFMT_YUV422P;
    EXPECT_EQ(SLDImgChunky2Plannar(&bad), SLD_ERR_FORMAT);
}

TEST(DenoiseImage, CopyResults)
{
    SLDImg a, b, c;
    ASSERT_EQ(SLDImgCreate(nullptr, &a, SLD_IFMT_YUYV, 4, 2), SLD_OK);
    ASSERT_EQ(SLDImgCreate(nullptr, &b, SLD_IFMT_UYVY, 4, 2), SLD_OK);
    ASSERT_EQ(SLDImgCreate(nullptr, &c, SLD_IFMT_YUYV, 4, 2), SLD_OK);
    // 4 x 2 pixels at two bytes each fill 16 bytes, with no row padding.
    for (int i = 0; i < 16; ++i)
        a.c.data[i] = static_cast<uint8_t>(i + 1);
    // Copying an image onto itself succeeds and leaves its samples in place.
    EXPECT_EQ(SLDImgCpy(&a, &a), SLD_OK);
    EXPECT_EQ(a.c.data[3], 4);
    EXPECT_EQ(SLDImgCpy(&a, &b), SLD_ERR_FORMAT);
    EXPECT_EQ(SLDImgCpy(&a, &c), SLD_OK);
    EXPECT_EQ(std::memcmp(a.c.data, c.c.data, 16), 0);
    // The pointer is set aside while the missing-buffer case is tried; without putting it back,
    // the release below would not get the buffer.
    uint8_t* keep = c.c.data;
    c.c.data = nullptr;
    EXPECT_EQ(SLDImgCpy(&a, &c), SLD_ERR_FAIL);
    c.c.data = keep;
    SLDImgRelease(nullptr, &a);
    SLDImgRelease(nullptr, &b);
    SLDImgRelease(nullptr, &c);

    SLDImg p, q;
    ASSERT_EQ(SLDImgCreate(nullptr, &p, SLD_IFMT_I420, 8, 4), SLD_OK);
    ASSERT_EQ(SLDImgCreate(nullptr, &q, SLD_IFMT_I420, 8, 4), SLD_OK);
    // 48 bytes cover all three planes: 32 + 8 + 8.
    for (int i = 0; i < 48; ++i)
        p.c.data[i] = static_cast<uint8_t>(3 * i);
    // The destination is checked through the address saved before the copy, the source through
    // plane[0], which must point at its buffer once the copy has run.
    uint8_t* qbuf = q.c.data;
    EXPECT_EQ(SLDImgCpy(&p, &q), SLD_OK);
    EXPECT_EQ(std::memcmp(p.p.plane[0], qbuf, 48), 0);
    SLDImgRelease(nullptr, &p);
    SLDImgRelease(nullptr, &q);
}

TEST(DenoiseImage, OffsetMovesPointers)
{
    SLDImg y;
    ASSERT_EQ(SLDImgCreate(nullptr, &y, SLD_IFMT_YUYV, 8, 4), SLD_OK);
    uint8_t* base = y.c.data;
    EXPECT_EQ(SLDImgOffset(&y, 2, 1), SLD_OK);
    // Two pixels of two bytes plus one row of pitch 16.
    EXPECT_EQ(y.c.data, base + 4 + 16);
    y.c.data = base;
    SLDImgRelease(nullptr, &y);

    SLDImg p;
    ASSERT_EQ(SLDImgCreate(nullptr, &p, SLD_IFMT_I420, 8, 4), SLD_OK);
    base = p.c.data;
    ASSERT_EQ(SLDImgChunky2Plannar(&p), SLD_OK);
    uint8_t* u = p.p.plane[1];
    EXPECT_EQ(SLDImgOffset(&p, 4, 2), SLD_OK);
    EXPECT_EQ(p.p.plane[0], base + 4 + 2 * 8);
    // Chroma moves by half in both directions: (4, 2) becomes 2 samples and 1 row of pitch 4,
    // while luma moves by 4 + 2 x 8 = 20.
    EXPECT_EQ(p.p.plane[1], u + 2 + 1 * 4);
    // The luma plane starts the allocation, so restoring it alone is enough for the release.
    p.p.plane[0] = base;
    SLDImgRelease(nullptr, &p);

    SLDImg bad{};
    bad.format = SLD_IFMT_YUV422P;
    EXPECT_EQ(SLDImgOffset(&bad, 1, 1), SLD_ERR_FORMAT);
    bad.format = 0x70000013;
    EXPECT_EQ(SLDImgOffset(&bad, 1, 1), SLD_ERR_FORMAT);
}

TEST(DenoiseImage, WrapTransAndTune)
{
    std::vector<uint8_t> a(16 * 4), b(16 * 4, 0);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<uint8_t>(i);
    // Wrapped images borrow the vectors' memory, so this test releases none of them.
    uint8_t* planes[4] = {a.data(), nullptr, nullptr, nullptr};
    const int32_t pitches[4] = {16, 0, 0, 0};
    SLDImg ya, yb;
    ASSERT_EQ(SLDImgWrap(&ya, SLD_IFMT_YUYV, 8, 4, planes, pitches), SLD_OK);
    EXPECT_EQ(ya.c.data, a.data());
    EXPECT_EQ(ya.c.pitch, 16);
    // The pointer array is reused for the second image; `ya` has to hold its own copy of the
    // address, or the transfer below would not read from `a`.
    planes[0] = b.data();
    ASSERT_EQ(SLDImgWrap(&yb, SLD_IFMT_YUYV, 8, 4, planes, pitches), SLD_OK);
    EXPECT_EQ(SLDImgFmtTrans(&ya, &yb), SLD_OK);
    EXPECT_EQ(a, b);
    // Relabelling the destination is enough to be refused: YUYV is not converted to UYVY here.
    yb.format = SLD_IFMT_UYVY;
    EXPECT_EQ(SLDImgFmtTrans(&ya, &yb), SLD_ERR_FORMAT);

    // I420 from three planes; the semi-planar layout needs its chroma plane.
    std::vector<uint8_t> y(32), u(8), v(8);
    uint8_t* p3[4] = {y.data(), u.data(), v.data(), nullptr};
    const int32_t pp[4] = {8, 4, 4, 0};
    SLDImg i420;
    ASSERT_EQ(SLDImgWrap(&i420, SLD_IFMT_I420, 8, 4, p3, pp), SLD_OK);
    EXPECT_EQ(i420.p.plane[2], v.data());
    // A missing chroma plane is an argument error, distinct from the format error for a layout
    // that is refused even with all its planes.
    uint8_t* p1[4] = {y.data(), nullptr, nullptr, nullptr};
    SLDImg nv;
    EXPECT_EQ(SLDImgWrap(&nv, SLD_IFMT_NV12, 8, 4, p1, pp), SLD_ERR_ARG);
    EXPECT_EQ(SLDImgWrap(&nv, SLD_IFMT_YUV422P, 8, 4, p3, pp), SLD_ERR_FORMAT);

    const uint8_t src[3] = {10, 100, 250};
    uint8_t dst[3];
    // The offset is added before the gain, where 256 means one: (10 + 6) x 2 = 32, while the other
    // order would give 26. For 250 the result is 512, hence the clamp.
    ASSERT_EQ(SLDImgTune(src, 3, 0x10, dst, 3, 0x10, 3, 1, 6, 512), SLD_OK);
    EXPECT_EQ(dst[0], 32);   // (512 x 16) >> 8
    EXPECT_EQ(dst[2], 255);  // clamped
    ASSERT_EQ(SLDImgTune(src, 3, 0x10, dst, 3, 0x10, 3, 1, 0, 256), SLD_OK);
    EXPECT_EQ(dst[1], 100);
    const int8_t s8[2] = {-100, 50};
    int8_t d8[2];
    // Signed samples clamp to their own range: -100 x 2 = -200 becomes -128, and 50 x 2 = 100
    // fits.
    ASSERT_EQ(SLDImgTune(reinterpret_cast<const uint8_t*>(s8), 2, 0x110, reinterpret_cast<uint8_t*>(d8), 2, 0x110, 2,
                         1, 0, 512), SLD_OK);
    EXPECT_EQ(d8[0], -128);
    EXPECT_EQ(d8[1], 100);
    EXPECT_EQ(SLDImgTune(src, 3, 0x10, dst, 3, 0x110, 3, 1, 0, 256), SLD_ERR_SAMPLE);
}

TEST(DenoiseImage, GetAndSetPixel)
{
    struct Case
    {
        uint32_t format;
        int32_t x, y;
    };
    // All positions lie within 16 x 4 and mix odd and even columns and rows, so both members of a
    // shared chroma pair are reached.
    const Case cases[] = {{SLD_IFMT_YUYV, 3, 1},   {SLD_IFMT_UYVY, 2, 0},   {SLD_IFMT_Y8C44, 9, 1},
                          {SLD_IFMT_Y2C11, 5, 2},  {SLD_IFMT_Y1VY0U, 4, 3}, {SLD_IFMT_YUV, 7, 3},
                          {SLD_IFMT_I420, 5, 3},   {SLD_IFMT_NV12, 6, 1},   {SLD_IFMT_NV21, 1, 2},
                          {SLD_IFMT_YUV444P, 2, 2}};
    for (const auto& c : cases) {
        SLDImg img;
        ASSERT_EQ(SLDImgCreate(nullptr, &img, c.format, 16, 4), SLD_OK) << std::hex << c.format;
        uint8_t* buf = img.c.data;
        ASSERT_EQ(SLDImgChunky2Plannar(&img), SLD_OK);
        // A pixel is packed as Y, U, V from the high byte down: Y 0x11, U 0x22, V 0x33.
        SLDImgSetPixel(&img, c.x, c.y, 0x112233);
        EXPECT_EQ(SLDImgGetPixel(&img, c.x, c.y), 0x112233u) << std::hex << c.format;
        // Flipping bit 3 stays inside the width of 16, such as 3 to 11 or 9 to 1. Nothing here
        // clears the buffer, so the zero relies on creation having done so.
        EXPECT_EQ(SLDImgGetPixel(&img, c.x ^ 8, c.y) >> 16, 0u) << std::hex << c.format;  // another pixel's luma
        // A column outside the image reads as 0.
        EXPECT_EQ(SLDImgGetPixel(&img, 99, 0), 0u);
        // Release must get the address that creation returned, in whichever view the format uses.
        if (SLDFmtPlanar(c.format))
            img.p.plane[0] = buf;
        else
            img.c.data = buf;
        SLDImgRelease(nullptr, &img);
    }
    // The stored byte orders.
    SLDImg y;
    ASSERT_EQ(SLDImgCreate(nullptr, &y, SLD_IFMT_YUYV, 4, 1), SLD_OK);
    // Pixel 1 is the second of its pair: its luma is byte 2, and it shares U at byte 1 and V at
    // byte 3 with pixel 0.
    SLDImgSetPixel(&y, 1, 0, 0xA0B0C0);
    EXPECT_EQ(y.c.data[2], 0xA0);
    EXPECT_EQ(y.c.data[1], 0xB0);
    EXPECT_EQ(y.c.data[3], 0xC0);
    SLDImgRelease(nullptr, &y);
    SLDImg g;
    ASSERT_EQ(SLDImgCreate(nullptr, &g, SLD_IFMT_GRAY, 4, 1), SLD_OK);
    ASSERT_EQ(SLDImgChunky2Plannar(&g), SLD_OK);
    SLDImgSetPixel(&g, 2, 0, 0x7F0102);
    // Gray has nowhere to store chroma, so the low 16 bits written are lost and read back as 0.
    EXPECT_EQ(SLDImgGetPixel(&g, 2, 0), 0x7F0000u);
    SLDImgRelease(nullptr, &g);
}

TEST(DenoiseArithmetic, SaturationAndRounding)
{
    const uint8_t a[4] = {0, 200, 10, 255};
    const uint8_t b[4] = {200, 0, 10, 0};
    int8_t d[4];
    // Two unsigned inputs give a signed difference, saturated: 0 - 200 becomes -128 and 200 - 0
    // becomes 127.
    ASSERT_EQ(SLDImgSubtract(a, 4, 0x10, b, 4, 0x10, reinterpret_cast<uint8_t*>(d), 4, 0x110, 4, 1), SLD_OK);
    EXPECT_EQ(d[0], -128);
    EXPECT_EQ(d[1], 127);
    EXPECT_EQ(d[2], 0);

    const uint8_t u[3] = {250, 3, 100};
    const int8_t s[3] = {10, -10, -1};
    uint8_t out[3];
    // The reverse step adds a signed difference to unsigned samples: 260 clamps to 255 and -7 to
    // 0.
    ASSERT_EQ(SLDImgAdd(u, 3, 0x10, reinterpret_cast<const uint8_t*>(s), 3, 0x110, out, 3, 0x10, 3, 1), SLD_OK);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 99);

    const int8_t m[4] = {-3, 3, 127, -128};
    // Ones differ from every source sample, so a plain copy at factor 256 would show.
    int8_t md[4] = {1, 1, 1, 1};
    ASSERT_EQ(SLDImgMulti(reinterpret_cast<const uint8_t*>(m), 4, 0x110, reinterpret_cast<uint8_t*>(md), 4, 0x110,
                          4, 1, 256), SLD_OK);
    EXPECT_EQ(md[0], 1);  // factor 256 leaves the destination alone
    // Adding 128 before the shift rounds halves upwards for both signs: -1.5 gives -1 and 1.5
    // gives 2.
    ASSERT_EQ(SLDImgMulti(reinterpret_cast<const uint8_t*>(m), 4, 0x110, reinterpret_cast<uint8_t*>(md), 4, 0x110,
                          4, 1, 128), SLD_OK);
    EXPECT_EQ(md[0], -1);  // (-384 + 128) >> 8
    EXPECT_EQ(md[1], 2);   // (384 + 128) >> 8
    // Factor 1024 multiplies by four, so 508 and -512 both saturate.
    ASSERT_EQ(SLDImgMulti(reinterpret_cast<const uint8_t*>(m), 4, 0x110, reinterpret_cast<uint8_t*>(md), 4, 0x110,
                          4, 1, 1024), SLD_OK);
    EXPECT_EQ(md[2], 127);
    EXPECT_EQ(md[3], -128);

    // The magnitude of -128 counts as 128, which a signed byte cannot hold, so it has to be
    // widened before the sign is dropped.
    EXPECT_EQ(SLDImgABS(reinterpret_cast<const uint8_t*>(m), 4, 0x110, 4, 1), 3u + 3 + 127 + 128);
}

TEST(DenoiseArithmetic, WrongSampleFormats)
{
    uint8_t x[4] = {};
    // Subtraction wants unsigned inputs and a signed output, addition unsigned plus signed into
    // unsigned, multiplication signed on both sides. Each call breaks one of these.
    EXPECT_EQ(SLDImgSubtract(x, 4, 0x10, x, 4, 0x110, x, 4, 0x110, 4, 1), SLD_ERR_SAMPLE);
    EXPECT_EQ(SLDImgSubtract(x, 4, 0x10, x, 4, 0x10, x, 4, 0x10, 4, 1), SLD_ERR_SAMPLE);
    EXPECT_EQ(SLDImgAdd(x, 4, 0x10, x, 4, 0x10, x, 4, 0x10, 4, 1), SLD_ERR_SAMPLE);
    EXPECT_EQ(SLDImgAdd(x, 4, 0x10, x, 4, 0x110, x, 4, 0x110, 4, 1), SLD_ERR_SAMPLE);
    EXPECT_EQ(SLDImgMulti(x, 4, 0x10, x, 4, 0x10, 4, 1, 128), SLD_ERR_SAMPLE);
    EXPECT_EQ(SLDImgMulti(x, 4, 0x110, x, 4, 0x10, 4, 1, 128), SLD_ERR_SAMPLE);
    EXPECT_EQ(SLDImgABS(x, 4, 0x10, 4, 1), 0u);
}

TEST(DenoiseAccess, YuyvLoadStoreWithHalvedChroma)
{
    // 4 x 3 YUYV: Y = 10 * row + col, U = 100 + row, V = 200 + row.
    const int32_t pitch = 8;
    std::vector<uint8_t> img(static_cast<size_t>(pitch) * 3);
    for (int r = 0; r < 3; ++r)
        for (int p = 0; p < 2; ++p) {
            // Four bytes hold two pixels as Y, U, Y, V, so a row of four pixels has two such
            // groups and a pitch of 8.
            uint8_t* q = &img[static_cast<size_t>(r) * pitch + 4 * p];
            q[0] = static_cast<uint8_t>(10 * r + 2 * p);
            q[1] = static_cast<uint8_t>(100 + r);
            q[2] = static_cast<uint8_t>(10 * r + 2 * p + 1);
            q[3] = static_cast<uint8_t>(200 + r);
        }
    uint8_t y[12] = {}, u[4] = {}, v[4] = {};
    // An odd height leaves the last row out.
    std::memset(y, 0xEE, sizeof(y));
    // The last argument selects the direction, 1 to load and 0 to store. Of the three rows only
    // the first pair is read, so y[8], the start of the third row, keeps its fill value. The
    // chroma rows hold 100 and 101, and the halved sample comes out as 100.
    AccessChannel_YC1YC2(img.data(), pitch, y, 4, u, 2, v, 2, 4, 3, 1);
    EXPECT_EQ(y[0], 0);
    EXPECT_EQ(y[5], 11);
    EXPECT_EQ(y[8], 0xEE);
    EXPECT_EQ(u[0], 100);
    EXPECT_EQ(u[1], 100);
    EXPECT_EQ(v[0], 200);
    // Store writes the pair's chroma to both of its rows.
    u[0] = 50;
    v[1] = 60;
    AccessChannel_YC1YC2(img.data(), pitch, y, 4, u, 2, v, 2, 4, 2, 0);
    EXPECT_EQ(img[1], 50);
    EXPECT_EQ(img[pitch + 1], 50);
    EXPECT_EQ(img[pitch + 7], 60);
    EXPECT_EQ(img[2 * pitch + 1], 102);  // the third row is untouched
}

TEST(DenoiseAccess, YuyvFullHeightChroma)
{
    uint8_t img[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // 4 x 2
    uint8_t y[8], u[4], v[4];
    AccessChannel_YC1YC2_Arm(img, 8, y, 4, u, 2, v, 2, 4, 2, 1);
    EXPECT_EQ(y[5], 11);
    // Chroma keeps one row per image row here: u[2] is the first pair of row 1, at byte 8 + 1.
    EXPECT_EQ(u[2], 10);
    EXPECT_EQ(v[3], 16);
    u[2] = 99;
    // Only row 1 takes the new U; with halved chroma the store would have written both rows.
    AccessChannel_YC1YC2_Arm(img, 8, y, 4, u, 2, v, 2, 4, 2, 0);
    EXPECT_EQ(img[9], 99);
    EXPECT_EQ(img[1], 2);
}

TEST(DenoiseAccess, LumaLayoutsRoundTrip)
{
    // Each layout's luma functions must be exact inverses and read the right bytes.
    std::vector<uint8_t> img(32);
    // Each byte holds its own index, so every expected value below is the offset the sample was
    // read from.
    for (int i = 0; i < 32; ++i)
        img[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    uint8_t blk[8];
    AccessLuminChannel_Y8C44(img.data(), 16, blk, 8, 8, 1, 1);
    EXPECT_EQ(blk[7], 7);
    // The second pixel's luma comes first in each group of four bytes, so the pair is read from
    // offsets 2 and 0, the next one starting at 6.
    AccessLuminChannel_Y1VY0U(img.data(), 16, blk, 8, 4, 1, 1);
    EXPECT_EQ(blk[0], 2);
    EXPECT_EQ(blk[1], 0);
    EXPECT_EQ(blk[2], 6);
    // Two luma bytes are followed by two chroma bytes, so the third luma sample is at offset 4.
    AccessLuminChannel_Y2C11(img.data(), 16, blk, 8, 4, 1, 1);
    EXPECT_EQ(blk[2], 4);
    EXPECT_EQ(blk[3], 5);
    uint8_t y[8], u[4], v[4];
    // Luma sits on the odd bytes, with U at 0, 4 and V at 2, 6.
    AccessChannel_C1YC2Y(img.data(), 16, y, 8, u, 4, v, 4, 8, 1, 1);
    EXPECT_EQ(y[0], 1);
    EXPECT_EQ(u[1], 4);
    EXPECT_EQ(v[1], 6);
    // Eight luma bytes are followed by four U and then four V.
    AccessChannel_Y8C44(img.data(), 16, y, 8, u, 4, v, 4, 8, 1, 1);
    EXPECT_EQ(u[0], 8);
    EXPECT_EQ(v[3], 15);
    AccessChannel_C1C2(img.data(), 16, u, 4, v, 4, 4, 1, 1);
    EXPECT_EQ(u[2], 4);
    EXPECT_EQ(v[2], 5);
    uint8_t yy[3], uu[3], vv[3];
    // Three bytes per pixel: the third luma is at 2 x 3 = 6, the second V at 3 + 2 = 5.
    ASSERT_EQ(AccessChannel_YC1C2(img.data(), 16, 0x10, yy, 3, uu, 3, vv, 3, 0x10, 3, 1, 1), SLD_OK);
    EXPECT_EQ(yy[2], 6);
    EXPECT_EQ(vv[1], 5);
    // The image and channel sample codes have to agree; signed against unsigned is refused.
    EXPECT_EQ(AccessChannel_YC1C2(img.data(), 16, 0x110, yy, 3, uu, 3, vv, 3, 0x10, 3, 1, 1), SLD_ERR_SAMPLE);
    EXPECT_EQ(AccessChannel(img.data(), 16, blk, 8, 2, 1, 0, 3, 0x40, 1), SLD_ERR_SAMPLE);
}

} // namespace
