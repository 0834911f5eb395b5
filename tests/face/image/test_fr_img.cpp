// The image record: sizes of created images, plane layout, offsets, pixel
// access, copies and the memory helpers.
#include "face/image/FRImg.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Tests the image record by running creation, pixel access, offsets and copies over tables of
// format codes, with odd and tiny sizes among those used. Expected sizes and plane positions come
// from a layout calculation written here, separate from the library's. Image owns the pixel buffer
// for a test, while plain FRImg copies share that buffer and serve for calls that alter the
// record, such as the conversion to planes or an offset. Those copies must not be released.
struct Code
{
    uint32_t code;
    const char* name;
};

const Code kCreatable[] = {
    {FR_FMT_YUV, "YUV"},
    {FR_FMT_RGB, "RGB"},
    {FR_FMT_BGR, "BGR"},
    {FR_FMT_RGB565, "RGB565"},
    {FR_FMT_Y, "Y"},
    {FR_FMT_YUV444Planar, "YUV444Planar"},
    {FR_FMT_YUYV, "YUYV"},
    {FR_FMT_UYVY, "UYVY"},
    {FR_FMT_Y8U4V4, "Y8U4V4"},
    {FR_FMT_YYUV, "YYUV"},
    {FR_FMT_Y1VY0U, "Y1VY0U"},
    {FR_FMT_YUV422Planar, "YUV422Planar"},
    {FR_FMT_YUV422LP, "YUV422LP"},
    {FR_FMT_YUV420Planar, "YUV420Planar"},
    {FR_FMT_YUV420LP, "YUV420LP"},
    {FR_FMT_YUV420VU, "YUV420VU"},
};

struct Size
{
    int32_t w, h;
};
// An even size, two odd ones and the smallest possible. Width 9 also spills into a second group of
// the layout that stores 8 pixels together.
const Size kSizes[] = {{6, 4}, {5, 3}, {9, 7}, {1, 1}};

// What a created image must hold, from the layouts: rows padded to 4
// bytes, chroma of a last odd column or row included.
struct Layout
{
    // The pitch of the record as created; for planar codes it equals that of the first plane.
    int64_t pitch;
    int64_t bytes;
    int planes;
    // Entries past the plane count stay 0 through aggregate initialisation.
    int64_t offset[3];
    int64_t planePitch[3];
};

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
int64_t L(int64_t n) { return (n + 3) / 4 * 4; }

Layout expectedLayout(uint32_t code, int64_t w, int64_t h)
{
    // Halves round up so that a last odd column or row keeps its chroma: 5 x 3 has 3 x 2 chroma
    // samples.
    const int64_t hw = (w + 1) / 2, hh = (h + 1) / 2;
    switch (code) {
    case FR_FMT_YUV:
    case FR_FMT_RGB:
    case FR_FMT_BGR:
        return {L(3 * w), L(3 * w) * h, 1, {0}, {L(3 * w)}};
    case FR_FMT_RGB565:
        return {L(2 * w), L(2 * w) * h, 1, {0}, {L(2 * w)}};
    case FR_FMT_YUYV:
    case FR_FMT_UYVY:
    case FR_FMT_YYUV:
    case FR_FMT_Y1VY0U:
        // Each pair takes 4 bytes and a spare last pixel takes a whole pair, so width 5 needs 3 *
        // 4 = 12 bytes.
        return {L(4 * hw), L(4 * hw) * h, 1, {0}, {L(4 * hw)}};
    case FR_FMT_Y8U4V4:
        // Eight pixels share 16 bytes, so width 9 needs two groups, 32 bytes. The result is
        // already a multiple of 4.
        return {16 * ((w + 7) / 8), 16 * ((w + 7) / 8) * h, 1, {0}, {16 * ((w + 7) / 8)}};
    case FR_FMT_Y:
        return {L(w), L(w) * h, 1, {0}, {L(w)}};
    case FR_FMT_YUV444Planar:
        return {L(w), 3 * L(w) * h, 3, {0, L(w) * h, 2 * L(w) * h}, {L(w), L(w), L(w)}};
    case FR_FMT_YUV422Planar:
        return {L(w), L(w) * h + 2 * L(hw) * h, 3, {0, L(w) * h, L(w) * h + L(hw) * h}, {L(w), L(hw), L(hw)}};
    // Padding each half-width row separately can need more than one interleaved row: width 9 gives
    // 2 * L(5) = 16 against L(9) = 12. At height 7 the total is 84 + 112 = 196 bytes, although the
    // interleaved plane's pitch stays 12.
    case FR_FMT_YUV422LP:
        // As large as two half-width planes, and at least the interleaved
        // plane's full rows.
        return {L(w), L(w) * h + std::max(2 * L(hw) * h, L(w) * h), 2, {0, L(w) * h}, {L(w), L(w)}};
    // For 5 x 3 the luma takes 8 * 3 = 24 bytes and each chroma plane 4 * 2 = 8, so the planes
    // start at 0, 24 and 32 and the total is 40.
    case FR_FMT_YUV420Planar:
        return {L(w), L(w) * h + 2 * L(hw) * hh, 3, {0, L(w) * h, L(w) * h + L(hw) * hh}, {L(w), L(hw), L(hw)}};
    case FR_FMT_YUV420LP:
    case FR_FMT_YUV420VU:
        return {L(w), L(w) * h + L(w) * hh, 2, {0, L(w) * h}, {L(w), L(w)}};
    }
    return {};
}

// Owns the buffer and releases it once. Copying is deleted because two owners would both release
// the same pixels; take a copy of img instead when a test needs a second record.
struct Image
{
    FRImg img{};
    Image(uint32_t code, int32_t w, int32_t h) { EXPECT_EQ(FRImgCreate(nullptr, &img, code, w, h), 0); }
    ~Image() { FRImgRelease(nullptr, &img); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

// What reading back a written packed value gives.
uint32_t readable(uint32_t code, uint32_t v)
{
    // The format keeps 5, 6 and 5 bits and the lost low bits read as 0, so 0xFFFFFF comes back as
    // 0xF8FCF8.
    if (code == FR_FMT_RGB565)
        return v & 0xF8FCF8u;
    // Only the first component is stored; the other two read as 0.
    if (code == FR_FMT_Y)
        return v & 0xFF0000u;
    return v & 0xFFFFFFu;
}

} // namespace

TEST(FRImgCreate, SizesPitchesAndPlanesOfEveryCode)
{
    for (const Code& c : kCreatable) {
        for (const Size& s : kSizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
            const Layout e = expectedLayout(c.code, s.w, s.h);
            FRImg img{};
            ASSERT_EQ(FRImgCreate(nullptr, &img, c.code, s.w, s.h), 0);
            EXPECT_EQ(img.width, s.w);
            EXPECT_EQ(img.height, s.h);
            EXPECT_EQ(img.format, c.code);
            EXPECT_EQ(img.chunky.pitch, e.pitch);
#ifdef __SANITIZE_ADDRESS__
            // The address sanitizer's allocator reports exactly the requested size, so equality
            // can be demanded. An ordinary allocator may round up, which leaves only the lower
            // bound in the other branch.
            EXPECT_EQ(static_cast<int64_t>(malloc_usable_size(img.chunky.data)), e.bytes);
#else
            EXPECT_GE(static_cast<int64_t>(malloc_usable_size(img.chunky.data)), e.bytes);
#endif
            // The whole expected buffer is there to write.
            std::fill(img.chunky.data, img.chunky.data + e.bytes, uint8_t(0x5A));
            if (FRFmtPlanar(c.code)) {
                // The conversion rewrites the record, so it runs on a copy. The original keeps
                // chunky.data, needed below as the base of the offsets and for the release.
                FRImg planar = img;
                ASSERT_EQ(FRImgChunky2Plannar(&planar), 0);
                for (int p = 0; p < e.planes; ++p) {
                    EXPECT_EQ(planar.planar.plane[p] - img.chunky.data, e.offset[p]) << "plane " << p;
                    EXPECT_EQ(planar.planar.pitch[p], e.planePitch[p]) << "plane " << p;
                }
            }
            FRImgRelease(nullptr, &img);
            EXPECT_EQ(img.chunky.data, nullptr);
        }
    }
}

TEST(FRImgCreate, ExamplesOfTheLayouts)
{
    struct Case
    {
        uint32_t code;
        int32_t w, h, pitch;
    } cases[] = {{FR_FMT_BGR, 5, 2, 16}, {FR_FMT_YUYV, 6, 2, 12}, {FR_FMT_RGB565, 3, 2, 8}, {FR_FMT_YUV420Planar, 6, 4, 8}};
    // Worked pitches: 5 * 3 = 15 pads to 16, three pairs of 4 bytes make 12, 3 * 2 = 6 pads to 8,
    // and a luma row of 6 pads to 8.
    for (const Case& c : cases) {
        Image i(c.code, c.w, c.h);
        EXPECT_EQ(i.img.chunky.pitch, c.pitch) << std::hex << c.code;
    }
    Image i420(FR_FMT_YUV420Planar, 6, 4);
    FRImg p = i420.img;
    FRImgChunky2Plannar(&p);
    // Luma takes 8 * 4 = 32 bytes. A chroma row of 3 pads to 4 and there are 2 rows, so the second
    // chroma plane follows 8 bytes later, at 40.
    EXPECT_EQ(p.planar.plane[1] - i420.img.chunky.data, 32);
    EXPECT_EQ(p.planar.plane[2] - i420.img.chunky.data, 40);
    EXPECT_EQ(p.planar.pitch[1], 4);
    EXPECT_EQ(p.planar.pitch[2], 4);
}

TEST(FRImgCreate, RefusesWhatItCannotMakeOrAddress)
{
    uint8_t sentinel = 0;
    struct Case
    {
        uint32_t code;
        int32_t w, h;
        long result;
    } cases[] = {
        {0x60000013u, 4, 4, FR_ERR_FORMAT},            // a chunky family it cannot create
        {FR_FMT_BGR, 40000, 40000, FR_ERR_MEMORY},     // 4.8e9 bytes: past 2^32
        {FR_FMT_YUV420Planar, 65536, 65536, FR_ERR_MEMORY},
        {FR_FMT_Y, 65536, 65537, FR_ERR_MEMORY},       // just past 2^32
        {FR_FMT_BGR, -1, 4, FR_ERR_MEMORY},
    };
    for (const Case& c : cases) {
        FRImg img{};
        // A known non-null pointer tells the two refusals apart: a bad format leaves it alone,
        // while a failed allocation replaces it with null.
        img.chunky.data = &sentinel;
        // The products must be formed in more than 32 bits. For 65536 x 65537 a 32-bit size would
        // wrap to 65536 and the allocation would succeed with far too small a buffer.
        EXPECT_EQ(FRImgCreate(nullptr, &img, c.code, c.w, c.h), c.result) << std::hex << c.code;
        // Width, height and format are stored in the record even when the creation is refused.
        EXPECT_EQ(img.width, c.w);
        EXPECT_EQ(img.height, c.h);
        EXPECT_EQ(img.format, c.code);
        if (c.result == FR_ERR_FORMAT) {
            // No release here: the pointer still refers to a local variable, which must never
            // reach the allocator.
            EXPECT_EQ(img.chunky.data, &sentinel);
        } else {
            EXPECT_EQ(img.chunky.data, nullptr);
            FRImgRelease(nullptr, &img);   // harmless after a failed allocation
        }
    }
    EXPECT_EQ(FRImgCreate(nullptr, nullptr, FR_FMT_BGR, 4, 4), FR_ERR_ARG);
}

TEST(FRImgPixels, WrittenPixelsReadBackAndKeepTheirLuma)
{
    std::vector<Code> codes(std::begin(kCreatable), std::end(kCreatable));
    // These codes are added for pixel access only; the layout table above has no entry for them.
    codes.push_back({FR_FMT_BGR_B2, "0x00200013"});
    codes.push_back({FR_FMT_BGR_B6, "0x00600013"});
    codes.push_back({FR_FMT_YUV444Planar_B2, "0x10200013"});
    std::mt19937 rng(7);
    for (const Code& c : codes) {
        for (const Size& s : kSizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
            Image i(c.code, s.w, s.h);
            std::vector<uint32_t> written(static_cast<size_t>(s.w * s.h));
            for (int32_t y = 0; y < s.h; ++y)
                for (int32_t x = 0; x < s.w; ++x) {
                    const uint32_t v = rng() & 0xFFFFFFu;
                    FRImgSetPixel(&i.img, x, y, v);
                    written[static_cast<size_t>(y * s.w + x)] = v;
                    // The full value is checked straight after the write, because the next write
                    // in the same pair or block replaces the shared chroma.
                    ASSERT_EQ(FRImgGetPixel(&i.img, x, y), readable(c.code, v)) << x << "," << y;
                    // FRImgGetY returns the first component as stored, whatever the format; for an
                    // RGB code that is red and not a computed brightness.
                    ASSERT_EQ(FRImgGetY(&i.img, x, y), static_cast<int>(readable(c.code, v) >> 16));
                }
            // Chroma is shared by the subsampled codes; the first sample is
            // each pixel's own.
            for (int32_t y = 0; y < s.h; ++y)
                for (int32_t x = 0; x < s.w; ++x)
                    EXPECT_EQ(FRImgGetPixel(&i.img, x, y) >> 16,
                              readable(c.code, written[static_cast<size_t>(y * s.w + x)]) >> 16);
            // The owner's record stays chunky.
            EXPECT_EQ(i.img.planar.plane[0], nullptr);
        }
    }
}

TEST(FRImgPixels, ExamplesOfThePackings)
{
    Image yuyv(FR_FMT_YUYV, 4, 1);
    const uint8_t bytes[] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::copy(bytes, bytes + 8, yuyv.img.chunky.data);
    // Pixel 3 is the second of pair 1, whose bytes are 50, 60, 70, 80: its luma is 70, with the
    // pair's 60 and 80 as chroma.
    EXPECT_EQ(FRImgGetPixel(&yuyv.img, 3, 0), (70u << 16) | (60u << 8) | 80u);

    Image rgb565(FR_FMT_RGB565, 2, 1);
    rgb565.img.chunky.data[0] = 0xFF;
    rgb565.img.chunky.data[1] = 0xFF;
    // All bits set gives 31 << 3 = 248, 63 << 2 = 252 and 248 again.
    EXPECT_EQ(FRImgGetPixel(&rgb565.img, 0, 0), (248u << 16) | (252u << 8) | 248u);
    EXPECT_EQ(FRImgGetY(&rgb565.img, 0, 0), 248);

    // Unknown codes read 0 and write nothing.
    FRImg other = yuyv.img;
    // Only the copy's code changes and the pixels are still shared, so the last check would notice
    // a stray write in yuyv's own buffer.
    other.format = 0x60000013u;
    EXPECT_EQ(FRImgGetPixel(&other, 0, 0), 0u);
    FRImgSetPixel(&other, 0, 0, 0xFFFFFF);
    EXPECT_EQ(yuyv.img.chunky.data[0], 10);
}

TEST(FRImgOffset, MovesEveryPlaneToThePixel)
{
    // Offsetting a copy by (x, y) and reading its pixel (0, 0) or (1, 1)
    // reads pixel (x, y) or (x + 1, y + 1) of the image; x and y are steps
    // of the code's unit.
    std::mt19937 rng(11);
    for (const Code& c : kCreatable) {
        SCOPED_TRACE(c.name);
        const int32_t w = 24, h = 10;
        Image i(c.code, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                FRImgSetPixel(&i.img, x, y, rng() & 0xFFFFFFu);
        // A step must land on the start of a chroma group: 8 pixels for Y8U4V4, otherwise 2. Rows
        // advance by 2 as well because the 4:2:0 codes share chroma between two rows.
        const int32_t xStep = c.code == FR_FMT_Y8U4V4 ? 8 : 2;
        for (int32_t y = 0; y + 1 < h; y += 2)
            for (int32_t x = 0; x + 1 < w; x += xStep) {
                // A fresh copy is needed each time, since the offset changes the record and would
                // otherwise add up.
                FRImg copy = i.img;
                ASSERT_EQ(FRImgOffset(&copy, x, y), 0);
                ASSERT_EQ(FRImgGetPixel(&copy, 0, 0), FRImgGetPixel(&i.img, x, y)) << x << "," << y;
                // Reading (1, 1) also proves that the pitches survived the move and that the
                // chroma grouping still lines up.
                ASSERT_EQ(FRImgGetPixel(&copy, 1, 1), FRImgGetPixel(&i.img, x + 1, y + 1)) << x << "," << y;
            }
    }
}

TEST(FRImgOffset, ExamplesOfTheMoves)
{
    Image vu(FR_FMT_YUV420VU, 8, 8);
    FRImg base = vu.img;
    // The base must be converted to planes too, or there would be no plane pointers to subtract.
    FRImgChunky2Plannar(&base);
    FRImg moved = vu.img;
    FRImgOffset(&moved, 4, 6);
    EXPECT_EQ(moved.planar.plane[0] - base.planar.plane[0], 6 * base.planar.pitch[0] + 4);
    // Row 6 is chroma row 3. Four pixels across are two interleaved pairs of 2 bytes, so the move
    // is 4 bytes.
    EXPECT_EQ(moved.planar.plane[1] - base.planar.plane[1], 3 * base.planar.pitch[1] + 4);

    Image i420(FR_FMT_YUV420Planar, 8, 8);
    base = i420.img;
    FRImgChunky2Plannar(&base);
    moved = i420.img;
    FRImgOffset(&moved, 4, 6);
    // With separate chroma planes the same 4 pixels are only 2 bytes in each.
    EXPECT_EQ(moved.planar.plane[1] - base.planar.plane[1], 3 * base.planar.pitch[1] + 2);
    EXPECT_EQ(moved.planar.plane[2] - base.planar.plane[2], 3 * base.planar.pitch[2] + 2);

    Image bgr(FR_FMT_BGR, 8, 8);
    moved = bgr.img;
    FRImgOffset(&moved, 2, 1);
    // One row down plus 2 pixels of 3 bytes.
    EXPECT_EQ(moved.chunky.data - bgr.img.chunky.data, bgr.img.chunky.pitch + 6);

    Image y844(FR_FMT_Y8U4V4, 16, 2);
    moved = y844.img;
    FRImgOffset(&moved, 8, 0);
    // Eight pixels are one whole group of 16 bytes.
    EXPECT_EQ(moved.chunky.data - y844.img.chunky.data, 16);

    Image grey(FR_FMT_Y, 8, 8);
    moved = grey.img;
    FRImgOffset(&moved, 3, 2);
    // One byte per pixel and no shared chroma, so an odd x of 3 is exact here.
    EXPECT_EQ(moved.chunky.data - grey.img.chunky.data, 2 * grey.img.chunky.pitch + 3);
    EXPECT_EQ(moved.planar.plane[0], nullptr);   // the grey record is not converted
}

TEST(FRImgCpy, CopiesEveryCodeAndRefusesMismatches)
{
    std::mt19937 rng(5);
    for (const Code& c : kCreatable) {
        for (const Size& s : kSizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
            Image a(c.code, s.w, s.h), b(c.code, s.w, s.h);
            for (int32_t y = 0; y < s.h; ++y)
                for (int32_t x = 0; x < s.w; ++x)
                    FRImgSetPixel(&a.img, x, y, rng() & 0xFFFFFFu);
            ASSERT_EQ(FRImgCpy(&a.img, &b.img), 0);
            for (int32_t y = 0; y < s.h; ++y)
                for (int32_t x = 0; x < s.w; ++x)
                    ASSERT_EQ(FRImgGetPixel(&b.img, x, y), FRImgGetPixel(&a.img, x, y)) << x << "," << y;
        }
    }
    Image yuyv(FR_FMT_YUYV, 4, 2), uyvy(FR_FMT_UYVY, 4, 2);
    // Both images have the same dimensions and 4 bytes per pair, but the copy does not convert
    // between byte orders and refuses differing codes.
    EXPECT_EQ(FRImgCpy(&yuyv.img, &uyvy.img), FR_ERR_FORMAT);
    // Copying an image onto itself is accepted.
    EXPECT_EQ(FRImgCpy(&yuyv.img, &yuyv.img), 0);
}

TEST(FRImgAlign, RoundsToTheCodesUnit)
{
    struct Case
    {
        uint32_t code;
        int32_t value, aligned;
    } cases[] = {{FR_FMT_YUYV, 5, 6},  {FR_FMT_Y8U4V4, 9, 16}, {FR_FMT_YUV420VU, 5, 8}, {FR_FMT_YUV, 5, 8},
                 {FR_FMT_BGR, 5, 6},   {FR_FMT_BGR, -3, 0},    {FR_FMT_Y, 0, 0},         {FR_FMT_Y, 4, 4}};
    // Values go up to the next multiple of the unit, so 9 becomes 16 for Y8U4V4; exact multiples
    // stay, and -3 rounds up to 0.
    for (const Case& c : cases)
        EXPECT_EQ(FRImgAlign(c.code, c.value), c.aligned) << std::hex << c.code << std::dec << " " << c.value;
}

TEST(FRJMem, LengthsCopiesAndFills)
{
    EXPECT_EQ(FRJMemLength(0), 0u);
    // Lengths round up to a multiple of 4, and 0 stays 0.
    EXPECT_EQ(FRJMemLength(1), 4u);
    EXPECT_EQ(FRJMemLength(8), 8u);
    EXPECT_EQ(FRJGetMaxAllocMemSize(), 0x500000);
    uint8_t src[12], dst[12] = {};
    for (int i = 0; i < 12; ++i)
        src[i] = static_cast<uint8_t>(i + 1);
    // Two rows of 2 bytes, the source 4 apart, the destination 6.
    FRJImgMemCpy(dst, 6, src, 4, 2, 2);
    // The arguments after the pointers' pitches are bytes per row, then rows. The second source
    // row starts at src[4], value 5, and lands at dst[6]; the bytes between the rows keep their 0.
    const uint8_t want[12] = {1, 2, 0, 0, 0, 0, 5, 6, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 12), std::vector<uint8_t>(want, want + 12));
    FRJImgMemCpy(dst, 6, src, 4, 2, 0);
    // Like memset and memcpy, the helpers return the destination. The fill sets the first three
    // bytes to 7, and the one-byte copy below then restores only dst[0] to 1.
    EXPECT_EQ(FRJMemSet(dst, 7, 3), dst);
    EXPECT_EQ(dst[2], 7);
    EXPECT_EQ(FRJMemCpy(dst, src, 1), dst);
    EXPECT_EQ(dst[0], 1);
}
