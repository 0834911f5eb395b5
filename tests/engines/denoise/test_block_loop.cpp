// The block loop with a line table: a filter that loads every block through
// it and stores the block's inner area into the same image gets the same
// result as filtering from an untouched copy.

#include "engines/denoise/SLDLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRadius = 2;   // the test filter: a 5 x 5 mean

// Where two images first differ ("none" when equal), for the failure text.
std::string firstDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t W)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return "first difference at " + std::to_string(i % W) + "," + std::to_string(i / W);
    return "none";
}

// 5 x 5 mean of the block's inner area into `out` (inner width x height).
void boxFilter(const SLDCBlock& b, std::vector<uint8_t>* out)
{
    const int32_t w = b.width - b.left - b.right, h = b.height - b.top - b.bottom;
    out->assign(static_cast<size_t>(w) * h, 0);
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            int32_t s = 0;
            for (int32_t dy = -kRadius; dy <= kRadius; ++dy)
                for (int32_t dx = -kRadius; dx <= kRadius; ++dx)
                    s += b.data[(b.top + r + dy) * b.pitch + b.left + c + dx];
            (*out)[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>((s + 12) / 25);
        }
}

void writeInner(const SLDCBlock& b, const std::vector<uint8_t>& f)
{
    const int32_t w = b.width - b.left - b.right, h = b.height - b.top - b.bottom;
    for (int32_t r = 0; r < h; ++r)
        std::copy_n(&f[static_cast<size_t>(r) * w], w, b.data + (b.top + r) * b.pitch + b.left);
}

// The whole-image reference: every pixel of `rect` is the 5 x 5 mean with
// the image reflected about its edge pixels; the rest is unchanged.
std::vector<uint8_t> reference(const std::vector<uint8_t>& img, int32_t W, int32_t H, const SLDRect& rect)
{
    auto refl = [](int32_t v, int32_t n) { return v < 0 ? -v : (v >= n ? 2 * (n - 1) - v : v); };
    std::vector<uint8_t> out = img;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x) {
            int32_t s = 0;
            for (int32_t dy = -kRadius; dy <= kRadius; ++dy)
                for (int32_t dx = -kRadius; dx <= kRadius; ++dx)
                    s += img[static_cast<size_t>(refl(y + dy, H)) * W + refl(x + dx, W)];
            out[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>((s + 12) / 25);
        }
    return out;
}

// Filters `dst` block by block; each block is loaded from `src` through the
// line-table loop (`src` may be `dst`).
// Every loaded block must show the unfiltered image `orig` wherever its
// buffer lies in the image.
int32_t loopFilter(std::vector<uint8_t>* src, std::vector<uint8_t>* dst, int32_t W, int32_t H, SLDSize step,
                   const SLDRect* rect, const SLDRect& margins, const SLDRect& maxMargins, int32_t* blocks,
                   const std::vector<uint8_t>& orig)
{
    SLDLoopBlock cl{};
    int32_t rc = SLDCL_Create(nullptr, &cl, &step, rect, &margins, &maxMargins, SLD_SAMPLE_U8, W, H);
    if (rc != SLD_OK)
        return rc;
    std::vector<uint8_t> f;
    *blocks = 0;
    do {
        rc = SLDCL_UpdateBlock(&cl, 1, src->data(), W, SLD_SAMPLE_U8, 1, 0);
        if (rc != SLD_OK)
            break;
        int32_t stale = 0;
        for (int32_t r = 0; r < cl.height; ++r)
            for (int32_t c = 0; c < cl.width; ++c) {
                const int32_t ix = cl.x - cl.left + c, iy = cl.y - cl.top + r;
                if (ix >= 0 && iy >= 0 && ix < W && iy < H && cl.data[r * cl.pitch + c] != orig[iy * W + ix]) {
                    if (!stale++)
                        ADD_FAILURE() << "block at " << cl.x << "," << cl.y << " reads " << ix << "," << iy;
                }
            }
        boxFilter(cl, &f);
        writeInner(cl, f);
        rc = SLDCL_UpdateBlock(&cl, 0, dst->data(), W, SLD_SAMPLE_U8, 1, 0);
        if (rc != SLD_OK)
            break;
        ++*blocks;
    } while (SLDCL_LoopNext(&cl));
    SLDCL_Release(nullptr, &cl);
    return rc;
}

// The same walk with plain bordered blocks loaded from the image itself
// (CB_LoadBlock), for the contrast: in place, it reads its neighbours' output.
void naiveFilter(std::vector<uint8_t>* src, std::vector<uint8_t>* dst, int32_t W, int32_t H, SLDSize step)
{
    const SLDRect m = SetRectExt(kRadius);
    std::vector<uint8_t> f;
    for (int32_t y = 0; y < H; y += step.height)
        for (int32_t x = 0; x < W; x += step.width) {
            SLDCBlock b{};
            const int32_t w = std::min(step.width, W - x), h = std::min(step.height, H - y);
            ASSERT_EQ(CB_Init_Ex(nullptr, &b, SLD_SAMPLE_U8, &m, w, h, W, H), SLD_OK);
            b.x = x;
            b.y = y;
            ASSERT_EQ(CB_LoadBlock(&b, src->data(), W, SLD_SAMPLE_U8, 1, 0), SLD_OK);
            boxFilter(b, &f);
            writeInner(b, f);
            ASSERT_EQ(CB_UpdateValid(&b, 0, dst->data(), W, SLD_SAMPLE_U8, 1, 0), SLD_OK);
            CB_Release(nullptr, &b);
        }
}

TEST(BlockLoop, InPlaceEqualsOutOfPlace)
{
    struct Case
    {
        const char* name;
        int32_t W, H;
        SLDSize step;
        SLDRect margins, maxMargins;
    };
    const Case cases[] = {
        {"multiple of the step", 48, 32, {16, 16}, SetRectExt(2), SetRectExt(2)},
        {"not a multiple", 37, 29, {16, 16}, SetRectExt(2), SetRectExt(3)},
        {"oblong steps, not a multiple", 50, 23, {12, 8}, SetRectExt(2), SetRectExt(4)},
        {"one block", 13, 11, {16, 16}, SetRectExt(2), SetRectExt(2)},
        {"one column of blocks", 9, 40, {16, 6}, SetRectExt(3), SetRectExt(3)},
        {"one row of blocks", 41, 6, {5, 16}, SetRectExt(2), SetRectExt(2)},
        {"uneven margins", 45, 33, {10, 9}, SLDRect{2, 3, 4, 2}, SLDRect{5, 4, 4, 6}},
    };
    std::mt19937 rng(21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> img(static_cast<size_t>(c.W) * c.H);
        for (auto& s : img)
            s = static_cast<uint8_t>(rng());
        const SLDRect whole = ImgRect(c.W, c.H);
        const auto want = reference(img, c.W, c.H, whole);

        std::vector<uint8_t> src = img, out(img.size(), 0);
        int32_t blocks = 0;
        ASSERT_EQ(loopFilter(&src, &out, c.W, c.H, c.step, nullptr, c.margins, c.maxMargins, &blocks, img), SLD_OK);
        EXPECT_TRUE(out == want) << "out of place: " << firstDiff(out, want, c.W);
        EXPECT_TRUE(src == img) << "the source is read only";
        EXPECT_EQ(blocks, ((c.W + c.step.width - 1) / c.step.width) * ((c.H + c.step.height - 1) / c.step.height));

        std::vector<uint8_t> inPlace = img;
        ASSERT_EQ(loopFilter(&inPlace, &inPlace, c.W, c.H, c.step, nullptr, c.margins, c.maxMargins, &blocks, img), SLD_OK);
        EXPECT_TRUE(inPlace == want) << "in place: " << firstDiff(inPlace, want, c.W);

        // Without the line table, filtering in place reads filtered neighbours.
        if (blocks > 1) {
            std::vector<uint8_t> naive = img;
            naiveFilter(&naive, &naive, c.W, c.H, c.step);
            EXPECT_FALSE(naive == want);
        }
    }
}

TEST(BlockLoop, LoopRectangleInsideTheImage)
{
    const int32_t W = 40, H = 30;
    std::mt19937 rng(4);
    std::vector<uint8_t> img(static_cast<size_t>(W) * H);
    for (auto& s : img)
        s = static_cast<uint8_t>(rng());
    for (const SLDRect rect : {SLDRect{5, 3, 33, 22}, SLDRect{0, 7, 40, 30}, SLDRect{11, 0, 27, 17}}) {
        SCOPED_TRACE(rect.left * 1000 + rect.top);
        // Outside the rectangle the image stays; inside, the filter sees the
        // untouched image around the rectangle.
        const auto want = reference(img, W, H, rect);
        std::vector<uint8_t> inPlace = img;
        int32_t blocks = 0;
        ASSERT_EQ(loopFilter(&inPlace, &inPlace, W, H, SLDSize{7, 6}, &rect, SetRectExt(2), SetRectExt(3), &blocks, img),
                  SLD_OK);
        EXPECT_TRUE(inPlace == want) << firstDiff(inPlace, want, W);
        EXPECT_EQ(blocks, ((rect.right - rect.left + 6) / 7) * ((rect.bottom - rect.top + 5) / 6));
    }
}

TEST(BlockLoop, WalkMarginsAndOverlaps)
{
    SLDLoopBlock cl{};
    const SLDSize step{10, 8};
    const SLDRect rect{4, 2, 30, 20};
    const SLDRect m{2, 1, 3, 2}, mx{5, 4, 3, 2};
    ASSERT_EQ(SLDCL_Create(nullptr, &cl, &step, &rect, &m, &mx, SLD_SAMPLE_U8, 32, 21), SLD_OK);
    struct Expect
    {
        int32_t x, y;
        SLDRect ext;       // SLDUpdateLoopExt
        SLDRect left, top; // overlaps from the strips (empty as all zero)
        SLDRect right, bottom;
    };
    const SLDRect e{0, 0, 0, 0};
    const Expect walk[] = {
        // First block: largest margins left and top, cut to the image edge.
        {4, 2, {4, 2, 3, 2}, e, e, {12, 0, 17, 12}, {0, 9, 17, 12}},
        {14, 2, {2, 2, 3, 2}, {12, 0, 17, 12}, e, {22, 0, 27, 12}, {12, 9, 27, 12}},
        // Last block of the row: inner 24..30, right margin cut to 2.
        {24, 2, {2, 2, 2, 2}, {22, 0, 27, 12}, e, e, {22, 9, 32, 12}},
        {4, 10, {4, 1, 3, 2}, e, {0, 9, 17, 10}, {12, 9, 17, 20}, {0, 17, 17, 20}},
        {14, 10, {2, 1, 3, 2}, {12, 9, 17, 20}, {12, 9, 27, 10}, {22, 9, 27, 20}, {12, 17, 27, 20}},
        {24, 10, {2, 1, 2, 2}, {22, 9, 27, 20}, {22, 9, 32, 10}, e, {22, 17, 32, 20}},
        // Last row: inner 18..20, bottom margin cut to 1.
        {4, 18, {4, 1, 3, 1}, e, {0, 17, 17, 18}, {12, 17, 17, 21}, e},
        {14, 18, {2, 1, 3, 1}, {12, 17, 17, 21}, {12, 17, 27, 18}, {22, 17, 27, 21}, e},
        {24, 18, {2, 1, 2, 1}, {22, 17, 27, 21}, {22, 17, 32, 18}, e, e},
    };
    auto same = [](const SLDRect& a, const SLDRect& b) {
        const bool ea = a.left >= a.right || a.top >= a.bottom, eb = b.left >= b.right || b.top >= b.bottom;
        return (ea && eb) || (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom);
    };
    auto str = [](const SLDRect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    };
    int32_t i = 0;
    do {
        ASSERT_LT(i, 9);
        const Expect& w = walk[i++];
        SCOPED_TRACE(i);
        ASSERT_EQ(cl.x, w.x);
        ASSERT_EQ(cl.y, w.y);
        SLDRect ext, l, t, r, b, v;
        SLDUpdateLoopExt(&cl, cl.x, cl.y, &ext);
        EXPECT_TRUE(same(ext, w.ext)) << str(ext);
        SLDCL_GetLoopLT(&cl, &l, &t);
        SLDCL_GetLoopRB(&cl, &r, &b);
        EXPECT_TRUE(same(l, w.left)) << str(l);
        EXPECT_TRUE(same(t, w.top)) << str(t);
        EXPECT_TRUE(same(r, w.right)) << str(r);
        EXPECT_TRUE(same(b, w.bottom)) << str(b);
        SLDCL_GetLoopValid(&cl, &v);
        const int32_t iw = std::min(step.width, rect.right - cl.x), ih = std::min(step.height, rect.bottom - cl.y);
        EXPECT_TRUE(same(v, SLDRect{cl.x - ext.left, cl.y - ext.top, cl.x + iw + ext.right, cl.y + ih + ext.bottom}));
        EXPECT_EQ(cl.width - cl.left - cl.right, iw);
        EXPECT_EQ(cl.height - cl.top - cl.bottom, ih);
        // A copy of the record is the same block.
        SLDLoopBlock copy{};
        SLDCL_Init(&copy, &cl);
        EXPECT_EQ(copy.data, cl.data);
        EXPECT_EQ(copy.x, cl.x);
    } while (SLDCL_LoopNext(&cl));
    EXPECT_EQ(i, 9);
    EXPECT_EQ(cl.x, 24) << "the end leaves the block at its last position";
    SLDCL_Release(nullptr, &cl);
    EXPECT_EQ(cl.data, nullptr);

    EXPECT_EQ(SLDCL_Create(nullptr, &cl, &step, &rect, &m, &mx, SLD_SAMPLE_U8, 0, 21), SLD_ERR_ARG);
    const SLDRect outside{40, 0, 50, 10};
    EXPECT_EQ(SLDCL_Create(nullptr, &cl, &step, &outside, &m, &mx, SLD_SAMPLE_U8, 32, 21), SLD_ERR_ARG);
}

// The strips hold the unfiltered overlaps in the coordinates their readers
// use, and the strip transfers alone restore a block's left and top
// overlaps from them.
TEST(BlockLoop, StripsHoldTheOverlaps)
{
    const int32_t W = 30, H = 20;
    std::vector<uint8_t> img(static_cast<size_t>(W) * H);
    for (int32_t i = 0; i < W * H; ++i)
        img[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
    SLDLoopBlock cl{};
    const SLDSize step{10, 8};
    const SLDRect m{2, 2, 3, 1}, mx{4, 3, 3, 1};
    ASSERT_EQ(SLDCL_Create(nullptr, &cl, &step, nullptr, &m, &mx, SLD_SAMPLE_U8, W, H), SLD_OK);
    EXPECT_EQ(cl.lt.col.width, m.left + m.right);
    EXPECT_EQ(cl.lt.row.width, W + mx.left + mx.right);
    EXPECT_EQ(cl.lt.row.height, m.top + m.bottom);
    EXPECT_EQ(cl.lt.rowX, -mx.left);
    ASSERT_EQ(SLDCL_UpdateBlock(&cl, 1, img.data(), W, SLD_SAMPLE_U8, 1, 0), SLD_OK);
    // Column strip: image columns 8..12 from the buffer's first row (-3).
    for (int32_t r = 0; r < cl.height; ++r)
        for (int32_t c = 0; c < cl.lt.col.width; ++c) {
            const int32_t ix = 10 - m.left + c, iy = -mx.top + r;
            if (iy >= 0 && iy < H) {
                ASSERT_EQ(cl.lt.col.data[r * cl.lt.col.pitch + c], img[iy * W + ix]) << c << "," << r;
            }
        }
    // Row strip: image rows 6..8 of the block's columns 0..12.
    for (int32_t r = 0; r < cl.lt.row.height; ++r)
        for (int32_t ix = 0; ix < 13; ++ix)
            ASSERT_EQ(cl.lt.row.data[r * cl.lt.row.pitch + ix + mx.left], img[(8 - m.top + r) * W + ix])
                << ix << "," << r;

    // The next block, loaded from an image whose first block is already
    // overwritten, takes its left overlap from the column strip.
    std::vector<uint8_t> spoiled = img;
    for (int32_t y = 0; y < 8; ++y)
        std::fill_n(&spoiled[y * W], 10, 0);
    ASSERT_EQ(SLDCL_LoopNext(&cl), 1);
    auto matchesImage = [&]() {
        for (int32_t r = 0; r < cl.height; ++r)
            for (int32_t c = 0; c < cl.width; ++c) {
                const int32_t ix = cl.x - cl.left + c, iy = cl.y - cl.top + r;
                if (iy >= 0 && iy < H && ix >= 0 && ix < W && cl.data[r * cl.pitch + c] != img[iy * W + ix])
                    return false;
            }
        return true;
    };
    // Its in-image part read alone from the spoiled image: the left overlap
    // is wrong until the strips are applied (SLDLT_SaveToBlock), which then
    // pass its own right overlap on (SLDLT_LoadFromBlockRB).
    SLDRect v;
    SLDCL_GetLoopValid(&cl, &v);
    SLDBlock win{cl.data + (v.top - (cl.y - cl.top)) * cl.pitch + (v.left - (cl.x - cl.left)), cl.format,
                 v.right - v.left, v.bottom - v.top, cl.pitch};
    ASSERT_EQ(B_UpdateBlock(&win, spoiled.data(), W, SLD_SAMPLE_U8, 1, 0, v.left, v.top, 1), SLD_OK);
    EXPECT_FALSE(matchesImage());
    SLDLT_SaveToBlock(&cl);
    EXPECT_TRUE(matchesImage());
    SLDLT_LoadFromBlockRB(&cl);
    for (int32_t r = 0; r < 9; ++r)
        for (int32_t c = 0; c < cl.lt.col.width; ++c)
            ASSERT_EQ(cl.lt.col.data[(r + mx.top) * cl.lt.col.pitch + c], img[r * W + 20 - m.left + c]) << c << "," << r;
    // Both transfers at once, on the third block.
    ASSERT_EQ(SLDCL_LoopNext(&cl), 1);
    for (int32_t y = 0; y < 8; ++y)
        std::fill_n(&spoiled[y * W + 10], 10, 0);
    SLDCL_GetLoopValid(&cl, &v);
    win = SLDBlock{cl.data + (v.top - (cl.y - cl.top)) * cl.pitch + (v.left - (cl.x - cl.left)), cl.format,
                   v.right - v.left, v.bottom - v.top, cl.pitch};
    ASSERT_EQ(B_UpdateBlock(&win, spoiled.data(), W, SLD_SAMPLE_U8, 1, 0, v.left, v.top, 1), SLD_OK);
    EXPECT_FALSE(matchesImage());
    SLDCL_UpdateBlockLoop(&cl);
    EXPECT_TRUE(matchesImage());
    SLDCL_Release(nullptr, &cl);

    SLDLineTable lt{};
    ASSERT_EQ(SLDLT_Create(nullptr, &lt, SLD_SAMPLE_U8, 5, 12, 40, 3), SLD_OK);
    EXPECT_NE(lt.col.data, nullptr);
    EXPECT_EQ(lt.row.pitch, 40);
    SLDLT_Release(nullptr, &lt);
    EXPECT_EQ(lt.col.data, nullptr);
    EXPECT_EQ(lt.row.data, nullptr);
}

} // namespace
