// The resampling filters (distortion correction, fisheye, bulge), the zoom
// blur and the small plane operations, against formulas written out here
// independently of the engine.

#include "engines/tone/PhotoFilters.h"
#include "engines/tone/ToneRows.h"
#include "imaging/PXParallel.h"

#include "tone_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Bilinear sample of src at (sx, sy) in Q8, rounded to nearest; false when
// the position is not between the first and last pixel centres.
bool referenceSample(TestImage& src, int sx, int sy, uint8_t out[3])
{
    // The limits are inclusive: with a width of 4 the largest valid sx is 3 x 256 = 768, exactly
    // on the last pixel centre. Rejecting negatives first also lets / and % below act as floor and
    // remainder.
    if (sx < 0 || sy < 0 || sx > (src.width - 1) * 256 || sy > (src.height - 1) * 256)
        return false;
    const int x0 = sx / 256, y0 = sy / 256;
    const double fx = (sx % 256) / 256.0, fy = (sy % 256) / 256.0;
    // On the last column or row x0 + 1 would lie outside the image. The fraction there is 0, so
    // the clamped neighbour is read but carries no weight.
    const int x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
    for (int c = 0; c < 3; ++c) {
        const double v = src.at(x0, y0)[c] * (1 - fx) * (1 - fy) + src.at(x1, y0)[c] * fx * (1 - fy)
                       + src.at(x0, y1)[c] * (1 - fx) * fy + src.at(x1, y1)[c] * fx * fy;
        // Halves round up; the tiny extra term keeps a sum that lands a hair below .5 through
        // floating-point error from rounding down.
        out[c] = uint8_t(std::floor(v + 0.5 + 1e-9));
    }
    return true;
}

// The radial factor f of a squared distance r2, as the filters define it.
using Factor = std::function<double(double r2)>;

Factor distCorrFactor(int w, int h, int amount, int shape)
{
    // With q = r / R the factor is m q + k q² + 1 - k - m, which is 1 at q = 1. The sum m + k is
    // 0.2a for negative amounts and 0.25a otherwise, so shape only moves weight between the linear
    // and the quadratic term. Amount 50 with shape 100 gives m = 0 and k = 0.125: the centre
    // factor is 0.875, so sources lie nearer the centre and the middle is magnified.
    const double a = amount / 100.0, s = shape / 100.0;
    double R, m, k;
    if (amount < 0) {
        // Negative amounts take the half of the shorter side as the radius where the factor is 1,
        // positive ones the half diagonal.
        R = std::min(w / 2.0, h / 2.0);
        m = (0.9 - 0.1 * s) * 0.2 * a;
        k = 0.2 * a * (0.1 + 0.1 * s);
    } else {
        R = std::hypot(w / 2.0, h / 2.0);
        m = (0.5 - 0.5 * s) * 0.25 * a;
        k = 0.25 * a * (0.5 * s + 0.5);
    }
    return [=](double r2) { return std::sqrt(r2 / (R * R)) * m + r2 / (R * R) * k + (1 - k - m); };
}

double lensRadius(int w, int h, int s)
{
    // Strength slides the radius from half the longer side at 0 to half the shorter at 100. For 83
    // x 45 that is 35.8 at strength 30 and 22.5 at 100, so a strong setting leaves black corners
    // and sides.
    return (s * std::min(w, h) / 2.0 + (100 - s) * std::max(w, h) / 2.0) / 100.0;
}

Factor fisheyeFactor(int w, int h, int s)
{
    const double d = lensRadius(w, h, s);
    // The factor reaches 1 at the lens rim and falls to 1 - 0.005s at the centre. Strength 100
    // gives 0.5 there, which doubles the size of the middle.
    return [=](double r2) { return std::sqrt(r2 / (d * d)) * 0.005 * s + (1 - 0.005 * s); };
}

// The source position of pixel (x, y) in pixels: the formula at the four
// corners of its 16 x 16 block, interpolated with the pixel's 4-bit place.
void expectedPosition(int w, int h, const Factor& f, int x, int y, double* sx, double* sy)
{
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    // Pixel x = 37 lies in block 2 at 5/16 of the way from corner 32 to corner 48. The formula is
    // evaluated only at the corners, and the last block's far corners may lie outside the image.
    // Evaluating it at the pixel itself would give another position, because the warp is not
    // linear within a block.
    const int bx = x / 16, by = y / 16;
    const double fx = (x % 16) / 16.0, fy = (y % 16) / 16.0;
    *sx = *sy = 0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const double dx = 16.0 * (bx + i) - cx, dy = 16.0 * (by + j) - cy;
            const double g = f(dx * dx + dy * dy);
            const double wgt = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            *sx += (cx + dx * g) * wgt;
            *sy += (cy + dy * g) * wgt;
        }
}

} // namespace

TEST(PhotoFilterWarp, ZeroAmountCopiesByteForByte)
{
    // The third argument adds 5 padding bytes to each row. Source and destination start with
    // different random bytes, so comparing the whole buffers shows that a zero amount copies the
    // padding too, unlike the real warps tested below.
    TestImage src(37, 23, 5), dst(37, 23, 5);
    src.randomise(4);
    dst.randomise(5);
    EXPECT_EQ(ExecuteDistCorr(src.data(), 37, 23, src.stride, dst.data(), 0, 70), 1);
    EXPECT_EQ(dst.bytes, src.bytes);
    dst.randomise(6);
    EXPECT_EQ(ExecuteFisheyeDistortion(src.data(), 37, 23, src.stride, dst.data(), 0), 1);
    EXPECT_EQ(dst.bytes, src.bytes);
}

TEST(PhotoFilterWarp, SourcePositionsAndSamplesFollowTheFormulas)
{
    // One row of the test: the engine's own position grid, the independent factor it must agree
    // with, and the filter call to run. The last two members say what becomes of pixels that have
    // no source.
    struct Case
    {
        std::string what;
        int w, h;
        tone::RadialWarpGrid grid;
        Factor factor;
        std::function<int(TestImage&, TestImage&)> run;
        bool outsideBlack;   // else the destination's bytes stay
        double lens;         // radius beyond which pixels are black (0: none)
    };
    std::vector<Case> cases;
    // Both signs are needed because they use different radii and coefficients. The sizes are one
    // wide and one tall, and neither is a multiple of 16, so partial blocks at the right and
    // bottom edges are covered.
    for (int amount : {-50, 50})
        for (int shape : {0, 50, 100})
            for (auto size : {std::pair<int, int>{97, 61}, std::pair<int, int>{40, 73}}) {
                const int w = size.first, h = size.second;
                cases.push_back({"distortion " + std::to_string(amount) + "/" + std::to_string(shape) + " " +
                                     std::to_string(w) + "x" + std::to_string(h),
                                 w, h, tone::distCorrGrid(w, h, amount, shape), distCorrFactor(w, h, amount, shape),
                                 [=](TestImage& s, TestImage& d) {
                                     // The settings are captured by value, since the call happens
                                     // in a later loop when these loop variables no longer exist.
                                     return ExecuteDistCorr(s.data(), w, h, s.stride, d.data(), amount, shape);
                                 },
                                 false, 0.0});
            }
    for (int strength : {30, 100}) {
        const int w = 83, h = 45;
        cases.push_back({"fisheye " + std::to_string(strength), w, h, tone::fisheyeGrid(w, h, strength),
                         fisheyeFactor(w, h, strength),
                         [=](TestImage& s, TestImage& d) {
                             return ExecuteFisheyeDistortion(s.data(), w, h, s.stride, d.data(), strength);
                         },
                         true, lensRadius(w, h, strength)});
    }
    // Counts the pixels without a source, so that the final check fails if no case reached that
    // branch.
    int outsideSeen = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestImage src(c.w, c.h, 3), dst(c.w, c.h, 3);
        src.photo(11);
        dst.randomise(12);
        // The copy is taken after the random fill and before the run; kept pixels and padding are
        // compared against it.
        const TestImage before = dst;
        ASSERT_EQ(c.run(src, dst), 1);
        const double cx = (c.w - 1) / 2.0, cy = (c.h - 1) / 2.0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                int sx, sy;
                c.grid.position(x, y, &sx, &sy);
                double ex, ey;
                expectedPosition(c.w, c.h, c.factor, x, y, &ex, &ey);
                // Positions are in Q8, so the tolerance of 1 is 1/256 of a pixel and leaves room
                // for the grid's integer rounding.
                ASSERT_NEAR(sx, ex * 256, 1.0) << x << "," << y;
                ASSERT_NEAR(sy, ey * 256, 1.0) << x << "," << y;
                const uint8_t* got = dst.at(x, y);
                // The lens test uses the destination pixel's own distance from the centre, not its
                // source position: a pixel beyond the radius is black even if its source would be
                // inside the image.
                const bool inLens = c.lens == 0 || std::hypot(x - cx, y - cy) <= c.lens;
                uint8_t want[3];
                // Samples at the engine's sx and sy, not at the formula's ex and ey. The position
                // has already been checked with a tolerance, so the colour can now be required to
                // match exactly.
                if (inLens && referenceSample(src, sx, sy, want)) {
                    ASSERT_EQ((std::vector<int>{got[0], got[1], got[2]}), (std::vector<int>{want[0], want[1], want[2]}))
                        << x << "," << y;
                    continue;
                }
                ++outsideSeen;
                // The cast is there only because at() cannot be called on a const image; the copy
                // is read, not changed.
                const uint8_t* kept = const_cast<TestImage&>(before).at(x, y);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(got[ch], c.outsideBlack ? 0 : kept[ch]) << x << "," << y;
            }
        // The row padding is never written.
        for (int y = 0; y < c.h; ++y)
            for (int p = 3 * c.w; p < dst.stride; ++p)
                ASSERT_EQ(dst.bytes[std::size_t(y) * dst.stride + p], before.bytes[std::size_t(y) * dst.stride + p]);
    }
    EXPECT_GT(outsideSeen, 0);
}

TEST(PhotoFilterWarp, BulgeKeepsCentreAndEdgesAndMagnifiesTheMiddle)
{
    // The ramp stores 2x in column x, up to 200, so an output value tells which source column it
    // came from: 50 means column 25. All rows are equal, which lets the checks below compare with
    // row 0.
    const int w = 101, h = 9;
    TestImage ramp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ramp.at(x, y)[0] = ramp.at(x, y)[1] = ramp.at(x, y)[2] = uint8_t(2 * x);
    struct Case { int horizontal; int vertical; };
    for (const Case c : {Case{0, 0}, Case{60, 0}, Case{-60, 0}, Case{100, -100}}) {
        SCOPED_TRACE(c.horizontal);
        TestImage dst(w, h);
        dst.randomise(2);
        ASSERT_EQ(ExecuteDistHoriVert(ramp.data(), w, h, ramp.stride, dst.data(), c.horizontal, c.vertical), 1);
        for (int y : {0, h / 2, h - 1})
            for (int x : {0, w / 2, w - 1})
                EXPECT_EQ(dst.at(x, y)[0], ramp.at(x, 0)[0]) << x << "," << y;
        // The ramp stays ordered; a quarter of the way in it has moved
        // toward the centre for a bulge, away from it for a pinch.
        for (int x = 1; x < w; ++x)
            EXPECT_GE(dst.at(x, h / 2)[0], dst.at(x - 1, h / 2)[0]) << x;
        // Column 25 holds 50 when unmoved. A difference of more than 2 means that the source
        // shifted by more than one column, which rounding alone cannot explain.
        const int q = dst.at(w / 4, h / 2)[0], unmoved = ramp.at(w / 4, 0)[0];
        if (c.horizontal > 0)
            EXPECT_GT(q, unmoved + 2);
        else if (c.horizontal < 0)
            EXPECT_LT(q, unmoved - 2);
        else
            EXPECT_EQ(dst.bytes, ramp.bytes);
    }
}

// Every filter on sizes down to one pixel, with buffers that end right after
// the last pixel: nothing may be read or written past them.
TEST(PhotoFilterWarp, TinyAndOddSizesStayInsideTheBuffers)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {1, 2}, {1, 17}, {17, 1}, {2, 2}, {3, 5}, {33, 17}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TestImage src(w, h);
        src.photo(3);
        // Distortion and bulge get both signs, and the bulge gets opposite signs on its two axes.
        // Fisheye and the two blurs receive the magnitude only. The five calls share one
        // destination, and each has to report success.
        for (int amount : {-100, -50, 50, 100}) {
            TestImage dst(w, h);
            EXPECT_EQ(ExecuteDistCorr(src.data(), w, h, src.stride, dst.data(), amount, 50), 1);
            EXPECT_EQ(ExecuteFisheyeDistortion(src.data(), w, h, src.stride, dst.data(), std::abs(amount)), 1);
            EXPECT_EQ(ExecuteDistHoriVert(src.data(), w, h, src.stride, dst.data(), amount, -amount), 1);
            EXPECT_EQ(ExecuteMotionBlurSmall(src.data(), w, h, src.stride, dst.data(), std::abs(amount), 0), 1);
            EXPECT_EQ(ExecuteMotionBlur(src.data(), w, h, src.stride, dst.data(), std::abs(amount), 0), 1);
        }
        // One pixel maps onto itself.
        if (w == 1 && h == 1) {
            // The only pixel is the image centre, so its offset is 0 and scaling by whatever
            // factor leaves it in place.
            TestImage dst(1, 1);
            ExecuteDistCorr(src.data(), 1, 1, src.stride, dst.data(), 80, 20);
            EXPECT_EQ(dst.bytes, src.bytes);
            ExecuteDistHoriVert(src.data(), 1, 1, src.stride, dst.data(), 80, 80);
            EXPECT_EQ(dst.bytes, src.bytes);
        }
    }
}

// ---------------------------------------------------------------------------
// Zoom blur

namespace {

// The share of a block: r is the distance of the block's centre to the image
// centre over the half-diagonal.
int expectedShare(int w, int h, int radius, int scale, int bx, int by)
{
    // Both distances start from the centre of the pixel grid, (w - 1) / 2. Take block (0, 0) of
    // 160 x 160 at radius 50 and scale 40: r = 101.1 / 113.1 = 0.894 and v = 0.7, so the share is
    // 0.194 / 0.3 x 40 = 25.8, rounded to 26. At radius 100 v is 0.9 and the same block gets 0.
    const double r = std::hypot(16 * bx + 8 - (w - 1) / 2.0, 16 * by + 8 - (h - 1) / 2.0) / std::hypot(w / 2.0, h / 2.0);
    const double v = 0.004 * radius + 0.5;
    // The limit matters for partial blocks whose nominal centre lies outside the image. Block 2 of
    // a 33 x 7 image has r = 1.45, which would give 23 at scale 12 and is held to 12.
    return r <= v ? 0 : std::min(scale, int((r - v) / (1 - v) * scale + 0.5));
}

std::vector<uint8_t> plane(TestImage& img, int c)
{
    // The result is packed without row padding, so its stride equals the width, as the plane
    // functions are called below.
    std::vector<uint8_t> p(std::size_t(img.width) * img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            p[std::size_t(y) * img.width + x] = img.at(x, y)[c];
    return p;
}

} // namespace

TEST(PhotoFilterZoomBlur, BlockShares)
{
    // The scale plays two parts: as a blur length, such as 40 or 12, the share is a number of
    // steps, and as 256 it is a blend weight.
    struct Case { int w, h, radius, scale, bx, by; };
    const Case cases[] = {
        {160, 160, 0, 40, 0, 0},  {160, 160, 0, 40, 4, 4},   {160, 160, 100, 40, 0, 0},
        {160, 160, 50, 256, 9, 0}, {1280, 10, 20, 256, 79, 0}, {1280, 10, 20, 256, 40, 0},
        {33, 7, 0, 12, 2, 0},     {400, 300, 75, 256, 0, 18},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MotionBlurBlockShare(c.w, c.h, c.radius, c.scale, c.bx, c.by),
                  expectedShare(c.w, c.h, c.radius, c.scale, c.bx, c.by))
            << c.w << "x" << c.h << " r" << c.radius << " (" << c.bx << "," << c.by << ")";
    // The centre block is never blurred; a corner is, at any radius below 100.
    EXPECT_EQ(MotionBlurBlockShare(160, 160, 0, 40, 4, 4), 0);
    EXPECT_GT(MotionBlurBlockShare(160, 160, 50, 40, 0, 0), 0);
}

TEST(PhotoFilterZoomBlur, SmallAveragesTowardTheCentre)
{
    const int w = 160, h = 160, length = 30, radius = 10;
    TestImage src(w, h, 1), dst(w, h, 1);
    src.photo(8);
    ASSERT_EQ(ExecuteMotionBlurSmall(src.data(), w, h, src.stride, dst.data(), length, radius), 1);
    // Pixels and the step toward the centre from their block.
    struct Case { int x, y, sx, sy; };
    const Case cases[] = {
        {159, 80, -1, 0}, {0, 85, 1, 0},  {78, 0, 0, 1},   {84, 159, 0, -1},
        {3, 5, 1, 1},     {155, 2, -1, 1}, {9, 150, 1, -1}, {150, 158, -1, -1},
        {80, 80, 0, 0},   // the centre: unchanged
    };
    for (const Case& c : cases) {
        // At (159, 80), in block (9, 5), r = 0.645 and v = 0.54, so n = 0.105 / 0.46 x 30 = 6.9,
        // rounded to 7. The pixel becomes the mean of 8 samples running left from column 159 to
        // 152.
        const int n = expectedShare(w, h, radius, length, c.x / 16, c.y / 16);
        // Guards the table itself: a row without a direction is valid only where the block has no
        // blur, or the sum below would repeat one pixel.
        ASSERT_TRUE(c.sx || c.sy || n == 0);
        for (int ch = 0; ch < 3; ++ch) {
            int sum = 0;
            for (int k = 0; k <= n; ++k)
                sum += src.at(std::clamp(c.x + k * c.sx, 0, w - 1), std::clamp(c.y + k * c.sy, 0, h - 1))[ch];
            // Adding half of the n + 1 samples before dividing rounds to nearest, and with n = 0
            // the pixel is returned as it was.
            EXPECT_EQ(dst.at(c.x, c.y)[ch], (sum + (n + 1) / 2) / (n + 1)) << c.x << "," << c.y << " n " << n;
        }
    }
    // A flat image stays flat.
    src.fill(40, 90, 200);
    ASSERT_EQ(ExecuteMotionBlurSmall(src.data(), w, h, src.stride, dst.data(), length, radius), 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ((std::vector<int>{dst.at(x, y)[0], dst.at(x, y)[1], dst.at(x, y)[2]}), (std::vector<int>{40, 90, 200}));
}

TEST(PhotoFilterZoomBlur, LargeImagesAreBlurredHalvedAndBlendedBack)
{
    struct Case { int w, h, halvings; };
    // The counts fit halving until the longer side is below 1280: 20000 goes through 10000, 5000
    // and 2500 to 1250, four steps, and 1279 needs none. The tall 10 x 2600 case shows that the
    // height counts as well.
    const Case cases[] = {{1279, 10, 0}, {1280, 10, 1}, {2560, 10, 2}, {20000, 10, 4}, {300, 200, 0}, {10, 2600, 2}};
    const int length = 12, radius = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(MotionBlurHalvings(c.w, c.h), c.halvings);
        TestImage src(c.w, c.h, 2), got(c.w, c.h, 2), want(c.w, c.h, 2);
        src.photo(c.w);
        ASSERT_EQ(ExecuteMotionBlur(src.data(), c.w, c.h, src.stride, got.data(), length, radius), 1);
        if (c.halvings == 0) {
            ASSERT_EQ(ExecuteMotionBlurSmall(src.data(), c.w, c.h, src.stride, want.data(), length, radius), 1);
        } else {
            // Halve each channel, blur the halved image (rows padded to four
            // bytes), expand it back and blend by the block weights.
            std::vector<int> lw{c.w}, lh{c.h};
            // Sizes round up, so a height of 10 goes 5, 3, 2, 1 and does not reach 0. Each level
            // is kept because the way back cannot recompute it: doubling 3 gives 6, not 5.
            for (int i = 0; i < c.halvings; ++i) {
                lw.push_back((lw.back() + 1) / 2);
                lh.push_back((lh.back() + 1) / 2);
            }
            const int rw = lw.back(), rh = lh.back();
            // The padding fills each row to a multiple of four bytes. A width of 1250 needs 3750
            // bytes and gets 2 more, while 640 needs 1920 and gets none.
            TestImage small(rw, rh, (4 - (3 * rw) % 4) % 4), blurred(rw, rh, (4 - (3 * rw) % 4) % 4);
            ASSERT_EQ(small.stride % 4, 0);
            for (int ch = 0; ch < 3; ++ch) {
                std::vector<uint8_t> level = plane(src, ch);
                for (int i = 0; i < c.halvings; ++i) {
                    std::vector<uint8_t> next(std::size_t(lw[i + 1]) * lh[i + 1]);
                    // Each pass reads the previous level and writes the next, so the swap has to
                    // follow the call. Both planes are packed, and each stride is its level's
                    // width.
                    Reduce_2D(level.data(), lw[i], lw[i], lh[i], next.data(), lw[i + 1]);
                    level.swap(next);
                }
                for (int y = 0; y < rh; ++y)
                    for (int x = 0; x < rw; ++x)
                        small.at(x, y)[ch] = level[std::size_t(y) * rw + x];
            }
            ASSERT_EQ(ExecuteMotionBlurSmall(small.data(), rw, rh, small.stride, blurred.data(), length, radius), 1);
            for (int ch = 0; ch < 3; ++ch) {
                std::vector<uint8_t> level = plane(blurred, ch);
                // Runs from the coarsest level back to full size, taking each target size from the
                // stored lists so that the last plane matches the source exactly.
                for (int i = c.halvings - 1; i >= 0; --i) {
                    std::vector<uint8_t> fine(std::size_t(lw[i]) * lh[i]);
                    Expand_2D(fine.data(), lw[i], lw[i], lh[i], level.data(), lw[i + 1]);
                    level.swap(fine);
                }
                for (int y = 0; y < c.h; ++y)
                    for (int x = 0; x < c.w; ++x) {
                        // The weight comes from the full-size image's blocks, not the halved
                        // one's. Where it is 0 the blend is 256 x src >> 8, the source value
                        // itself, so the softening from halving does not show in the centre.
                        const int wgt = expectedShare(c.w, c.h, radius, 256, x / 16, y / 16);
                        want.at(x, y)[ch] = uint8_t((wgt * level[std::size_t(y) * c.w + x] + (256 - wgt) * src.at(x, y)[ch]) >> 8);
                    }
            }
        }
        // Compare the pixels only: the padding of dst is not the filter's.
        for (int y = 0; y < c.h; ++y)
            ASSERT_TRUE(std::equal(got.at(0, y), got.at(0, y) + 3 * c.w, want.at(0, y))) << "row " << y;
    }
}

// ---------------------------------------------------------------------------
// Bands and the small plane operations

TEST(PhotoFilterBands, SameBytesAtEveryThreadCount)
{
    const int w = 203, h = 97;
    TestImage src(w, h, 1);
    src.photo(31);
    struct Case { const char* what; std::function<int(TestImage&)> run; };
    const Case cases[] = {
        {"distortion", [&](TestImage& d) { return ExecuteDistCorr(src.data(), w, h, src.stride, d.data(), -70, 30); }},
        {"fisheye", [&](TestImage& d) { return ExecuteFisheyeDistortion(src.data(), w, h, src.stride, d.data(), 60); }},
        {"bulge", [&](TestImage& d) { return ExecuteDistHoriVert(src.data(), w, h, src.stride, d.data(), 40, -30); }},
        {"zoom blur", [&](TestImage& d) { return ExecuteMotionBlurSmall(src.data(), w, h, src.stride, d.data(), 25, 10); }},
    };
    for (const Case& c : cases) {
        // Both destinations are constructed the same way, so comparing all bytes, padding
        // included, shows only differences caused by the thread count.
        TestImage one(w, h, 1);
        {
            // The inner braces end this object's lifetime before the larger counts are set.
            PXScopedThreadCount threads(1);
            ASSERT_EQ(c.run(one), 1) << c.what;
        }
        // 97 equals the image height, so there are as many threads as rows; 3 and 7 do not divide
        // it evenly.
        for (int n : {3, 7, 97}) {
            PXScopedThreadCount threads(n);
            TestImage many(w, h, 1);
            ASSERT_EQ(c.run(many), 1) << c.what;
            EXPECT_EQ(many.bytes, one.bytes) << c.what << " at " << n;
        }
    }
}

TEST(PhotoFilterPlanes, DiffAddAndTheNormalisedBlur)
{
    // diff = a - b in 16 bits; a + diff clamped to the byte range.
    const std::vector<uint8_t> a{0, 255, 100, 7, 200, 30}, b{255, 0, 100, 9, 50, 60};
    // The difference needs a signed type wider than a byte, as it runs from -255 to 255.
    std::vector<int16_t> diff(6);
    DiffImage(diff.data(), a.data(), b.data(), 3, 2);
    EXPECT_EQ(diff, (std::vector<int16_t>{-255, 255, 0, -2, 150, -30}));
    std::vector<uint8_t> sum(6);
    // Adding back a - b doubles the distance from b, then clamps: 7 - 2 = 5, while 200 + 150 = 350
    // becomes 255 and 0 - 255 becomes 0.
    AddImage(sum.data(), a.data(), diff.data(), 3, 2);
    EXPECT_EQ(sum, (std::vector<uint8_t>{0, 255, 100, 5, 255, 0}));

    // FilterImage0: (1 2 1) / 4 along the rows, then down the columns, on
    // the inner samples; the border keeps its values.
    const int w = 7, h = 5;
    std::vector<uint8_t> p(w * h);
    for (int i = 0; i < w * h; ++i)
        p[std::size_t(i)] = uint8_t((i * 37 + 11) % 251);
    // The filter works in place, so the expected values must come from a copy of the input.
    const std::vector<uint8_t> before = p;
    FilterImage0(p.data(), w, w, h);
    auto at = [&](int x, int y) { return int(before[std::size_t(y) * w + x]); };
    // Each pass drops its fraction on its own. Adding all nine products and shifting once by 4
    // could give a result one higher, so the two shifts must stay separate.
    auto row = [&](int x, int y) { return (at(x - 1, y) + 2 * at(x, y) + at(x + 1, y)) >> 2; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inner = x > 0 && x < w - 1 && y > 0 && y < h - 1;
            // An inner pixel next to the border uses the row-filtered values of the border row,
            // although that row itself comes out unchanged.
            const int want = inner ? (row(x, y - 1) + 2 * row(x, y) + row(x, y + 1)) >> 2 : at(x, y);
            EXPECT_EQ(p[std::size_t(y) * w + x], want) << x << "," << y;
        }
}

TEST(PhotoFilterPlanes, LensBlurNewIsTheNormalisedBlurBlendedByTheLensWeights)
{
    const int w = 45, h = 38, strength = 40;
    TestImage src(w, h, 2), got(w, h, 2);
    src.photo(17);
    ASSERT_EQ(ExecuteLensBlurNew(src.data(), w, h, src.stride, got.data(), 0, strength), 1);
    for (int ch = 0; ch < 3; ++ch) {
        std::vector<uint8_t> p = plane(src, ch);
        FilterImage0(p.data(), w, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The weight is taken from the engine, so this test covers the blur and the blend
                // but not the weights. With c = 0 the source value is kept exactly; the shift
                // drops the fraction otherwise.
                const int c = LensBlurBlockWeight(w, h, strength, 0.9, x / 16, y / 16);
                const int want = (c * p[std::size_t(y) * w + x] + (256 - c) * src.at(x, y)[ch]) >> 8;
                ASSERT_EQ(got.at(x, y)[ch], want) << x << "," << y << " channel " << ch;
            }
    }
}

TEST(PhotoFilterPlanes, GaussBlurIsSeparableWithBorderRenormalisedWeights)
{
    const int w = 23, h = 19, strength = 70;
    for (double sigma : {0.7, 1.3, 3.0}) {
        SCOPED_TRACE(sigma);
        TestImage src(w, h, 1), got(w, h, 1);
        src.photo(23);
        ASSERT_EQ(ExecuteGuassBlur(src.data(), w, h, src.stride, got.data(), strength, sigma), 1);
        // The radii for the three sigmas are 2, 3 and 6 taps to each side.
        const int radius = int(std::ceil(2 * sigma));
        // Weights are integers with 256 at the centre. For sigma 0.7 they are 256, 92 and 4, which
        // sum to 448 over the five taps.
        auto weight = [&](int k) { return int(256 * std::exp(-k * k / (2 * sigma * sigma)) + 0.5); };
        // Mean over the taps that fall inside, rounded to nearest.
        auto blur1d = [&](auto&& value, int at, int n) {
            // Dividing by the weights actually used keeps the border from darkening. With sigma
            // 0.7 the total is 448 inside but 256 + 92 + 4 = 352 at position 0, where two taps
            // fall outside.
            int sum = 0, total = 0;
            for (int k = -radius; k <= radius; ++k)
                if (at + k >= 0 && at + k < n) {
                    sum += weight(k) * value(at + k);
                    total += weight(k);
                }
            return (sum + total / 2) / total;
        };
        for (int ch = 0; ch < 3; ++ch) {
            // The first pass is already rounded to whole codes when the second reads it, so the
            // order, rows and then columns, and the rounding between them are part of the exact
            // result.
            std::vector<int> across(std::size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    across[std::size_t(y) * w + x] = blur1d([&](int i) { return int(src.at(i, y)[ch]); }, x, w);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int blurred = blur1d([&](int i) { return across[std::size_t(i) * w + x]; }, y, h);
                    // The share argument is 0.8 here and 0.9 for the lens blur above, so the two
                    // filters' weights are not interchangeable.
                    const int c = LensBlurBlockWeight(w, h, strength, 0.8, x / 16, y / 16);
                    ASSERT_EQ(got.at(x, y)[ch], (c * blurred + (256 - c) * src.at(x, y)[ch]) >> 8)
                        << x << "," << y << " channel " << ch;
                }
        }
    }
}
