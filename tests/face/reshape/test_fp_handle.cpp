// The reshape handle's life cycle and intensities, and the image-view
// helpers against per-pixel addressing worked out here.

#include "face/reshape/FPReshape.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

// A refused call must return 2 and leave *out exactly as it was, so a caller may keep a handle
// there across a failed init.
TEST(FPHandle, InitRefusesSizeModesOtherThanOneAndTwo)
{
    for (int mode : {0, 3, -1, 100}) {
        // The address is never dereferenced. Being neither null nor a real handle, it exposes a
        // refusal that clears *out as well as one that stores something in it.
        FPReshapeHandle* sentinel = reinterpret_cast<FPReshapeHandle*>(0x1234);
        FPReshapeHandle* h = sentinel;
        EXPECT_EQ(FPInit(FP_RESHAPE_SLIM_FACE, mode, &h), 2) << mode;
        EXPECT_EQ(h, sentinel) << "*out was written for mode " << mode;
    }
    // Mode 1 is a valid size mode, so the null out pointer is the sole ground for refusal here.
    EXPECT_EQ(FPInit(FP_RESHAPE_SLIM_FACE, 1, nullptr), 2);
    EXPECT_EQ(FPInitTransform(nullptr), 2);
}

TEST(FPHandle, InitSetsDefaultsAndOwnsItsParts)
{
    struct Case { int kind, mode, i0, i1; };
    // Kind 0 alone starts with 50 in both intensity slots; kinds 1 to 5 start with 50 and 0. Modes
    // 1 and 2 are mixed in to show that the defaults hold under either.
    const Case cases[] = {{0, 2, 50, 50}, {1, 1, 50, 0}, {2, 2, 50, 0}, {3, 2, 50, 0}, {4, 1, 50, 0}, {5, 2, 50, 0}};
    for (const Case& c : cases) {
        FPReshapeHandle* h = nullptr;
        ASSERT_EQ(FPInit(c.kind, c.mode, &h), 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->kind, c.kind);
        EXPECT_EQ(h->sizeMode, c.mode);
        EXPECT_EQ(h->intensity[0], c.i0);
        EXPECT_EQ(h->intensity[1], c.i1);
        ASSERT_NE(h->model, nullptr);
        ASSERT_NE(h->regions, nullptr);
        ASSERT_NE(h->regions->rects, nullptr);
        EXPECT_EQ(h->regions->count, 0);
        // A fresh model has no strength and no update callback, so both have to be set before the
        // model can move a pixel.
        EXPECT_EQ(h->model->strengthX, 0);
        EXPECT_EQ(h->model->update, nullptr);
        // This release takes the address of the handle so that it can null the caller's pointer,
        // while FPUnInit below takes the handle itself and cannot.
        EXPECT_EQ(FPUninitTransform(&h), 0);
        EXPECT_EQ(h, nullptr);
    }
    // Releasing nothing counts as success: a null handle, a pointer to a null handle and a null
    // pointer to a handle each give 0.
    EXPECT_EQ(FPUnInit(nullptr), 0);
    FPReshapeHandle* none = nullptr;
    EXPECT_EQ(FPUninitTransform(&none), 0);
    EXPECT_EQ(FPUninitTransform(nullptr), 0);
}

// Two results come out of one call. The caller's pair is clamped in place to 0..100, and the
// handle stores that clamped value with 1..4 raised to 5. For {3, 120} the caller reads back {3,
// 100} and the handle holds {5, 100}; 0 stays 0 in both.
TEST(FPHandle, SetIntensityClampsTheCallersPairAndRaisesSmallLevels)
{
    struct Case { int in0, in1, caller0, caller1, stored0, stored1; };
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int, so
    // negating that literal would not give an int.
    const Case cases[] = {
        {3, 120, 3, 100, 5, 100}, {-7, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {1, 4, 1, 4, 5, 5},
        {5, 99, 5, 99, 5, 99}, {100, 101, 100, 100, 100, 100}, {-2147483647 - 1, 2147483647, 0, 100, 0, 100},
    };
    // One handle serves the whole table, so a case also fails if a level from the case before is
    // left standing.
    FPReshapeHandle* h = nullptr;
    ASSERT_EQ(FPInit(FP_RESHAPE_EYE_FACE, 2, &h), 0);
    for (const Case& c : cases) {
        int32_t pair[2] = {c.in0, c.in1};
        ASSERT_EQ(FPSetIntensity(h, pair), 0);
        EXPECT_EQ(pair[0], c.caller0);
        EXPECT_EQ(pair[1], c.caller1);
        EXPECT_EQ(h->intensity[0], c.stored0);
        EXPECT_EQ(h->intensity[1], c.stored1);
    }
    int32_t pair[2] = {10, 10};
    EXPECT_EQ(FPSetIntensity(nullptr, pair), 2);
    EXPECT_EQ(FPSetIntensity(h, nullptr), 2);
    FPUnInit(h);
}

namespace {

// The plane pointers in img point into bytes, so bytes must not be resized after makeFrame. Moving
// a Frame keeps the buffer and the pointers valid; copying one would leave the copy's planes
// pointing at the first frame's bytes.
struct Frame
{
    __tag_IMG_OFFSCREEN img{};
    std::vector<uint8_t> bytes;
};

// A frame of the format with padded pitches and distinct bytes.
Frame makeFrame(uint32_t f, int w, int h, std::mt19937& g)
{
    Frame fr;
    fr.img.format = f;
    fr.img.width = w;
    fr.img.height = h;
    const int unit = FPFormatUnit(f);
    // A row count of 0 marks a plane the format lacks: it adds nothing to the total and gets a
    // null pointer below.
    int rows[3] = {h, 0, 0};
    // The odd extras of 5, 3 and 7 bytes keep the pitch different from the row width, so code that
    // mixes up the two lands on wrong bytes. At width 40 an NV12 frame has pitches 45 and 47.
    int pitch[3] = {w * unit + 5, 0, 0};
    if (f == IMG_FMT_I420 || f == IMG_FMT_I420B) {
        rows[1] = rows[2] = h / 2;
        pitch[1] = pitch[2] = w / 2 + 3;
    } else if (f == IMG_FMT_YUV422P) {
        rows[1] = rows[2] = h;
        pitch[1] = pitch[2] = w / 2 + 3;
    } else if (f == IMG_FMT_NV12 || f == IMG_FMT_NV21) {
        // Interleaved chroma holds two bytes for two pixels, hence w bytes a row, with half the
        // rows here and full rows for YUV422LP.
        rows[1] = h / 2;
        pitch[1] = w + 7;
    } else if (f == IMG_FMT_YUV422LP) {
        rows[1] = h;
        pitch[1] = w + 7;
    }
    size_t total = 0;
    for (int p = 0; p < 3; ++p)
        total += size_t(rows[p]) * pitch[p];
    fr.bytes.resize(total);
    // The padding is filled as well, so a stray write into it shows up when whole buffers are
    // compared.
    for (auto& b : fr.bytes)
        b = uint8_t(g());
    size_t at = 0;
    for (int p = 0; p < 3; ++p) {
        fr.img.plane[p] = rows[p] ? fr.bytes.data() + at : nullptr;
        fr.img.pitch[p] = pitch[p];
        at += size_t(rows[p]) * pitch[p];
    }
    return fr;
}

// Three tests loop over this list. A format added here also needs its plane layout in makeFrame
// and in the chroma branches of those tests.
const uint32_t kFormats[] = {IMG_FMT_YUYV, IMG_FMT_Y1VY0U, IMG_FMT_I420, IMG_FMT_I420B, IMG_FMT_YUV422P,
                             IMG_FMT_NV12, IMG_FMT_NV21, IMG_FMT_YUV422LP, IMG_FMT_BGR24};

} // namespace

TEST(FPHandle, FillViewAddressesThePixelInEveryPlane)
{
    std::mt19937 g(4714);
    for (uint32_t f : kFormats) {
        Frame fr = makeFrame(f, 40, 30, g);
        const int unit = FPFormatUnit(f);
        // Besides the first and last pixel, odd coordinates tell the chroma rules apart: x = 7 is
        // sample 3 in a planar row but byte 6 in an interleaved one.
        for (auto [x, y] : {std::pair<int, int>{0, 0}, {7, 5}, {10, 13}, {39, 29}}) {
            // The view has no format of its own yet, so the plane layout has to come from the
            // source image.
            __tag_IMG_OFFSCREEN v{};
            ftFillOffscnData(&v, &fr.img, x, y, unit);
            const uint8_t* const* P = fr.img.plane;
            const int32_t* S = fr.img.pitch;
            EXPECT_EQ(v.plane[0], P[0] + y * S[0] + x * unit) << std::hex << f;
            EXPECT_EQ(v.pitch[0], S[0]);
            if (f == IMG_FMT_I420 || f == IMG_FMT_I420B) {
                EXPECT_EQ(v.plane[1], P[1] + (y / 2) * S[1] + x / 2);
                EXPECT_EQ(v.plane[2], P[2] + (y / 2) * S[2] + x / 2);
            } else if (f == IMG_FMT_YUV422P) {
                EXPECT_EQ(v.plane[1], P[1] + y * S[1] + x / 2);
                EXPECT_EQ(v.plane[2], P[2] + y * S[2] + x / 2);
            } else if (f == IMG_FMT_NV12 || f == IMG_FMT_NV21) {
                // An interleaved pair starts on an even byte, so x is rounded down to it: 39 gives
                // 38.
                EXPECT_EQ(v.plane[1], P[1] + (y / 2) * S[1] + (x - x % 2));
            } else if (f == IMG_FMT_YUV422LP) {
                EXPECT_EQ(v.plane[1], P[1] + y * S[1] + (x - x % 2));
            } else {
                EXPECT_EQ(v.plane[1], nullptr);
            }
        }
    }
}

// Copying a region between two frames touches exactly the region's samples
// of every plane; the reference walks the pixels one by one.
TEST(FPHandle, CopyViewMovesExactlyTheRegion)
{
    std::mt19937 g(4715);
    for (uint32_t f : kFormats) {
        const int unit = FPFormatUnit(f);
        Frame a = makeFrame(f, 40, 30, g);
        Frame b = makeFrame(f, 40, 30, g);
        const std::vector<uint8_t> before = b.bytes;
        // Even values keep the halved chroma region exact: it starts at column 3, row 2 and
        // measures 9 by 6 samples in I420.
        const int x = 6, y = 4, w = 18, h = 12;
        __tag_IMG_OFFSCREEN va{}, vb{};
        // The copy takes no format argument, so the views must carry it.
        va.format = vb.format = f;
        ftFillOffscnData(&va, &a.img, x, y, unit);
        ftFillOffscnData(&vb, &b.img, x, y, unit);
        ftCopyOffscnData(&vb, &va, w, h, unit);
        // Starting from the old destination makes the final comparison cover the padding and the
        // samples around the region too.
        std::vector<uint8_t> want = before;
        auto put = [&](int p, int row, int col) {
            // Rows and columns are absolute within the plane, and col counts bytes. Subtracting
            // the buffer start turns the plane pointer into an offset in the shared vector.
            const size_t off = size_t(b.img.plane[p] - b.bytes.data()) + size_t(row) * b.img.pitch[p] + col;
            const size_t offA = size_t(a.img.plane[p] - a.bytes.data()) + size_t(row) * a.img.pitch[p] + col;
            want[off] = a.bytes[offA];
        };
        for (int r = y; r < y + h; ++r)
            for (int c = x * unit; c < (x + w) * unit; ++c)
                put(0, r, c);
        if (f == IMG_FMT_I420 || f == IMG_FMT_I420B || f == IMG_FMT_YUV422P) {
            const bool half = f != IMG_FMT_YUV422P;
            for (int p = 1; p <= 2; ++p)
                for (int r = 0; r < (half ? h / 2 : h); ++r)
                    for (int c = 0; c < w / 2; ++c)
                        put(p, (half ? y / 2 : y) + r, x / 2 + c);
        } else if (f == IMG_FMT_NV12 || f == IMG_FMT_NV21 || f == IMG_FMT_YUV422LP) {
            const bool half = f != IMG_FMT_YUV422LP;
            for (int r = 0; r < (half ? h / 2 : h); ++r)
                for (int c = 0; c < w; ++c)
                    put(1, (half ? y / 2 : y) + r, x + c);
        }
        EXPECT_EQ(b.bytes, want) << std::hex << f;

        // Height 0 copies nothing; a view onto itself is skipped.
        const std::vector<uint8_t> now = b.bytes;
        ftCopyOffscnData(&vb, &va, w, 0, unit);
        ftCopyOffscnData(&vb, &vb, w, h, unit);
        EXPECT_EQ(b.bytes, now);
    }
}

TEST(FPHandle, CloneAllocatesAtTheSourcePitches)
{
    std::mt19937 g(4716);
    for (uint32_t f : kFormats) {
        const int unit = FPFormatUnit(f);
        Frame a = makeFrame(f, 40, 30, g);
        __tag_IMG_OFFSCREEN v{};
        v.format = f;
        ftFillOffscnData(&v, &a.img, 4, 2, unit);
        __tag_IMG_OFFSCREEN clone{};
        ASSERT_EQ(ftCloneOffscnData(&clone, &v, 20, 16, unit), 0);
        ASSERT_NE(clone.plane[0], nullptr);
        EXPECT_EQ(clone.pitch[0], v.pitch[0]);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 20 * unit; ++c)
                ASSERT_EQ(clone.plane[0][r * clone.pitch[0] + c], v.plane[0][r * v.pitch[0] + c]);
        // The expected chroma of a 20 by 16 view is 8 rows where chroma is halved vertically and
        // 16 otherwise, with 20 bytes a row when interleaved and 10 when planar.
        if (v.plane[1]) {
            const int rows = (f == IMG_FMT_I420 || f == IMG_FMT_I420B || f == IMG_FMT_NV12 || f == IMG_FMT_NV21) ? 8 : 16;
            const int bytes = (f == IMG_FMT_NV12 || f == IMG_FMT_NV21 || f == IMG_FMT_YUV422LP) ? 20 : 10;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < bytes; ++c)
                    ASSERT_EQ(clone.plane[1][r * clone.pitch[1] + c], v.plane[1][r * v.pitch[1] + c]) << std::hex << f;
        }
        // The caller owns the clone and releases it with std::free through plane 0.
        std::free(clone.plane[0]);
    }
    EXPECT_EQ(ftCloneOffscnData(nullptr, nullptr, 4, 4, 1), 2);
}

TEST(FPHandle, MemCopy2DCopiesRowsAtTheirPitches)
{
    std::vector<uint8_t> src(60), dst(80, 0);
    // Values start at 1, so a 0 in dst always means a byte that was not copied.
    for (int i = 0; i < 60; ++i)
        src[size_t(i)] = uint8_t(i + 1);
    ftMemCopy2D(dst.data(), 20, src.data(), 15, 10, 3);
    // Row 3 and columns 10 to 19 must stay 0. A copied byte follows the source pitch: row 2,
    // column 4 holds 2 * 15 + 4 + 1 = 35.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 20; ++c)
            EXPECT_EQ(dst[size_t(r * 20 + c)], (r < 3 && c < 10) ? uint8_t(r * 15 + c + 1) : 0);
    const std::vector<uint8_t> now = dst;
    ftMemCopy2D(dst.data(), 20, src.data(), 15, 10, 0);
    // A negative row count must behave like 0 and not turn into a huge unsigned one.
    ftMemCopy2D(dst.data(), 20, src.data(), 15, 10, -3);
    EXPECT_EQ(dst, now);
}
