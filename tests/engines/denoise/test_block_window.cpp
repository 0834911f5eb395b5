// The single-block operations (load, reduce, expand, the in-image view)
// agree with the image pyramid's own load and analysis on windows clipped at
// every edge of the image.

#include "engines/denoise/SLDBlock.h"
#include "testsupport/denoise_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using denoise_test::YuyvImage;

// One test case. The position and size describe the block without its margins, in full-resolution
// image samples.
struct Window
{
    const char* name;
    int32_t imgW, imgH;   // image
    int32_t x, y;         // block position
    int32_t bw, bh;       // block size
};

// Each position is a multiple of 4, so it halves exactly on the way to the third level. In the
// partial case 37 - 32 = 5 columns and 29 - 16 = 13 rows of the block lie in the image.
const Window kWindows[] = {
    {"top-left corner", 37, 29, 0, 0, 16, 16},
    {"top edge", 37, 29, 16, 0, 16, 16},
    {"left edge", 37, 29, 0, 16, 16, 16},
    {"right and bottom edges, partial block", 37, 29, 32, 16, 16, 16},
    {"bottom edge", 64, 29, 16, 16, 16, 16},
    {"right edge", 37, 64, 32, 24, 16, 16},
    {"image smaller than the block", 10, 7, 0, 0, 16, 16},
    {"interior, nothing clipped", 96, 80, 40, 32, 16, 16},
    {"even image, last block exact", 48, 32, 32, 16, 16, 16},
};

// A fresh zeroed buffer for a block with the geometry of `like`.
SLDCBlock sameGeometry(const SLDCBlock& like, uint32_t format)
{
    // The copy brings over position, margins and image size. The pointer is cleared before
    // B_Init_Ex allocates, so the new block does not share samples with `like`; the caller must
    // release it.
    SLDCBlock b = like;
    b.data = nullptr;
    EXPECT_EQ(B_Init_Ex(nullptr, &b, format, like.width, like.height), SLD_OK);
    return b;
}

// Expects two blocks of equal size. The pitches may differ, since rows are addressed separately
// and padding is ignored.
bool sameBytes(const SLDCBlock& a, const SLDCBlock& b)
{
    for (int32_t r = 0; r < a.height; ++r)
        if (!std::equal(a.data + r * a.pitch, a.data + r * a.pitch + a.width, b.data + r * b.pitch))
            return false;
    return true;
}

// Column comes before row, both counted from the corner of the buffer with its margins, not from
// the inner area.
uint8_t at(const SLDCBlock& b, int32_t c, int32_t r) { return b.data[r * b.pitch + c]; }

TEST(BlockWindow, LoadReduceExpandAgreeWithThePyramid)
{
    constexpr int32_t kLevels = 3;
    std::mt19937 rng(5);
    for (const Window& w : kWindows) {
        SCOPED_TRACE(w.name);
        YuyvImage img(w.imgW, w.imgH);
        for (auto& s : img.data)
            s = static_cast<uint8_t>(rng());
        // The pyramid path: luma only, built without the in-place flag so
        // that its detail levels are expand-and-subtract results.
        SLDImgPyramid ipb{};
        const SLDSize bs{w.bw, w.bh};
        const SLDRect M = SetRectExt(8), D = SetRectExt(4);
        ASSERT_EQ(IPB_Init_Ex(nullptr, &ipb, SLD_IFMT_YUYV, w.imgW, w.imgH, &bs, &M, &D, kLevels, 0, 0), SLD_OK);
        ASSERT_EQ(ipb.planeCount, 1);
        IPB_SetPosEx(&ipb, w.x, w.y, w.bw, w.bh, w.imgW, w.imgH);
        ASSERT_EQ(IPB_UpdateBlock(&ipb, img.sld(), 1), SLD_OK);
        const SLDPyramid& pyd = ipb.pyramids[0];

        // Load: the same buffer, margins and mirror fill included.
        std::vector<SLDCBlock> mine;
        for (int32_t i = 0; i < kLevels; ++i)
            mine.push_back(sameGeometry(pyd.levels[i], SLD_SAMPLE_U8));
        // The sample step of 2 picks the luma, which is every second byte of a YUYV row. This
        // check comes before IPB_Analysis, so it covers the load alone.
        ASSERT_EQ(CB_LoadBlock(&mine[0], img.data.data(), img.pitch, SLD_SAMPLE_U8, 2, 0), SLD_OK);
        EXPECT_TRUE(sameBytes(mine[0], pyd.levels[0]));

        // The in-image view: same mapping, inner area = the part the image covers.
        const SLDCBlock& l0 = pyd.levels[0];
        // The view keeps the buffer and its mapping to the image and only moves the margins. If
        // the buffer starts at image column -8, v.x becomes 0 and v.left must be 8, so that v.x -
        // v.left is still -8.
        const SLDCBlock v = GetValidBlock(&l0);
        EXPECT_EQ(v.data, l0.data);
        EXPECT_EQ(v.x - v.left, l0.x - l0.left);
        EXPECT_EQ(v.y - v.top, l0.y - l0.top);
        const int32_t ox = l0.x - l0.left, oy = l0.y - l0.top;
        EXPECT_EQ(v.x, std::max(0, ox));
        EXPECT_EQ(v.y, std::max(0, oy));
        EXPECT_EQ(v.x + (v.width - v.left - v.right), std::min(w.imgW, ox + l0.width));
        EXPECT_EQ(v.y + (v.height - v.top - v.bottom), std::min(w.imgH, oy + l0.height));

        ASSERT_EQ(IPB_Analysis(nullptr, &ipb), SLD_OK);
        for (int32_t i = 0; i + 1 < kLevels; ++i) {
            SCOPED_TRACE(i);
            // Reduce: clipped, then mirror-filled, gives the pyramid's level.
            ASSERT_EQ(CB_Reduce(&mine[i], &mine[i + 1], 1), SLD_OK);
            // The clipped reduction leaves the part outside the image to this fill. It must run
            // before the next pass, which reduces mine[i + 1] in turn, margins included.
            CB_AutoMirrorFill(&mine[i + 1], 0, 0);
            EXPECT_TRUE(sameBytes(mine[i + 1], pyd.levels[i + 1]));
            // Unclipped: the same bytes wherever the coarse image lies.
            SLDCBlock wide = sameGeometry(pyd.levels[i + 1], SLD_SAMPLE_U8);
            ASSERT_EQ(CB_Reduce(&mine[i], &wide, 0), SLD_OK);
            const SLDCBlock& c = pyd.levels[i + 1];
            for (int32_t r = 0; r < c.height; ++r)
                for (int32_t col = 0; col < c.width; ++col) {
                    // Maps a buffer column to this level's own image: with position 16 and left
                    // margin 8, column 0 is image column 8. Samples outside are skipped, because
                    // the pyramid holds mirrored values there and the unclipped result need not
                    // match them.
                    const int32_t ix = c.x - c.left + col, iy = c.y - c.top + r;
                    if (ix >= 0 && iy >= 0 && ix < c.imgWidth && iy < c.imgHeight) {
                        ASSERT_EQ(at(wide, col, r), at(c, col, r)) << col << "," << r;
                    }
                }
            CB_Release(nullptr, &wide);

            // Expand: the detail is the fine level minus the expansion
            // wherever the expansion is written (found by two pre-fills).
            const SLDCBlock& det = pyd.details[i];
            // The e pair takes the clipped expansion and the u pair the unclipped one. In each
            // pair the first buffer starts as zeros and the second as 0xFF.
            SLDCBlock e0 = sameGeometry(det, SLD_SAMPLE_U8), e1 = sameGeometry(det, SLD_SAMPLE_U8);
            SLDCBlock u0 = sameGeometry(det, SLD_SAMPLE_U8), u1 = sameGeometry(det, SLD_SAMPLE_U8);
            for (int32_t r = 0; r < det.height; ++r) {
                std::fill_n(e1.data + r * e1.pitch, e1.width, 0xFF);
                std::fill_n(u1.data + r * u1.pitch, u1.width, 0xFF);
            }
            for (SLDCBlock* b : {&e0, &e1})
                ASSERT_EQ(CB_Expand(&mine[i + 1], b, 1), SLD_OK);
            for (SLDCBlock* b : {&u0, &u1})
                ASSERT_EQ(CB_Expand(&mine[i + 1], b, 0), SLD_OK);
            const SLDCBlock& f = pyd.levels[i];
            int32_t written = 0;
            for (int32_t r = 0; r < det.height; ++r)
                for (int32_t col = 0; col < det.width; ++col) {
                    // Both buffers of a pair receive the same expansion, so a written sample is
                    // equal in both, while an untouched one still reads 0 against 255.
                    const bool clipWrote = at(e0, col, r) == at(e1, col, r);
                    const bool wideWrote = at(u0, col, r) == at(u1, col, r);
                    const int32_t ix = det.x - det.left + col, iy = det.y - det.top + r;
                    const bool inImage = ix >= 0 && iy >= 0 && ix < det.imgWidth && iy < det.imgHeight;
                    // Detail samples that the clipped expansion does not reach are left unchecked.
                    if (!clipWrote)
                        continue;
                    ++written;
                    ASSERT_TRUE(inImage) << col << "," << r;
                    ASSERT_TRUE(wideWrote) << col << "," << r;
                    ASSERT_EQ(at(u0, col, r), at(e0, col, r)) << col << "," << r;
                    // The detail and the fine level have different margins, so the column goes
                    // through image coordinates. With margins of 4 and 8, detail column 0 is fine
                    // column 4.
                    const int32_t fc = ix - (f.x - f.left), fr = iy - (f.y - f.top);
                    // The random image uses the full byte range, so differences can leave the
                    // signed range: 250 - 20 = 230 is stored as 127, and 10 - 200 = -190 as -128.
                    // The stored byte is therefore read back as int8_t.
                    const int32_t d = std::clamp(static_cast<int32_t>(at(f, fc, fr)) - at(e0, col, r), -128, 127);
                    ASSERT_EQ(static_cast<int8_t>(at(det, col, r)), d) << col << "," << r;
                }
            // Without this count the loop would also pass if each sample had been skipped.
            EXPECT_GT(written, 0);
            for (SLDCBlock* b : {&e0, &e1, &u0, &u1})
                CB_Release(nullptr, b);
        }
        for (auto& b : mine)
            CB_Release(nullptr, &b);
        IPB_Release(nullptr, &ipb);
    }
}

TEST(BlockWindow, RefusedArguments)
{
    SLDCBlock b{};
    uint8_t img[4] = {};
    EXPECT_EQ(CB_LoadBlock(nullptr, img, 4, SLD_SAMPLE_U8, 1, 0), SLD_ERR_ARG);
    EXPECT_EQ(CB_LoadBlock(&b, img, 4, SLD_SAMPLE_U8, 1, 0), SLD_ERR_ARG);   // no buffer
    EXPECT_EQ(CB_Reduce(&b, &b, 1), SLD_ERR_ARG);
    EXPECT_EQ(CB_Expand(&b, &b, 1), SLD_ERR_ARG);
    // A null block gives an empty view with no buffer.
    const SLDCBlock v = GetValidBlock(nullptr);
    EXPECT_EQ(v.data, nullptr);
}

} // namespace
