// The clone interface through the ASMC_ calls as the blemish removal makes
// them: every format index in both modes, the components, in place and
// apart, the failure codes, clipping at the image's edges and the thin
// components that only the full-resolution solve can take.

#include "face/skin/ASMCClone.h"

#include "face/image/FRImg.h"
#include "face/skin/asmc_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The round trip below runs each of these in both modes and also uses the value as the texture's
// seed.
const int32_t kIndices[] = {ASMC_FMT_GREY,   ASMC_FMT_BGR,   ASMC_FMT_BGR_4,    ASMC_FMT_YUYV,  ASMC_FMT_UYVY,
                            ASMC_FMT_YUV,    ASMC_FMT_YUV422P, ASMC_FMT_I420,   ASMC_FMT_YUV422SP, ASMC_FMT_NV12,
                            ASMC_FMT_Y1VY0U, ASMC_FMT_YUV444P, ASMC_FMT_NV21};

// An image made with the library; its public record carries the index.
struct Image
{
    // The record holds the library's own format code, which the pixel accessors need, while the
    // index is kept beside it for the ASMC_ calls.
    FRImg img{};
    int32_t index = 0;
    Image(int32_t idx, int w, int h) : index(idx)
    {
        // EXPECT, because gtest's ASSERT cannot be used in a constructor.
        EXPECT_EQ(FRImgCreate(nullptr, &img, ASMC_TransImgFormat(static_cast<uint32_t>(idx)), w, h), 0);
    }
    // Fills the image during construction, so that a textured image can be declared const.
    Image(int32_t idx, int w, int h, int seed) : Image(idx, w, h) { texture(seed); }
    ~Image() { FRImgRelease(nullptr, &img); }
    // The destructor releases the pixels, so a copy would release them a second time.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    FRImg pub() const
    {
        // Only the record is copied. The pixels stay shared, so a clone into it changes this
        // image, and it must not outlive the Image.
        FRImg p = img;
        p.format = static_cast<uint32_t>(index);
        return p;
    }
    int ch(int x, int y, int c) const
    {
        const uint32_t p = FRImgGetPixel(&img, x, y);
        // Channel 0 is the top byte of the packed pixel: shifts of 16, 8 and 0 for c = 0, 1 and 2.
        return int(p >> (16 - 8 * c) & 255);
    }
    void set(int x, int y, int a, int b, int c)
    {
        FRImgSetPixel(&img, x, y, uint32_t(a) << 16 | uint32_t(b) << 8 | uint32_t(c));
    }
    void texture(int seed)
    {
        // Channel c follows the seed plus c, so a test can compute an expected value without a
        // snapshot: after texture(3), channel 1 is asmcSmooth(x, y, 4).
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                set(x, y, asmcSmooth(x, y, seed), asmcSmooth(x, y, seed + 1), asmcSmooth(x, y, seed + 2));
    }
    std::vector<uint32_t> pixels() const
    {
        // Row by row, so pixel (x, y) is entry y * width + x. Reading through the accessor keeps
        // row padding out of the comparisons.
        std::vector<uint32_t> v;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                v.push_back(FRImgGetPixel(&img, x, y));
        return v;
    }
};

// A grey mask template (index 1) with rows padded to 4 bytes.
struct MaskTemplate
{
    Image image;
    MaskTemplate(int w, int h) : image(ASMC_FMT_GREY, w, h)
    {
        // Clears whole rows with their padding, so a template starts as an empty mask and tests
        // add only what they need.
        std::memset(image.img.chunky.data, 0, static_cast<size_t>(image.img.chunky.pitch) * h);
    }
    uint8_t& at(int x, int y) { return image.img.chunky.data[y * image.img.chunky.pitch + x]; }
    void disc(double cx, double cy, double r, uint8_t v = 128)
    {
        // Adds to what is already drawn, so several calls build several components. The default of
        // 128 is blended; the tests below show that 40 is too low to count as inside and 230 is
        // pasted.
        for (int y = 0; y < image.img.height; ++y)
            for (int x = 0; x < image.img.width; ++x)
                if (asmcDisc(x, y, cx, cy, r))
                    at(x, y) = v;
    }
};

struct Handle
{
    FRSCHandle* h = nullptr;
    // The mode is fixed when the handle is made, so comparing two modes takes two handles.
    explicit Handle(int mode) { EXPECT_EQ(ASMC_Create(nullptr, mode, &h), 0); }
    ~Handle() { ASMC_Release(h); }
};

long clone(int mode, const Image& tmpl, MaskTemplate& mask, const Image& src, int x, int y, Image& dst,
           int boundary = 0)
{
    // Each call makes its own handle, so no template or boundary carries over between clones. Both
    // templates must be set before ASMC_Clone, and its result is left for the caller to judge.
    Handle h(mode);
    const FRImg t = tmpl.pub(), m = mask.image.pub(), s = src.pub();
    FRImg d = dst.pub();
    EXPECT_EQ(ASMC_SetImgTemplate(h.h, &t), 0);
    EXPECT_EQ(ASMC_SetMskTemplate(h.h, &m), 0);
    // With 0 the boundary is not set at all, which leaves the handle's initial setting in force.
    if (boundary) {
        EXPECT_EQ(ASMC_SetBoundary(h.h, boundary), 0);
    }
    return ASMC_Clone(h.h, &s, x, y, &d, 0, nullptr);
}

// The template: a patch of the destination at (x, y) plus a constant.
void patchPlus(const Image& dst, int x, int y, int add, Image& tmpl)
{
    // Adding a constant leaves the differences between neighbours as they were, so a clone that
    // takes these and the destination's edge values must give the destination back. This holds
    // only where the cap at 255 is not reached.
    for (int ty = 0; ty < tmpl.img.height; ++ty)
        for (int tx = 0; tx < tmpl.img.width; ++tx)
            tmpl.set(tx, ty, std::min(255, dst.ch(x + tx, y + ty, 0) + add), std::min(255, dst.ch(x + tx, y + ty, 1) + add),
                     std::min(255, dst.ch(x + tx, y + ty, 2) + add));
}

struct Region
{
    // Right and bottom are exclusive.
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Component regions in destination coordinates, widened to whole chroma
// pairs and quads.
Region regionOf(int l, int t, int r, int b, int x, int y, uint32_t format)
{
    // Left and top are rounded down to a multiple of 4 in the template before the placement is
    // added: a left of 18 becomes 16, which at x = 36 gives column 52.
    Region g{x + (l & ~3), y + (t & ~3), x + r, y + b};
    // Codes from 0x20000000 up share chroma between two columns, so the pair's other pixel may
    // change too: a right edge of 36 + 21 = 57 becomes 58. The range tested next also shares it
    // between two rows.
    if (format >= 0x20000000u)
        g.right = (g.right + 1) & ~1;
    if (format >= 0x40000000u && format <= 0x5FFFFFFFu)
        g.bottom = (g.bottom + 1) & ~1;
    return g;
}

TEST(ASMCClone, TemplatePlusConstantGivesTheDestinationBack)
{
    for (int32_t index : kIndices)
        for (int mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(testing::Message() << "index " << index << " mode " << mode);
            Image dst(index, 200, 140);
            dst.texture(index);
            const std::vector<uint32_t> before = dst.pixels();
            // Both are even, so the placement is not moved for layouts with shared chroma and the
            // regions computed below hold.
            const int X = 36, Y = 24;
            Image tmpl(index, 100, 64);
            patchPlus(dst, X, Y, 12, tmpl);
            MaskTemplate mask(100, 64);
            mask.disc(12, 12, 8);                         // small: one level
            for (int y = 20; y < 60; ++y)                 // 75 wide: two levels in mode 1
                for (int x = 18; x < 93; ++x)
                    if (asmcDisc((x - 55) * 0.55, y - 40, 0, 0, 19))
                        mask.at(x, y) = 128;
            ASSERT_EQ(clone(mode, tmpl, mask, dst, X, Y, dst), 0);
            const uint32_t f = dst.img.format;
            const Region small = regionOf(4, 4, 21, 21, X, Y, f);
            // The large component's bounds are read back from the mask, with hi and bo one past
            // the last pixel. The scan starts at column 18 and row 20, where it meets nothing of
            // the small disc.
            int lo = 1000, hi = -1000, ro = 1000, bo = -1000;
            for (int y = 20; y < 60; ++y)
                for (int x = 18; x < 93; ++x)
                    if (mask.at(x, y)) {
                        lo = std::min(lo, x);
                        hi = std::max(hi, x + 1);
                        ro = std::min(ro, y);
                        bo = std::max(bo, y + 1);
                    }
            const Region big = regionOf(lo, ro, hi, bo, X, Y, f);
            const std::vector<uint32_t> after = dst.pixels();
            int worst = 0;
            for (int y = 0; y < 140; ++y)
                for (int x = 0; x < 200; ++x) {
                    const size_t i = static_cast<size_t>(y) * 200 + x;
                    // Outside both regions the pixels must be identical; the tolerance of 2
                    // applies only inside.
                    if (!small.contains(x, y) && !big.contains(x, y)) {
                        ASSERT_EQ(after[i], before[i]) << x << "," << y;
                        continue;
                    }
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(int(after[i] >> (8 * c) & 255) - int(before[i] >> (8 * c) & 255)));
                }
            EXPECT_LE(worst, 2);
        }
}

TEST(ASMCClone, AppliesTheTemplatesTexture)
{
    // A template of another texture: the result keeps its gradients and
    // meets the destination at the edge.
    Image dst(ASMC_FMT_BGR, 120, 100);
    dst.texture(1);
    Image tmpl(ASMC_FMT_BGR, 48, 48);
    // Channel 0 is a checkerboard of 4 x 4 blocks of 60 and 140, channel 1 is flat, and channel 2
    // falls from 200 to 106.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            tmpl.set(x, y, 60 + ((x / 4 + y / 4) % 2) * 80, 90, 200 - 2 * x);
    MaskTemplate mask(48, 48);
    mask.disc(23.5, 23.5, 20);
    // Starts without a texture: the clone itself has to bring over the source as well as the
    // patch.
    Image out(ASMC_FMT_BGR, 120, 100);
    ASSERT_EQ(clone(0, tmpl, mask, dst, 40, 28, out), 0);
    // Inside, differences between neighbours follow the template.
    const int gx = out.ch(40 + 24, 28 + 24, 0) - out.ch(40 + 23, 28 + 24, 0);
    // Columns 23 and 24 lie on either side of a block edge, so the template steps from 140 to 60
    // here and the result must step by about -80 too.
    const int tgx = tmpl.ch(24, 24, 0) - tmpl.ch(23, 24, 0);
    EXPECT_NEAR(gx, tgx, 3);
    // The source is untouched when cloning apart.
    Image again(ASMC_FMT_BGR, 120, 100);
    // Built from the same seed, this stands in for a snapshot of the source.
    again.texture(1);
    EXPECT_EQ(dst.pixels(), again.pixels());
}

TEST(ASMCClone, EmptyMaskCopiesAndInPlaceEqualsApart)
{
    Image src(ASMC_FMT_NV12, 64, 48), dst(ASMC_FMT_NV12, 64, 48);
    src.texture(3);
    dst.texture(9);
    Image tmpl(ASMC_FMT_NV12, 16, 16);
    tmpl.texture(5);
    MaskTemplate empty(16, 16);
    // An empty mask is a success, not an error, and still copies the source: the destination held
    // another texture before.
    ASSERT_EQ(clone(1, tmpl, empty, src, 8, 8, dst), 0);
    EXPECT_EQ(dst.pixels(), src.pixels());

    MaskTemplate mask(16, 16);
    mask.disc(5, 5, 3);
    // The centres are about 8.5 apart and the radii add up to 6, so the discs do not touch and
    // form two components.
    mask.disc(11, 11, 3);   // two blemishes
    Image inPlace(ASMC_FMT_NV12, 64, 48);
    inPlace.texture(3);
    ASSERT_EQ(clone(1, tmpl, mask, inPlace, 8, 8, inPlace), 0);
    ASSERT_EQ(clone(1, tmpl, mask, src, 8, 8, dst), 0);
    EXPECT_EQ(dst.pixels(), inPlace.pixels());
    // Equality alone would also hold if neither clone had done anything. The destination equalled
    // the source before this run, so a difference proves the patch was applied.
    EXPECT_NE(dst.pixels(), src.pixels());
}

TEST(ASMCClone, FormatIndices)
{
    // Indices 2 and 4 give the same code. Values outside the table, such as 0 and 16, come back
    // unchanged, and so does a code that is already translated.
    const struct { uint32_t index, code; } table[] = {
        {1, 0x10000011}, {2, 0x00500013}, {3, 3},          {4, 0x00500013},  {5, 5},
        {6, 0x20000013}, {7, 0x21000013}, {8, 0x00000013}, {9, 0x30000013},  {10, 0x50000013},
        {11, 0x35000013}, {12, 0x51000013}, {13, 0x24000013}, {14, 0x10000013}, {15, 0x52800013},
        {0, 0},          {16, 16},        {0x20000013, 0x20000013},
    };
    for (const auto& t : table)
        EXPECT_EQ(ASMC_TransImgFormat(t.index), t.code) << t.index;
    // The caller's records keep their index.
    Image img(ASMC_FMT_NV12, 8, 8);
    img.texture(1);
    MaskTemplate mask(8, 8);
    Handle h(1);
    FRImg t = img.pub(), m = mask.image.pub();
    ASSERT_EQ(ASMC_SetImgTemplate(h.h, &t), 0);
    ASSERT_EQ(ASMC_SetMskTemplate(h.h, &m), 0);
    // One record is template, source and destination at once and the mask is empty. Only the
    // records matter here: the translated code must not be written back into them.
    ASSERT_EQ(ASMC_Clone(h.h, &t, 0, 0, &t, 0, nullptr), 0);
    EXPECT_EQ(t.format, uint32_t(ASMC_FMT_NV12));
    EXPECT_EQ(m.format, uint32_t(ASMC_FMT_GREY));
}

TEST(ASMCClone, MaskTemplateFirstChannel)
{
    // Channel 0 of an interleaved mask template, the plane of a planar
    // one; a packed 4:2:2 one is refused.
    Image bgr(ASMC_FMT_BGR, 9, 4), nv12(ASMC_FMT_NV12, 9, 4), yuyv(ASMC_FMT_YUYV, 9, 4);
    bgr.texture(2);
    nv12.texture(3);
    FRMask m{};
    ASSERT_EQ(FRMaskCreate(nullptr, &m, 9, 4), 0);
    // Called below the ASMC_ layer, so it gets the library's record with the translated code, not
    // the one from pub().
    EXPECT_EQ(FRSetMskClone(&bgr.img, &m), 0);
    // The valid rectangle is set to the whole template, with right and bottom exclusive.
    EXPECT_EQ(m.valid.right, 9);
    EXPECT_EQ(m.valid.bottom, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(m.data[y * m.pitch + x], bgr.ch(x, y, 0));
    EXPECT_EQ(FRSetMskClone(&nv12.img, &m), 0);
    // The last pixel of an odd width shows that the plane is copied to its very end.
    EXPECT_EQ(m.data[3 * m.pitch + 8], nv12.ch(8, 3, 0));
    EXPECT_EQ(FRSetMskClone(&yuyv.img, &m), FR_ERR_FORMAT);
    FRMask small{};
    ASSERT_EQ(FRMaskCreate(nullptr, &small, 8, 4), 0);
    // The mask must have the template's size; one column less is refused.
    EXPECT_EQ(FRSetMskClone(&bgr.img, &small), FR_ERR_SIZE);
    FRMaskRelease(nullptr, &m);
    FRMaskRelease(nullptr, &small);
}

TEST(ASMCClone, FailureCodes)
{
    // Starts as a non-null dummy that is never followed, so the check for null proves that a
    // failed create clears the caller's pointer.
    FRSCHandle* h = reinterpret_cast<FRSCHandle*>(1);
    EXPECT_EQ(ASMC_Create(nullptr, 2, &h), FR_ERR_ARG);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(ASMC_Create(nullptr, -1, &h), FR_ERR_ARG);
    EXPECT_EQ(ASMC_Create(nullptr, 0, nullptr), FR_ERR_ARG);
    // Releasing null must be accepted without effect.
    ASMC_Release(nullptr);

    Image dst(ASMC_FMT_YUYV, 64, 32), other(ASMC_FMT_YUYV, 62, 32), bgr(ASMC_FMT_BGR, 64, 32);
    Image tmpl(ASMC_FMT_BGR, 16, 16), small(ASMC_FMT_YUYV, 12, 16);
    MaskTemplate mask(16, 16);
    mask.disc(8, 8, 4);
    Handle hd(0);
    const FRImg d = dst.pub(), o = other.pub(), b = bgr.pub(), t = tmpl.pub(), m = mask.image.pub(),
                s = small.pub();
    // A writable record over the same pixels as d, because the destination parameter is not const.
    FRImg dd = d;
    EXPECT_EQ(ASMC_Clone(nullptr, &d, 0, 0, &dd, 0, nullptr), FRSC_ERR_NULL);
    EXPECT_EQ(ASMC_SetImgTemplate(nullptr, &t), FRSC_ERR_NULL);
    EXPECT_EQ(ASMC_SetMskTemplate(hd.h, nullptr), FRSC_ERR_NULL);
    EXPECT_EQ(ASMC_Clone(hd.h, &d, 0, 0, nullptr, 0, nullptr), FRSC_ERR_NULL);
    // No template has been set yet, so the size and format of source and destination are compared
    // before templates matter.
    EXPECT_EQ(ASMC_Clone(hd.h, &o, 0, 0, &dd, 0, nullptr), FR_ERR_SIZE);
    EXPECT_EQ(ASMC_Clone(hd.h, &b, 0, 0, &dd, 0, nullptr), FR_ERR_FORMAT);
    ASSERT_EQ(ASMC_SetMskTemplate(hd.h, &m), 0);
    ASSERT_EQ(ASMC_SetImgTemplate(hd.h, &t), 0);
    EXPECT_EQ(ASMC_Clone(hd.h, &d, 4, 4, &dd, 0, nullptr), FR_ERR_FORMAT);   // template of another format
    // Setting a template again replaces the earlier one, while the mask template stays in the
    // handle.
    ASSERT_EQ(ASMC_SetImgTemplate(hd.h, &s), 0);
    const std::vector<uint32_t> before = dst.pixels();
    EXPECT_EQ(ASMC_Clone(hd.h, &d, 4, 4, &dd, 0, nullptr), FR_ERR_SIZE);     // smaller than the mask
    // A refused clone must leave the destination as it was.
    EXPECT_EQ(dst.pixels(), before);

    // A mask template wider than the fill stack's coordinates.
    MaskTemplate wide(32768, 1);
    Image wideTmpl(ASMC_FMT_YUYV, 32768, 1);
    const FRImg wm = wide.image.pub(), wt = wideTmpl.pub();
    ASSERT_EQ(ASMC_SetMskTemplate(hd.h, &wm), 0);
    ASSERT_EQ(ASMC_SetImgTemplate(hd.h, &wt), 0);
    EXPECT_EQ(ASMC_Clone(hd.h, &d, 0, 0, &dd, 0, nullptr), FR_ERR_SIZE);
}

TEST(ASMCClone, FirstFailureIsReportedAndTheRestStillCloned)
{
    Image dst(ASMC_FMT_BGR, 80, 80);
    dst.texture(2);
    Image tmpl(ASMC_FMT_BGR, 40, 40);
    tmpl.texture(20);
    MaskTemplate mask(40, 40);
    mask.disc(10, 6, 4, 40);   // values below 65 only: no inside pixel
    mask.disc(20, 28, 6);
    const std::vector<uint32_t> before = dst.pixels();
    // The code of the failing component is returned even though the other one succeeds, so a
    // non-zero result does not mean that nothing was written.
    EXPECT_EQ(clone(0, tmpl, mask, dst, 20, 20, dst), FRSC_ERR_NO_INSIDE);
    const std::vector<uint32_t> after = dst.pixels();
    int first = 0, second = 0;
    // Splits the changes at row 37. The first disc lands on rows 22-30 and the second on rows
    // 42-54, so the two counts cannot mix.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            (y < 20 + 17 ? first : second) += after[y * 80 + x] != before[y * 80 + x];
    EXPECT_EQ(first, 0);
    EXPECT_GT(second, 40);   // the second component was cloned
}

TEST(ASMCClone, ValuesAbove192ArePastedUnblended)
{
    Image dst(ASMC_FMT_YUV444P, 48, 48);
    dst.texture(6);
    Image tmpl(ASMC_FMT_YUV444P, 24, 24);
    tmpl.texture(11);
    MaskTemplate mask(24, 24);
    mask.disc(12, 12, 9);
    // Set after the disc, which would overwrite it with 128.
    mask.at(12, 12) = 230;
    // Placed at (12, 12), the template's pixel (12, 12) lands on (24, 24). No tolerance is given
    // there, and this layout has chroma for each pixel, so all three channels can be compared.
    ASSERT_EQ(clone(1, tmpl, mask, dst, 12, 12, dst), 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(dst.ch(24, 24, c), tmpl.ch(12, 12, c));
}

TEST(ASMCClone, ThinStrokesFallBackToTheFullSolve)
{
    // The L of one-pixel strokes on odd rows and columns: mode 1 picks
    // factors 2 and 2, whose coarse mask is empty; the full-resolution
    // solve with budget w + h is what mode 0 does.
    const Image base(ASMC_FMT_YUV, 100, 100, 4), tmpl(ASMC_FMT_YUV, 64, 64, 8);
    MaskTemplate mask(64, 64);
    // The two strokes meet at (1, 61) and so form a single component.
    for (int i = 1; i <= 61; ++i) {
        mask.at(1, i) = 128;
        mask.at(i, 61) = 128;
    }
    Image a(ASMC_FMT_YUV, 100, 100), b(ASMC_FMT_YUV, 100, 100);
    ASSERT_EQ(clone(1, tmpl, mask, base, 16, 16, a), 0);
    ASSERT_EQ(clone(0, tmpl, mask, base, 16, 16, b), 0);
    // Equal to the byte, because both clones must end up in the same solve. The next check rules
    // out that both merely copied the source.
    EXPECT_EQ(a.pixels(), b.pixels());
    EXPECT_NE(a.pixels(), base.pixels());
}

TEST(ASMCClone, OddPlacementMovesToAnEvenColumn)
{
    const Image base(ASMC_FMT_UYVY, 64, 40, 1), tmpl(ASMC_FMT_UYVY, 20, 20, 7);
    MaskTemplate mask(20, 20);
    mask.disc(9, 9, 6);
    Image a(ASMC_FMT_UYVY, 64, 40), b(ASMC_FMT_UYVY, 64, 40);
    // Column 5 must act like column 6, while row 7 stays: this layout shares chroma only across
    // columns.
    ASSERT_EQ(clone(0, tmpl, mask, base, 5, 7, a), 0);
    ASSERT_EQ(clone(0, tmpl, mask, base, 6, 7, b), 0);
    EXPECT_EQ(a.pixels(), b.pixels());
    const Image c(ASMC_FMT_I420, 64, 40, 1), t2(ASMC_FMT_I420, 20, 20, 7);
    Image d(ASMC_FMT_I420, 64, 40), e(ASMC_FMT_I420, 64, 40);
    // With chroma shared across rows as well, (5, 7) must act like (6, 8): both coordinates move
    // up to the next even value.
    ASSERT_EQ(clone(0, t2, mask, c, 5, 7, d), 0);
    ASSERT_EQ(clone(0, t2, mask, c, 6, 8, e), 0);
    EXPECT_EQ(d.pixels(), e.pixels());
}

TEST(ASMCClone, PatchesOverEveryEdgeRepeatByteForByte)
{
    // Patches hanging over each edge and corner: the border cells beyond
    // the image are read by the solve and must be defined, so two runs
    // agree to the byte (valgrind runs this test through
    // scripts/valgrind-clone.sh).
    const int positions[][2] = {{-10, 20}, {70, 20}, {30, -9}, {30, 45}, {-7, -7}, {75, 50}, {0, 0}, {68, 44}};
    for (int32_t index : {ASMC_FMT_GREY, ASMC_FMT_BGR, ASMC_FMT_YUYV, ASMC_FMT_Y1VY0U, ASMC_FMT_NV21, ASMC_FMT_I420}) {
        for (int mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(testing::Message() << "index " << index << " mode " << mode);
            std::vector<uint32_t> runs[2];
            // Each run allocates its images anew, so a result that depends on undefined memory has
            // a chance to differ.
            for (auto& run : runs) {
                Image dst(index, 90, 63);
                dst.texture(5);
                Image tmpl(index, 24, 22);
                tmpl.texture(12);
                MaskTemplate mask(24, 22);
                // The mask is set right up to the template's border on all sides, so the solve
                // needs the cells beyond the image.
                std::memset(mask.image.img.chunky.data, 128, static_cast<size_t>(mask.image.img.chunky.pitch) * 22);
                // The patches go one after another onto the same image, so a difference in an
                // early one can carry into later ones.
                for (const auto& p : positions)
                    ASSERT_EQ(clone(mode, tmpl, mask, dst, p[0], p[1], dst), 0);
                run = dst.pixels();
            }
            EXPECT_EQ(runs[0], runs[1]);
        }
    }
}

TEST(ASMCClone, LargeDiscAndLongRun)
{
    // A 256 x 256 disc at full resolution and a run of 1,000 pixels, in
    // the sanitizer configuration's view.
    Image dst(ASMC_FMT_BGR, 300, 280);
    dst.texture(3);
    Image tmpl(ASMC_FMT_BGR, 256, 256);
    patchPlus(dst, 20, 12, 30, tmpl);
    MaskTemplate mask(256, 256);
    // The radius equals half the size, so the disc reaches all four sides of the template.
    mask.disc(127.5, 127.5, 127.5);
    ASSERT_EQ(clone(0, tmpl, mask, dst, 20, 12, dst), 0);
    // This is the template's pixel (128, 128), next to the centre and so farthest from the edge
    // values that the solve starts from. The added 30 must be gone there.
    EXPECT_NEAR(dst.ch(148, 140, 1), asmcSmooth(148, 140, 4), 3);

    for (int mode = 0; mode < 2; ++mode) {
        Image row(ASMC_FMT_YUYV, 1100, 8);
        row.texture(2);
        Image t(ASMC_FMT_YUYV, 1000, 3);
        // The patch covers columns 40-1039 and rows 3-5, so the run on the mask's row 1 lies on
        // image row 4.
        patchPlus(row, 40, 3, 20, t);
        MaskTemplate m(1000, 3);
        for (int x = 0; x < 1000; ++x)
            m.at(x, 1) = 128;
        ASSERT_EQ(clone(mode, t, m, row, 40, 3, row), 0);
        // Column 540 is the middle of the run, and the added 20 must have vanished down to a
        // difference of 3.
        EXPECT_NEAR(row.ch(540, 4, 0), asmcSmooth(540, 4, 2), 3);
    }
}

TEST(ASMCClone, FeatheringKeepsTheEdgeSoft)
{
    Image dst(ASMC_FMT_YUYV, 80, 60);
    dst.texture(4);
    const std::vector<uint32_t> before = dst.pixels();
    Image tmpl(ASMC_FMT_YUYV, 40, 40);
    // An offset of 10 is well above the tolerance of 2, so a template pasted without removing it
    // would fail.
    patchPlus(dst, 20, 8, 10, tmpl);
    MaskTemplate mask(40, 40);
    mask.disc(19.5, 19.5, 16);
    // The last argument is the boundary width; this is the test that switches feathering on
    // through ASMC_SetBoundary.
    ASSERT_EQ(clone(0, tmpl, mask, dst, 20, 8, dst, 3), 0);
    int worst = 0;
    const std::vector<uint32_t> after = dst.pixels();
    // The whole image is held to the same limit, so the feathered band, the inside and the
    // surroundings need no separate regions.
    for (size_t i = 0; i < after.size(); ++i)
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(after[i] >> (8 * c) & 255) - int(before[i] >> (8 * c) & 255)));
    EXPECT_LE(worst, 2);
}

} // namespace
