// The blemish patching's choices, seen through a recording clone: which
// candidate box wins (above, left, right, below; equal scores keep the
// earlier; excluded and blemish pixels reject a box), which regions are
// skipped, the grow window and margin by the scale, the templates handed
// over (mode 1, format 6, mask 128 over the grown blemish), the source box
// clamped into the frame, and the failures.

#include "face/skin/AFSBlemishPatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Call
{
    int mode = -1;
    int imgFormat = 0, imgW = 0, imgH = 0;
    uint32_t imgFirst = 0;   // the template's pixel (0, 0), packed
    int mskFormat = 0, mskW = 0, mskH = 0, msk128 = 0, mskOther = 0;
    int x = -1, y = -1, cloneFormat = 0;
    bool sameImage = false;
    bool cloned = false;
};

std::vector<Call> calls;
long cloneResult = 0;

long recCreate(void*, int32_t mode, FRSCHandle** h)
{
    calls.emplace_back();
    calls.back().mode = mode;
    *h = new FRSCHandle{};
    return 0;
}
void recRelease(FRSCHandle* h) { delete h; }
long recImg(FRSCHandle*, const FRImg* t)
{
    Call& c = calls.back();
    c.imgFormat = int(t->format);
    c.imgW = t->width;
    c.imgH = t->height;
    FRImg interior = *t;
    interior.format = FR_FMT_YUYV;
    c.imgFirst = FRImgGetPixel(&interior, 0, 0);
    return 0;
}
long recMsk(FRSCHandle*, const FRImg* m)
{
    Call& c = calls.back();
    c.mskFormat = int(m->format);
    c.mskW = m->width;
    c.mskH = m->height;
    for (int y = 0; y < m->height; ++y)
        for (int x = 0; x < m->width; ++x) {
            const uint8_t v = m->chunky.data[y * m->chunky.pitch + x];
            c.msk128 += v == 128;
            c.mskOther += v != 128 && v != 0;
        }
    return 0;
}
long recClone(FRSCHandle*, const FRImg* src, int32_t x, int32_t y, FRImg* dst, int32_t, void*)
{
    Call& c = calls.back();
    c.x = x;
    c.y = y;
    c.cloneFormat = int(dst->format);
    c.sameImage = src->chunky.data == dst->chunky.data;
    c.cloned = true;
    return cloneResult;
}

class AFSBlemishPatch : public testing::Test
{
protected:
    void SetUp() override
    {
        calls.clear();
        cloneResult = 0;
        const FRBlemishCloneOps ops{recCreate, recRelease, recImg, recMsk, recClone};
        FRBlemishSetCloneOps(&ops);
    }
    void TearDown() override { FRBlemishSetCloneOps(nullptr); }
};

// A YUYV frame whose luma names its pixel: (x + 3y) mod 256.
struct Frame
{
    FRImg img{};
    Frame(int w, int h)
    {
        EXPECT_EQ(FRImgCreate(nullptr, &img, FR_FMT_YUYV, w, h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                FRImgSetPixel(&img, x, y, uint32_t((x + 3 * y) & 255) << 16 | 128u << 8 | 128u);
    }
    ~Frame() { FRImgRelease(nullptr, &img); }
    uint32_t luma(int x, int y) { return FRImgGetPixel(&img, x, y) >> 16; }
};

struct Labels
{
    int w, h, pitch;
    std::vector<uint8_t> m;
    std::vector<int16_t> g;
    Labels(int width, int height) : w(width), h(height), pitch((width + 3) & ~3), m(size_t(pitch) * height, 255), g(size_t(pitch) * height, 0) {}
    void rect(int x0, int y0, int rw, int rh, uint8_t v)
    {
        for (int y = y0; y < y0 + rh; ++y)
            for (int x = x0; x < x0 + rw; ++x)
                m[size_t(y) * pitch + x] = v;
    }
    void grad(int x0, int y0, int rw, int rh, int16_t v)
    {
        for (int y = y0; y < y0 + rh; ++y)
            for (int x = x0; x < x0 + rw; ++x)
                g[size_t(y) * pitch + x] = v;
    }
    FRMask record() { return FRMask{m.data(), pitch, w, h, FRRect{}}; }
};

long patch(Frame& f, Labels& l, bool withGradient = true)
{
    const FRMask rec = l.record();
    return FRInterPolateByMask(nullptr, &f.img, &rec, withGradient ? l.g.data() : nullptr, l.pitch);
}

TEST_F(AFSBlemishPatch, CandidateOrderAndTies)
{
    // A 2 x 2 blemish at (20, 20), scale 1: box [16, 24) both ways, 8 x 8;
    // the four candidates: above (16, 8), left (8, 16), right (24, 16),
    // below (16, 24). Source positions in the frame are the same.
    struct Case
    {
        const char* name;
        int16_t above, left, right, below;
        int sx, sy;
    };
    const Case cases[] = {
        {"all equal: above", 0, 0, 0, 0, 16, 8},
        {"left and below smallest, equal: left", 5, 1, 2, 1, 8, 16},
        {"right smallest", 5, 3, 2, 4, 24, 16},
        {"below smallest", 5, 3, 4, 2, 16, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        Frame f(64, 64);
        Labels l(64, 64);
        l.rect(20, 20, 2, 2, 100);
        l.grad(16, 8, 8, 8, c.above);
        l.grad(8, 16, 8, 8, c.left);
        l.grad(24, 16, 8, 8, c.right);
        l.grad(16, 24, 8, 8, c.below);
        ASSERT_EQ(patch(f, l), 0);
        ASSERT_EQ(calls.size(), 1u);
        const Call& k = calls[0];
        EXPECT_EQ(k.mode, 1);
        EXPECT_EQ(k.imgFormat, 6);
        EXPECT_EQ(k.cloneFormat, 6);
        EXPECT_EQ(k.mskFormat, 1);
        EXPECT_TRUE(k.sameImage);
        EXPECT_EQ(k.x, 16);
        EXPECT_EQ(k.y, 16);
        EXPECT_EQ(k.imgW, 8);
        EXPECT_EQ(k.imgH, 8);
        EXPECT_EQ(k.imgFirst >> 16, f.luma(c.sx, c.sy));
        // grown by 5 x 5: [18, 24) of the box, 128 inside and 0 outside
        EXPECT_EQ(k.msk128, 36);
        EXPECT_EQ(k.mskOther, 0);
        for (int y = 20; y < 22; ++y)
            for (int x = 20; x < 22; ++x)
                EXPECT_EQ(l.m[size_t(y) * l.pitch + x], 80);
    }
}

TEST_F(AFSBlemishPatch, RejectedBoxesAndSkippedRegions)
{
    {
        SCOPED_TRACE("an excluded pixel above and a blemish on the left reject those boxes");
        Frame f(64, 64);
        Labels l(64, 64);
        l.rect(20, 20, 2, 2, 100);
        l.rect(18, 9, 1, 1, 0);
        l.rect(9, 18, 1, 1, 100);   // a second blemish, handled before: its box turns clean
        l.grad(24, 16, 8, 8, 3);
        l.grad(16, 24, 8, 8, 9);
        ASSERT_EQ(patch(f, l), 0);
        // (9, 18) comes first: box [4, 16) x [16, 24)... its own candidates
        ASSERT_GE(calls.size(), 1u);
        const Call& last = calls.back();
        EXPECT_EQ(last.x, 16);
        EXPECT_EQ(last.imgFirst >> 16, f.luma(24, 16)) << "right, the cheapest clean box";
    }
    {
        SCOPED_TRACE("a sum reaching 65,536 is never taken");
        calls.clear();
        Frame f(64, 64);
        Labels l(64, 64);
        l.rect(20, 20, 2, 2, 100);
        l.grad(0, 0, 64, 64, 1024);   // 64 pixels x 1024
        ASSERT_EQ(patch(f, l), 0);
        EXPECT_TRUE(calls.empty());
        calls.clear();
        ASSERT_EQ(patch(f, l, false), 0);   // no gradient: every box scores 0
        EXPECT_TRUE(calls.empty()) << "the blemish was handled before (now 80)";
    }
    {
        SCOPED_TRACE("regions at the first rows and columns or the last are not patched");
        const int spots[][2] = {{1, 20}, {20, 1}, {61, 20}, {20, 61}};
        for (const auto& s : spots) {
            calls.clear();
            Frame f(64, 64);
            Labels l(64, 64);
            l.rect(s[0], s[1], 1, 1, 100);
            ASSERT_EQ(patch(f, l), 0);
            EXPECT_TRUE(calls.empty()) << s[0] << ", " << s[1];
        }
    }
    {
        SCOPED_TRACE("a blemish without a clean box is left, but its box turns clean for the next");
        calls.clear();
        Frame f(64, 64);
        Labels l(64, 64);
        l.rect(0, 0, 64, 64, 0);
        l.rect(16, 16, 16, 8, 255);   // boxes [16, 24) and [24, 32) on one row
        l.rect(20, 20, 1, 1, 100);
        l.rect(28, 20, 1, 1, 100);
        ASSERT_EQ(patch(f, l), 0);
        // the first finds only the second's box (a blemish) and is left; the
        // second then takes the first's box on its left
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].x, 24);
        EXPECT_EQ(calls[0].imgFirst >> 16, f.luma(16, 16));
    }
}

TEST_F(AFSBlemishPatch, GrowWindowAndMarginFollowTheScale)
{
    // Ten image pixels per mask pixel (above 0x4FFFF): 3 x 3 and margin 1;
    // four: 5 x 5 and margin 2. A one-pixel blemish at (20, 20). The patch
    // mask samples the box's 8 mask columns at steps of 8.5 / bw (the
    // resampling rounds the source size, not the step), so the 3 grown
    // columns cover 28 of 80 pixels and the 5 grown ones 19 of 32.
    struct Case
    {
        int frame;
        int box, grown;
    };
    const Case cases[] = {{640, 80, 28 * 28}, {256, 32, 19 * 19}, {64, 8, 5 * 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        calls.clear();
        Frame f(c.frame, c.frame);
        Labels l(64, 64);
        l.rect(20, 20, 1, 1, 100);
        ASSERT_EQ(patch(f, l), 0);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].imgW, c.box);
        EXPECT_EQ(calls[0].msk128, c.grown);
        EXPECT_EQ(calls[0].x, c.box * 2);
    }
    // The margin shows at a blemish at 19: the box ends at (19 + 1 + 3) & ~3
    // = 20 with margin 1, at (19 + 2 + 3) & ~3 = 24 with margin 2.
    for (const bool big : {true, false}) {
        calls.clear();
        Frame f(big ? 640 : 256, big ? 640 : 256);
        Labels l(64, 64);
        l.rect(19, 19, 1, 1, 100);
        ASSERT_EQ(patch(f, l), 0);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].imgW, big ? 40 : 32) << big;   // [16, 20) x 10 or [16, 24) x 4
    }
}

TEST_F(AFSBlemishPatch, SourceBoxIsClampedIntoTheFrame)
{
    // Mask and frame 32 wide: the right box [24, 32) would start at 24 =
    // width - 8; it is clamped to width - 8 - 1 = 23 and, for the pairs of
    // YUYV, to 22.
    Frame f(32, 48);
    Labels l(32, 48);
    l.rect(20, 20, 1, 1, 100);
    l.rect(16, 8, 8, 8, 0);    // above excluded
    l.rect(8, 16, 8, 8, 0);    // left excluded
    l.grad(16, 24, 8, 8, 9);   // below dearer than right
    ASSERT_EQ(patch(f, l), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].x, 16);
    EXPECT_EQ(calls[0].imgFirst >> 16, f.luma(22, 16));
}

TEST_F(AFSBlemishPatch, Failures)
{
    Frame f(64, 64);
    Labels empty(0, 0);
    FRMask none{nullptr, 4, 0, 8, FRRect{}};
    EXPECT_EQ(FRInterPolateByMask(nullptr, &f.img, &none, nullptr, 4), -103);
    // A clone error ends the call after the boxes before it.
    Labels l(64, 64);
    l.rect(20, 20, 1, 1, 100);
    l.rect(40, 40, 1, 1, 100);
    cloneResult = -1201;
    EXPECT_EQ(patch(f, l), -1201);
    EXPECT_EQ(calls.size(), 1u);
    // Memory: every allocation refused in turn.
    cloneResult = 0;
    for (int refuse = 0; refuse < 6; ++refuse) {
        static int budget;
        budget = refuse;
        FRJMemSetAllocGate([](uint64_t) { return budget-- > 0; });
        Labels m(64, 64);
        m.rect(20, 20, 1, 1, 100);
        const long code = patch(f, m);
        FRJMemSetAllocGate(nullptr);
        EXPECT_TRUE(code == -201 || code == 0) << refuse << ": " << code;
    }
}

} // namespace
